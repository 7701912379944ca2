/*
 * Writes pointer deltas straight into two virtual axes and lets update() clear or fade them. Each
 * drag stamps the frame number, which update() uses to tell a resting finger from a moving one.
 * While pressed, stale values are zeroed; after release they decay if inertia is kept.
 */
#include "Touch Controls/Scripts/Controllers/Touchpad.h"

#include <algorithm>

#include "Touch Controls/Scripts/Tapzo_Touch/Tapzo_Touch_InputManager.h"
#include "platform/core/engine.h"

namespace Tapzo {

void Touchpad::onEnable() {
    if (!_horizintalAxis) _horizintalAxis = std::make_shared<VirtualAxis>(HorizontalAxisName);
    if (!_verticalAxis) _verticalAxis = std::make_shared<VirtualAxis>(VerticalAxisName);
    Tapzo_Touch_InputManager::RegisterVirtualAxis(_horizintalAxis);
    Tapzo_Touch_InputManager::RegisterVirtualAxis(_verticalAxis);
}

void Touchpad::onDisable() {
    Tapzo_Touch_InputManager::UnregisterVirtualAxis(_horizintalAxis);
    Tapzo_Touch_InputManager::UnregisterVirtualAxis(_verticalAxis);
}

void Touchpad::onDrag(platform::PointerEvent& eventData) {
    if (!_horizintalAxis || !_verticalAxis) return;
    if (hasDirection(ControlMoveAxis, ControlMovementDirection::Horizontal)) _horizintalAxis->Value = eventData.delta.x;
    if (hasDirection(ControlMoveAxis, ControlMovementDirection::Vertical)) _verticalAxis->Value = eventData.delta.y;
    _lastDragFrameNumber = static_cast<int>(engine().time().renderedFrameCount);
}

void Touchpad::onPointerDown(platform::PointerEvent& eventData) {
    _isCurrentlyTweaking = true;
    // A press counts as a drag: it stamps the frame and replaces values still decaying in the
    // enabled directions.
    onDrag(eventData);
}

void Touchpad::onPointerUp(platform::PointerEvent&) {
    _isCurrentlyTweaking = false;
    if (!PreserveInertia && _horizintalAxis && _verticalAxis) {
        _horizintalAxis->Value = 0;
        _verticalAxis->Value = 0;
    }
}

void Touchpad::update() {
    if (!_horizintalAxis || !_verticalAxis) return;
    const platform::Time& time = engine().time();
    // After a last drag in frame 10, frames 11 and 12 keep the values and frame 13 clears them,
    // since 10 < 13 - 2.
    if (_isCurrentlyTweaking && _lastDragFrameNumber < static_cast<int>(time.renderedFrameCount) - 2) {
        _horizintalAxis->Value = 0;
        _verticalAxis->Value = 0;
    }
    if (PreserveInertia && !_isCurrentlyTweaking) {
        // Friction 3 and a frame of 0.02 s give k = 0.06, so 6% is lost in that frame. The clamp
        // keeps a long frame from carrying the value past 0.
        const float k = std::clamp(Friction * static_cast<float>(time.deltaTime), 0.0f, 1.0f);
        _horizintalAxis->Value += (0 - _horizintalAxis->Value) * k;
        _verticalAxis->Value += (0 - _verticalAxis->Value) * k;
    }
}

}  // namespace Tapzo
