#pragma once
// Waits `time` seconds of game time (or of real time with `realTime`), then sets `finishbool` and finishes.
// Sends no event: the machine reacts to the bool or to the state finishing. Every enter starts the wait anew.
#include <string_view>

#include "platform/fsm/fsm.h"

class WaitBool : public platform::StateAction {
    PLATFORM_ACTION(WaitBool)
public:
    static constexpr std::string_view kCategory = "Time";

    platform::FloatVar time;
    platform::BoolVar finishbool;
    bool realTime = false;

    template <class V>
    void params(V& p) {
        p("time", time).required().tooltip("Time to wait in seconds.");
        p("finishbool", finishbool).tooltip("Set Bool after the specified time.");
        p("realTime", realTime).tooltip("Ignore TimeScale. E.g., if the game is paused using Scale Time.");
    }

    // Real-clock reading at enter, and seconds waited so far.
    float startTime = 0;
    float timer = 0;

    void reset() override;
    void enter() override;
    void update() override;
};
