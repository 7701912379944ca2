#pragma once
// A thumb stick drawn as a base image and a stick image. Dragging the stick writes a horizontal and a vertical
// virtual axis in -1..1. The component sits on a UI element that receives the pointer events; `JoystickBase`
// and `Stick` are images that are siblings of each other (the base is moved without carrying the stick).
//
// Positions are the rectangles' anchored positions, in canvas units. `_intermediateStickPosition` is the
// centre the stick travels around; it moves with the base when the base follows the finger.
#include <memory>
#include <optional>
#include <string>

#include "Touch Controls/Scripts/Controllers/ControlMovementDirection.h"
#include "Touch Controls/Scripts/Tapzo_Touch/VirtualAxis.h"
#include "platform/core/object.h"
#include "platform/input/rect.h"
#include "platform/input/ui.h"
#include "platform/input/ui_events.h"
#include "platform/render/camera.h"

namespace Tapzo {

class SimpleJoystick : public platform::Component,
                       public platform::PointerDownHandler,
                       public platform::DragHandler,
                       public platform::PointerUpHandler {
    PLATFORM_COMPONENT(SimpleJoystick)
public:
    // Maps screen points onto the joystick's plane; replaced by the camera of each event that has one.
    platform::Ref<platform::Camera> CurrentEventCamera;
    float MovementRange = 50;  // must be > 0
    std::string HorizontalAxisName = "Horizontal";
    std::string VerticalAxisName = "Vertical";
    bool HideOnRelease = false;
    bool MoveBase = true;  // only together with SnapsToFinger
    bool SnapsToFinger = true;
    ControlMovementDirection JoystickMoveAxis = ControlMovementDirection::Both;
    platform::Ref<platform::Image> JoystickBase;
    platform::Ref<platform::Image> Stick;

    platform::Vec2 _initialStickPosition{0.0f};
    platform::Vec2 _intermediateStickPosition{0.0f};
    platform::Vec2 _initialBasePosition{0.0f};
    platform::Ref<platform::RectTransform> _baseTransform;
    platform::Ref<platform::RectTransform> _stickTransform;
    float _oneOverMovementRange = 1;

    // Made on first activation and kept for the component's life; lent to the registry while active.
    std::shared_ptr<VirtualAxis> HorizintalAxis;
    std::shared_ptr<VirtualAxis> VerticalAxis;

    // A range of 0 or below has no inverse: the stick would read (1, 1) wherever it is.
    std::optional<platform::FieldProblem> checkFields() const {
        if (!(MovementRange > 0))
            return platform::FieldProblem{"MovementRange", platform::mustBe("above 0", MovementRange)};
        return std::nullopt;
    }
    template <class V>
    void fields(V& v) {
        v("CurrentEventCamera", CurrentEventCamera);
        v("MovementRange", MovementRange);
        v("HorizontalAxisName", HorizontalAxisName);
        v("VerticalAxisName", VerticalAxisName);
        v("HideOnRelease", HideOnRelease);
        v("MoveBase", MoveBase);
        v("SnapsToFinger", SnapsToFinger);
        v("JoystickMoveAxis", JoystickMoveAxis);
        v("JoystickBase", JoystickBase);
        v("Stick", Stick);
        v("_initialStickPosition", _initialStickPosition);
        v("_intermediateStickPosition", _intermediateStickPosition);
        v("_initialBasePosition", _initialBasePosition);
        v("_baseTransform", _baseTransform);
        v("_stickTransform", _stickTransform);
        v("_oneOverMovementRange", _oneOverMovementRange);
        // The axes exist only once the joystick has been active; before that there is nothing to show.
        if (HorizintalAxis) v("HorizintalAxis", *HorizintalAxis);
        if (VerticalAxis) v("VerticalAxis", *VerticalAxis);
    }

    // Base and stick inactive when hidden, active otherwise.
    void Hide(bool isHidden);

    void onPointerUp(platform::PointerEvent& eventData) override;
    void onPointerDown(platform::PointerEvent& eventData) override;
    void onDrag(platform::PointerEvent& eventData) override;

    void onCreate() override;
    void onEnable() override;
    void onDisable() override;

protected:
    // Base and stick back where they were made, centre back to the stick's start, both axes 0.
    void returnToRest();
    bool ready() const { return _baseTransform && _stickTransform && HorizintalAxis && VerticalAxis; }
    void takeCamera(const platform::PointerEvent& eventData);
    // Where the event's screen point meets the rectangle's plane (the origin when it does not).
    platform::Vec3 projectOnto(platform::RectTransform& rect, const platform::PointerEvent& eventData) const;
};

}  // namespace Tapzo
