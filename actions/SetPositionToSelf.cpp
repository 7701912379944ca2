/*
 * Routes a single move operation to the hook that the two flags select: enter, update or
 * after-updates. Each hook checks the flags itself, so no two of them move the object for the same
 * setting.
 */
#include "actions/SetPositionToSelf.h"

#include "actions/action_place.h"

using namespace platform;

void SetPositionToSelf::reset() {
    gameObject.setNone();
    everyFrame = false;
    lateUpdate = false;
}

void SetPositionToSelf::preprocess() {
    if (lateUpdate) requestLateUpdates();
}

void SetPositionToSelf::move() {
    SceneObject* object = gameObject.object();
    if (!object) {
        // `move` can run every frame; the flag, cleared at enter, keeps a lasting failure from
        // filling the log.
        if (!missingReported_)
            engine().log().error(actionPlace(*this) + ": gameObject names no object; nothing is moved");
        missingReported_ = true;
        return;
    }
    object->setPosition(owner().position());
}

void SetPositionToSelf::enter() {
    missingReported_ = false;
    // Returning unfinished keeps the action running, so that a later hook can do the move.
    if (everyFrame || lateUpdate) return;
    move();
    finish();
}

void SetPositionToSelf::update() {
    if (!lateUpdate) move();
}

void SetPositionToSelf::afterUpdates() {
    if (!lateUpdate) return;
    move();
    if (!everyFrame) finish();
}
