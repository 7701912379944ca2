/*
 * Lets the base joystick compute both axis values, then replaces each with its curve response; the
 * stick image is not affected.
 */
#include "Touch Controls/Scripts/Controllers/SensitiveJoystick.h"

namespace Tapzo {

float SensitiveJoystick::reshape(float value) const {
    const float s = value < 0 ? -1.0f : 1.0f;
    // For -0.5 the curve is read at 0.5 and the result negated.
    return s * SensitivityCurve.evaluate(value * s);
}

void SensitiveJoystick::onDrag(platform::PointerEvent& eventData) {
    SimpleJoystick::onDrag(eventData);
    if (!ready()) return;
    HorizintalAxis->Value = reshape(HorizintalAxis->Value);
    VerticalAxis->Value = reshape(VerticalAxis->Value);
}

void SensitiveJoystick::resetjoystick() {
    if (ready()) returnToRest();
}

}  // namespace Tapzo
