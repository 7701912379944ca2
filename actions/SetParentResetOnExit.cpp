#include "actions/SetParentResetOnExit.h"

using namespace platform;

void SetParentResetOnExit::reset() {
    gameObject.setNone();
    parent.setNone();
    worldPositionStays = true;
    resetLocalPosition.setNone();
    resetLocalRotation.setNone();
}

void SetParentResetOnExit::reparent(const ObjectVar& newParent) {
    SceneObject* object = resolve(gameObject);
    if (!object) return;
    // A parent below the object itself would make a cycle; the scene graph refuses it and nothing changes.
    object->setParent(newParent.object(), worldPositionStays.value());
    if (resetLocalPosition.value()) object->setLocalPosition(Vec3(0.0f));
    if (resetLocalRotation.value()) object->setLocalRotation(Quat(1.0f, 0.0f, 0.0f, 0.0f));
}

void SetParentResetOnExit::enter() { reparent(parent); }

void SetParentResetOnExit::exit() { reparent(resetonexitparent); }
