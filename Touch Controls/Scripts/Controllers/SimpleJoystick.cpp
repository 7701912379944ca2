/*
 * Turns pointer positions into two virtual axis values by moving a stick image around a centre.
 * onCreate finds the rectangles and records their rest positions, onEnable makes and registers the
 * axes, and the pointer handlers do nothing until all four exist. A press either sets a new centre
 * or acts as a first drag, each drag measures the stick's offset from the centre, and release
 * restores the rest positions and zeroes the axes.
 */
#include "Touch Controls/Scripts/Controllers/SimpleJoystick.h"

#include <algorithm>

#include "Touch Controls/Scripts/Tapzo_Touch/Tapzo_Touch_InputManager.h"
#include "platform/core/engine.h"

namespace Tapzo {

using platform::Vec2;
using platform::Vec3;

void SimpleJoystick::onCreate() {
    if (Stick) _stickTransform = &platform::rectOf(Stick->object());
    if (JoystickBase) _baseTransform = &platform::rectOf(JoystickBase->object());
    if (!_stickTransform || !_baseTransform) {
        // The scene forgot an image: the joystick stays inert rather than reading a missing rectangle.
        engine().log().error(std::string(typeName()) + " on " + object().name() + ": " +
                             (!Stick ? "Stick" : "JoystickBase") + " is not set");
    } else {
        _initialStickPosition = _intermediateStickPosition = _stickTransform->anchoredPosition();
        _initialBasePosition = _baseTransform->anchoredPosition();
    }
    // Cached once: a range of 50 gives 0.02, so an offset of 25 reads 0.5. If the range changes
    // later, this must be computed again.
    _oneOverMovementRange = 1.0f / MovementRange;
    if (HideOnRelease) Hide(true);
}

void SimpleJoystick::onEnable() {
    if (!HorizintalAxis) HorizintalAxis = std::make_shared<VirtualAxis>(HorizontalAxisName);
    if (!VerticalAxis) VerticalAxis = std::make_shared<VirtualAxis>(VerticalAxisName);
    Tapzo_Touch_InputManager::RegisterVirtualAxis(HorizintalAxis);
    Tapzo_Touch_InputManager::RegisterVirtualAxis(VerticalAxis);
}

// Only the registration ends; the axes keep their last values for the next enable.
void SimpleJoystick::onDisable() {
    Tapzo_Touch_InputManager::UnregisterVirtualAxis(HorizintalAxis);
    Tapzo_Touch_InputManager::UnregisterVirtualAxis(VerticalAxis);
}

void SimpleJoystick::Hide(bool isHidden) {
    if (JoystickBase) JoystickBase->object().setActive(!isHidden);
    if (Stick) Stick->object().setActive(!isHidden);
}

void SimpleJoystick::takeCamera(const platform::PointerEvent& eventData) {
    if (eventData.pressEventCamera) CurrentEventCamera = eventData.pressEventCamera;
}

Vec3 SimpleJoystick::projectOnto(platform::RectTransform& rect, const platform::PointerEvent& eventData) const {
    // The hit flag is not consulted: an edge-on plane yields the origin, as it comes.
    Vec3 point(0.0f);
    platform::screenPointToWorldPointInRectangle(rect, eventData.position, CurrentEventCamera.get(), point);
    return point;
}

void SimpleJoystick::onPointerDown(platform::PointerEvent& eventData) {
    if (!ready()) return;
    if (!SnapsToFinger) {
        onDrag(eventData);  // the most derived drag: a press away from the stick moves it at once
    } else {
        takeCamera(eventData);
        // Both points are taken before either image moves, so neither depends on the other's move.
        Vec3 stickPoint = projectOnto(*_stickTransform, eventData);
        Vec3 basePoint = projectOnto(*_baseTransform, eventData);
        _baseTransform->setWorldPosition(basePoint);
        _stickTransform->setWorldPosition(stickPoint);
        // The pressed point becomes the centre, so the press itself leaves the axis values
        // unchanged; the first drag sets them.
        _intermediateStickPosition = _stickTransform->anchoredPosition();
    }
    if (HideOnRelease) Hide(false);
}

void SimpleJoystick::onDrag(platform::PointerEvent& eventData) {
    if (!ready()) return;
    takeCamera(eventData);
    // Set as a world position and read back as an anchored one, which converts the point into the
    // canvas units the range is measured in.
    _stickTransform->setWorldPosition(projectOnto(*_stickTransform, eventData));

    Vec2 p = _stickTransform->anchoredPosition();
    // A locked direction takes the centre's coordinate, so its offset, and with it its axis, comes
    // out as 0.
    if (!hasDirection(JoystickMoveAxis, ControlMovementDirection::Horizontal)) p.x = _intermediateStickPosition.x;
    if (!hasDirection(JoystickMoveAxis, ControlMovementDirection::Vertical)) p.y = _intermediateStickPosition.y;
    _stickTransform->setAnchoredPosition(p);

    const Vec2 d = p - _intermediateStickPosition;
    const float m = glm::length(d);
    if (m > MovementRange) {
        const Vec2 n = d / m;
        if (MoveBase && SnapsToFinger) {
            // The stick stays under the finger; the base is pulled along so the stick sits exactly at the range.
            const Vec2 e = n * (m - MovementRange);
            // With a range of 50 and an offset of (80, 0), e is (30, 0). Base and centre move by
            // the same 30, which keeps them aligned and leaves the stick 50 from the centre.
            _baseTransform->setAnchoredPosition(_baseTransform->anchoredPosition() + e);
            _intermediateStickPosition += e;
        } else {
            // An offset of (60, 80) has length 100, so with a range of 50 the stick is drawn at
            // (30, 40) while both axes still read 1.
            _stickTransform->setAnchoredPosition(_intermediateStickPosition + n * MovementRange);
        }
    }

    // From the offset before any clamping, each component on its own: a far diagonal reads up to (1, 1).
    HorizintalAxis->Value = std::clamp(d.x * _oneOverMovementRange, -1.0f, 1.0f);
    VerticalAxis->Value = std::clamp(d.y * _oneOverMovementRange, -1.0f, 1.0f);
}

void SimpleJoystick::onPointerUp(platform::PointerEvent&) {
    if (!ready()) return;
    returnToRest();
    if (HideOnRelease) Hide(true);
}

// Uses both rectangles and both axes unchecked, so callers must test ready() first.
void SimpleJoystick::returnToRest() {
    _baseTransform->setAnchoredPosition(_initialBasePosition);
    _stickTransform->setAnchoredPosition(_initialStickPosition);
    _intermediateStickPosition = _initialStickPosition;
    VerticalAxis->Value = 0;
    HorizintalAxis->Value = 0;
}

}  // namespace Tapzo
