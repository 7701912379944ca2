#include "actions/ObjectHasActive.h"

using namespace platform;

void ObjectHasActive::reset() {
    gameObject.setNone();
    trueEvent.clear();
    falseEvent.clear();
    storeResult.setNone();
    everyFrame = false;
}

void ObjectHasActive::test() {
    const SceneObject* object = resolve(gameObject);
    if (!object) return;
    const bool active = object->activeInHierarchy();
    storeResult.set(active);
    sendEvent(active ? trueEvent : falseEvent);
}

void ObjectHasActive::enter() {
    // Finished before the event goes out, so that a transition back into this state is not undone.
    if (!everyFrame) finish();
    test();
}

void ObjectHasActive::update() { test(); }
