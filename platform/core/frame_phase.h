#pragma once
// The phases of one frame, in the order Engine::step() runs them (ARCHITECTURE.md, "The frame", uses the
// same names). Phases compare by that order.
#include <cstdint>

namespace platform {

enum class FramePhase : uint8_t {
    Idle = 0,      // between frames
    Clocks,        // 1: clocks advance, counters grow; systems' frame-start hooks
    SceneLoad,     // 2: a requested scene load takes effect
    Physics,       // 3: zero or more fixed physics steps
    Input,         // 4: input is published, UI events, then queued ad-network callbacks
    Updates,       // 5: start hooks, then per-frame hooks
    Routines,      // 6: routines waiting a frame or seconds resume
    AfterUpdates,  // 7: after-updates hooks, then the camera rig's pipeline
    Final,         // 8: rendering data is final; frame observers run
    EndOfFrame,    // 9: routines waiting for the end of the frame resume
    Removal,       // 10: objects whose removal was requested are destroyed
};

}  // namespace platform
