#include "camera/FixedTouchField.h"

#include "platform/input/input.h"

using namespace platform;

void FixedTouchField::onPointerDown(PointerEvent& event) {
    Pressed = true;
    PointerId = event.pointerId;
    PointerOld = event.position;
}

// TouchDist keeps this frame's value until the next measurement clears it.
void FixedTouchField::onPointerUp(PointerEvent&) { Pressed = false; }

void FixedTouchField::onDisable() {
    TouchDist = Vec2(0.0f);
    Pressed = false;
}

void FixedTouchField::update() {
    if (!Pressed) {
        TouchDist = Vec2(0.0f);
        return;
    }
    const Input& in = engine().system<Input>();
    // The press's id is used as an index into the touch list, not searched for as a finger id. Once the
    // list is shorter than the id (another finger lifted), the mouse position stands in: one large jump.
    Vec2 p;
    if (PointerId >= 0 && PointerId < in.touchCount())
        p = in.touch(PointerId).position;
    else
        p = in.mousePosition();
    TouchDist = p - PointerOld;
    PointerOld = p;
}
