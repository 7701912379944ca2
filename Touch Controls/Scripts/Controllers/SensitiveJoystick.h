#pragma once
// A joystick whose axis values are reshaped by a response curve: each value keeps its sign and its magnitude
// goes through `SensitivityCurve` (the identity on 0..1 by default).
#include "Touch Controls/Scripts/Controllers/SimpleJoystick.h"
#include "platform/core/curve.h"

namespace Tapzo {

class SensitiveJoystick : public SimpleJoystick {
    PLATFORM_COMPONENT(SensitiveJoystick)
public:
    platform::ResponseCurve SensitivityCurve = platform::ResponseCurve::linear01();

    template <class V>
    void fields(V& v) {
        SimpleJoystick::fields(v);
        v("SensitivityCurve", SensitivityCurve);
    }
    template <class O>
    static void operations(O& o) {
        o("resetjoystick", &SensitiveJoystick::resetjoystick);
    }

    void onDrag(platform::PointerEvent& eventData) override;

    // Back to rest as on release, without hiding. For the scenes; nothing in the game calls it.
    void resetjoystick();

private:
    float reshape(float value) const;
};

}  // namespace Tapzo
