#pragma once
// The device-side services of the engine as one system: the persistent key/value store and the device
// (reachability, local clock, open-address service). The local clock advances with real time each frame.
#include <filesystem>
#include <memory>

#include "platform/core/engine.h"
#include "platform/services/device.h"
#include "platform/services/key_value_store.h"

namespace platform {

class Services : public System {
public:
    explicit Services(Engine& engine) : System(engine), store_(std::make_unique<KeyValueStore>(engine.log())) {}

    // In memory until a file is chosen; a file is read at once (missing: empty; corrupt: logged, empty).
    KeyValueStore& store() { return *store_; }
    void useStoreFile(const std::filesystem::path& file) {
        store_ = std::make_unique<KeyValueStore>(file, engine().log());
    }

    Device& device() { return device_; }

    void frameStart() override { device_.clock().advance(engine().time().unscaledDeltaTime); }

private:
    std::unique_ptr<KeyValueStore> store_;
    Device device_;
};

inline KeyValueStore& store() { return Engine::current().system<Services>().store(); }
inline Device& device() { return Engine::current().system<Services>().device(); }

}  // namespace platform
