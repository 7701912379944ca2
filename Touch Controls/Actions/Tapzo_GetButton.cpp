/*
 * Polls a named button's held state into a variable on entry, then on each update unless the first
 * read was to be the only one.
 */
#include "Touch Controls/Actions/Tapzo_GetButton.h"

#include "Touch Controls/Scripts/Tapzo_Touch/Tapzo_Touch_InputManager.h"

namespace Tapzo {

void Tapzo_GetButton::reset() {
    ButtonName = std::string("Fire1");
    StoreResult.setNone();
    EveryFrame = true;
}

void Tapzo_GetButton::read() { StoreResult.set(Tapzo_Touch_InputManager::GetButton(ButtonName.value())); }

void Tapzo_GetButton::enter() {
    read();
    if (!EveryFrame) finish();
}

void Tapzo_GetButton::update() { read(); }

}  // namespace Tapzo
