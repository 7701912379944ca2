#pragma once
// Feeds the Touchpad on the same object from the engine's raw touches, testing them against the pad's
// rectangle itself, and falls back to the mouse (tracked as finger 255) when no touch was handled. At most
// one event is fed per frame. Only the first finger to begin on the pad is tracked, until it ends; a
// tracked finger that is cancelled stays tracked until a touch with its id ends.
#include "Touch Controls/Scripts/Controllers/InputHelpers/BaseInputHelper.h"
#include "Touch Controls/Scripts/Controllers/Touchpad.h"
#include "platform/input/rect.h"

namespace Tapzo {

class TouchpadInputHelper : public BaseInputHelper {
    PLATFORM_COMPONENT(TouchpadInputHelper)
public:
    platform::Ref<Touchpad> _linkedTouchpad;
    platform::Ref<platform::RectTransform> _touchpadTouchRect;

    template <class V>
    void fields(V& v) {
        BaseInputHelper::fields(v);
        v("_linkedTouchpad", _linkedTouchpad);
        v("_touchpadTouchRect", _touchpadTouchRect);
    }

    void onCreate() override;
    void update() override;

private:
    // The delta of a mouse drag must exceed this squared length (pixels squared).
    static constexpr float kMinMouseDeltaSquared = 1e-9f;
};

}  // namespace Tapzo
