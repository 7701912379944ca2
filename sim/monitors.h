#pragma once
// Invariant monitors: rules that must hold after every frame of every run, whatever the ad networks and the
// player do. The runner checks them after each frame; each one reports its first breach only (with the
// frame and what was seen) so a broken rule does not flood the output. They read the engine, the simulated
// ad networks and the ad manager, never change them, and allocate nothing per frame unless a breach is
// written. The list, with the reasons behind each rule, is in docs/formats.md ("Invariants").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/ref.h"
#include "platform/services/key_value_store.h"

class Admanager;

namespace sim {

struct Breach {
    std::string invariant;
    int64_t frame = 0;
    double realTime = 0;
    std::string seen;
    // "invariant one-full-screen broken at 12.350s f741: two full-screen ads on screen (...)"
    std::string line() const;
};

class Monitors {
public:
    // Every monitor by name, in the order they run.
    static const std::vector<std::string_view>& names();

    // `off`: monitors not to run (names from names()). `allocations`: check that a steady-state frame
    // allocates nothing (off unless asked for: other programs than escape-sim do not count).
    Monitors(platform::Engine& engine, const std::vector<std::string>& off, bool allocations);

    // After each frame. `allocationsInFrame`: heap allocations during the frame's step; `quiet`: the frame
    // had no log line, no step and no drag (only such frames count as steady state).
    void afterFrame(uint64_t allocationsInFrame, bool quiet);

    const std::vector<Breach>& breaches() const { return breaches_; }

private:
    enum Id {
        OneFullScreen,
        AdObjects,
        LoadingScreen,
        TestUnits,
        NoAds,
        OneNativeLoad,
        StoreReadsBack,
        NoAllocations,
        kCount
    };
    bool on(Id id) const { return on_[id] && !broken_[id]; }
    void breach(Id id, std::string seen);
    Admanager* manager();

    void checkFullScreen();
    void checkAdObjects();
    void checkLoadingScreens();
    void checkCalls();
    void checkNativeLoads();
    void checkStore();

    platform::Engine& engine_;
    bool on_[kCount] = {};
    bool broken_[kCount] = {};
    std::vector<Breach> breaches_;

    platform::Ref<Admanager> manager_;
    size_t callsSeen_ = 0;
    struct Screen {
        const char* name;
        platform::Ref<platform::SceneObject> object;
        double upFor = 0;  // real seconds active while no full-screen ad covered it
    };
    Screen screens_[2] = {{"loadingforinitialize", {}, 0}, {"loadingforinitialize_gamescene", {}, 0}};
    int screensScene_ = -1;  // the active scene's id when the screens were looked up
    std::optional<platform::KeyValueStore::Values> storeSeen_;
    int64_t quietFrames_ = 0;
    int64_t allocatingFrames_ = 0;  // quiet frames of this stretch that allocated
};

}  // namespace sim
