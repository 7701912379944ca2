#pragma once
// The ad settings of one engine (engine.system<AdSettingsService>()): the settings file is read, and its
// faults logged, once, the first time a manager of that engine is made; every later manager, including the
// throwaway ones that tools make to list fields, takes the same values. The engine owns the service and so
// the settings; a manager copies the values it uses into its own fields and keeps no reference.
#include <optional>

#include "ads/AdSettings.h"
#include "platform/core/engine.h"

class AdSettingsService : public platform::System {
public:
    explicit AdSettingsService(platform::Engine& engine) : System(engine) {}

    // The settings of adSettingsPath() as they were when first asked for.
    const AdSettings& settings();

private:
    std::optional<AdSettings> settings_;
};
