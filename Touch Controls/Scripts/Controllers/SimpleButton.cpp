/*
 * Links pointer events to a virtual button that is registered with the input manager only while
 * the component is enabled.
 */
#include "Touch Controls/Scripts/Controllers/SimpleButton.h"

#include "Touch Controls/Scripts/Tapzo_Touch/Tapzo_Touch_InputManager.h"

namespace Tapzo {

void SimpleButton::onEnable() {
    // Enabling again registers the same object, so its state carries over.
    if (!_virtualButton) _virtualButton = std::make_shared<VirtualButton>(ButtonName);
    Tapzo_Touch_InputManager::RegisterVirtualButton(_virtualButton);
}

void SimpleButton::onDisable() { Tapzo_Touch_InputManager::UnregisterVirtualButton(_virtualButton); }

void SimpleButton::onPointerDown(platform::PointerEvent&) {
    // Null until the first enable; a press before that is ignored.
    if (_virtualButton) _virtualButton->Press();
}

void SimpleButton::onPointerUp(platform::PointerEvent&) {
    if (_virtualButton) _virtualButton->Release();
}

}  // namespace Tapzo
