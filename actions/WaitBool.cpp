/*
 * Measures the wait in one of two ways: real time is the distance from a reading taken at enter,
 * game time a sum of frame deltas, which stands still while the game's time scale is 0.
 */
#include "actions/WaitBool.h"

using namespace platform;

void WaitBool::reset() {
    time = 1.0f;
    finishbool.setNone();
    realTime = false;
}

void WaitBool::enter() {
    if (time.value() <= 0) {
        finishbool.set(true);
        finish();
        return;
    }
    startTime = static_cast<float>(engine().time().realtimeSinceStartup);
    timer = 0;
}

void WaitBool::update() {
    const Time& clock = engine().time();
    if (realTime)
        timer = static_cast<float>(clock.realtimeSinceStartup) - startTime;
    else
        timer += static_cast<float>(clock.deltaTime);
    // The wait ends on the first update at or past the limit: with `time` 1 and deltas of 0.4 the
    // sums are 0.4, 0.8 and 1.2, so the third update finishes.
    if (timer >= time.value()) {
        finishbool.set(true);
        finish();
    }
}
