#include "Touch Controls/Scripts/Controllers/InputHelpers/TouchpadInputHelper.h"

#include "platform/core/engine.h"
#include "platform/input/input.h"

namespace Tapzo {

void TouchpadInputHelper::onCreate() {
    BaseInputHelper::onCreate();
    _linkedTouchpad = object().getComponent<Touchpad>();
    if (!_linkedTouchpad) {
        engine().log().error("TouchpadInputHelper on " + object().name() + ": no Touchpad on the same object");
        return;
    }
    _touchpadTouchRect = &platform::rectOf(_linkedTouchpad->object());
}

void TouchpadInputHelper::update() {
    Touchpad* pad = _linkedTouchpad.get();
    platform::RectTransform* rect = _touchpadTouchRect.get();
    if (!pad || !rect || !PointerEventDataCache) return;
    platform::PointerEvent& record = *PointerEventDataCache;
    const platform::Input& in = engine().system<platform::Input>();
    const platform::Camera* camera = UiRootCamera.get();

    // The count is read again before each step: a handler may change what the list holds.
    for (int i = 0; i < in.touchCount(); ++i) {
        const platform::Touch& touch = in.touch(i);
        record.position = touch.position;
        record.delta = touch.deltaPosition;
        if (touch.phase == platform::TouchPhase::Began && LastFingerId == -1 &&
            platform::rectangleContainsScreenPoint(*rect, touch.position, camera)) {
            pad->onPointerDown(record);
            LastFingerId = touch.fingerId;
            return;
        }
        if (touch.phase == platform::TouchPhase::Ended && touch.fingerId == LastFingerId) {
            pad->onPointerUp(record);
            LastFingerId = -1;
            return;
        }
        if (touch.phase == platform::TouchPhase::Moved && touch.fingerId == LastFingerId) {
            pad->onDrag(record);
            return;
        }
    }

    // No touch was handled: the mouse stands in for a finger. "Mouse X" / "Mouse Y" are a tenth of the
    // movement in pixels, so ten times them is the pixel delta.
    record.position = in.mousePosition();
    record.delta = platform::Vec2(in.axis("Mouse X"), in.axis("Mouse Y")) * 10.0f;
    if (in.mouseButtonDown(0) && platform::rectangleContainsScreenPoint(*rect, record.position, camera)) {
        pad->onPointerDown(record);
        LastFingerId = kMouseFingerId;
    } else if (in.mouseButtonUp(0) && LastFingerId == kMouseFingerId) {
        pad->onPointerUp(record);
        LastFingerId = -1;
    } else if (in.mouseButton(0) && LastFingerId == kMouseFingerId &&
               glm::dot(record.delta, record.delta) > kMinMouseDeltaSquared) {
        pad->onDrag(record);
    }
}

}  // namespace Tapzo
