#pragma once
// The look drag: a UI area that measures, once per frame, how far the pointer that pressed it has moved
// in screen pixels. The cameras read `TouchDist`; it is (0, 0) while the area is not pressed.
//
// Measuring reads the touch list (or the mouse) directly, not the UI drag events, so it goes on while the
// finger wanders off the area, until the pointer-up of that press.
#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/input/ui_events.h"

class FixedTouchField : public platform::Component,
                        public platform::PointerDownHandler,
                        public platform::PointerUpHandler {
    PLATFORM_COMPONENT(FixedTouchField)
public:
    // State only; the scene sets none of it.
    platform::Vec2 TouchDist{0.0f};   // movement during the current frame
    platform::Vec2 PointerOld{0.0f};  // position at the previous measurement
    int PointerId = 0;                // pointer id of the press (finger id; the mouse's is negative)
    bool Pressed = false;

    template <class V>
    void fields(V& v) {
        v("TouchDist", TouchDist);
        v("PointerOld", PointerOld);
        v("PointerId", PointerId);
        v("Pressed", Pressed);
    }

    void onPointerDown(platform::PointerEvent& event) override;
    void onPointerUp(platform::PointerEvent& event) override;
    void onDisable() override;
    void update() override;
};
