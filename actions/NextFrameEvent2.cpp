/*
 * Defers the event to a routine, which finishes the action before it sends.
 */
#include "actions/NextFrameEvent2.h"

using namespace platform;

void NextFrameEvent2::reset() { sendEvent.clear(); }

void NextFrameEvent2::update() { startRoutine(sendAtEndOfFrame()); }

Routine NextFrameEvent2::sendAtEndOfFrame() {
    co_await endOfFrame();
    finish();
    StateAction::sendEvent(sendEvent);
}
