/*
 * Two actions that poll a named button's down and up edges on each update, raise an event when the
 * edge is seen and store the result either way.
 */
#include "Touch Controls/Actions/Tapzo_GetButtonDown.h"
#include "Touch Controls/Actions/Tapzo_GetButtonUp.h"
#include "Touch Controls/Scripts/Tapzo_Touch/Tapzo_Touch_InputManager.h"

namespace Tapzo {

void Tapzo_GetButtonDown::reset() {
    ButtonName = std::string("Fire1");
    SendEvent.clear();
    StoreResult.setNone();
}

void Tapzo_GetButtonDown::update() {
    const bool r = Tapzo_Touch_InputManager::GetButtonDown(ButtonName.value());
    // `StoreResult` still holds the previous poll's value while the event is being sent.
    if (r) sendEvent(SendEvent);
    // Written every frame, so it reads false outside the edge's frame.
    StoreResult.set(r);
}

void Tapzo_GetButtonUp::reset() {
    ButtonName = std::string("Fire1");
    SendEvent.clear();
    StoreResult.setNone();
}

void Tapzo_GetButtonUp::update() {
    const bool r = Tapzo_Touch_InputManager::GetButtonUp(ButtonName.value());
    if (r) sendEvent(SendEvent);
    StoreResult.set(r);
}

}  // namespace Tapzo
