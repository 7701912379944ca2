#pragma once
// A screen area whose drags write the finger's movement per event, in screen pixels, to two virtual axes.
// After release the last values either drop to 0 or, with `PreserveInertia`, decay by `Friction` per second.
// A finger resting on the pad reads as no movement once three rendered frames pass without a drag.
//
// The pad takes pointer events from the UI event system, or from a TouchpadInputHelper on the same object
// that calls the handlers itself.
#include <memory>
#include <string>

#include "Touch Controls/Scripts/Controllers/ControlMovementDirection.h"
#include "Touch Controls/Scripts/Tapzo_Touch/VirtualAxis.h"
#include "platform/core/object.h"
#include "platform/input/ui_events.h"

namespace Tapzo {

class Touchpad : public platform::Component,
                 public platform::PointerDownHandler,
                 public platform::DragHandler,
                 public platform::PointerUpHandler {
    PLATFORM_COMPONENT(Touchpad)
public:
    std::string HorizontalAxisName = "Horizontal";
    std::string VerticalAxisName = "Vertical";
    bool PreserveInertia = true;
    float Friction = 3;  // per second

    std::shared_ptr<VirtualAxis> _horizintalAxis;  // made on first activation
    std::shared_ptr<VirtualAxis> _verticalAxis;
    int _lastDragFrameNumber = 0;  // rendered-frame number
    bool _isCurrentlyTweaking = false;

    ControlMovementDirection ControlMoveAxis = ControlMovementDirection::Both;

    template <class V>
    void fields(V& v) {
        v("HorizontalAxisName", HorizontalAxisName);
        v("VerticalAxisName", VerticalAxisName);
        v("PreserveInertia", PreserveInertia);
        v("Friction", Friction);
        if (_horizintalAxis) v("_horizintalAxis", *_horizintalAxis);
        if (_verticalAxis) v("_verticalAxis", *_verticalAxis);
        v("_lastDragFrameNumber", _lastDragFrameNumber);
        v("_isCurrentlyTweaking", _isCurrentlyTweaking);
        v("ControlMoveAxis", ControlMoveAxis);
    }

    void onPointerUp(platform::PointerEvent& eventData) override;
    void onPointerDown(platform::PointerEvent& eventData) override;
    void onDrag(platform::PointerEvent& eventData) override;

    void onEnable() override;
    void onDisable() override;
    void update() override;
};

}  // namespace Tapzo
