#pragma once
// Base of the components that read raw touches and the mouse themselves and feed one control with pointer
// events of their own, instead of waiting for the UI event system.
#include <optional>

#include "platform/core/object.h"
#include "platform/input/ui_events.h"
#include "platform/render/camera.h"

namespace Tapzo {

class BaseInputHelper : public platform::Component {
    PLATFORM_COMPONENT(BaseInputHelper)
public:
    // Made at creation and reused for every event fed (nothing is allocated per frame).
    std::optional<platform::PointerEvent> PointerEventDataCache;
    int LastFingerId = -1;  // -1: none; 255: the mouse
    // World camera of the nearest canvas above; none when there is no canvas or it has no camera.
    platform::Ref<platform::Camera> UiRootCamera;

    static constexpr int kMouseFingerId = 255;

    template <class V>
    void fields(V& v) {
        v("LastFingerId", LastFingerId);
        v("UiRootCamera", UiRootCamera);
    }

    void onCreate() override;
};

}  // namespace Tapzo
