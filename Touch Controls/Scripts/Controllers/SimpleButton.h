#pragma once
// A screen area that holds one virtual button pressed while a finger is down on it.
#include <memory>
#include <string>

#include "Touch Controls/Scripts/Tapzo_Touch/VirtualButton.h"
#include "platform/core/object.h"
#include "platform/input/ui_events.h"

namespace Tapzo {

class SimpleButton : public platform::Component,
                     public platform::PointerDownHandler,
                     public platform::PointerUpHandler {
    PLATFORM_COMPONENT(SimpleButton)
public:
    std::string ButtonName = "Jump";
    std::shared_ptr<VirtualButton> _virtualButton;  // made on first activation

    template <class V>
    void fields(V& v) {
        v("ButtonName", ButtonName);
        if (_virtualButton) v("_virtualButton", *_virtualButton);
    }

    void onPointerUp(platform::PointerEvent& eventData) override;
    void onPointerDown(platform::PointerEvent& eventData) override;

    void onEnable() override;
    // Leaves the pressed state alone: a button held while its control goes inactive stays held.
    void onDisable() override;
};

}  // namespace Tapzo
