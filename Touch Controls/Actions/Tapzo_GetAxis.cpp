/*
 * Copies one named axis, scaled, into a variable on entry and then on each update, or just once
 * when `EveryFrame` is off.
 */
#include "Touch Controls/Actions/Tapzo_GetAxis.h"

#include "Touch Controls/Scripts/Tapzo_Touch/Tapzo_Touch_InputManager.h"

namespace Tapzo {

void Tapzo_GetAxis::reset() {
    AxisName = std::string();
    Multiplier = 1.0f;
    Store.setNone();
    EveryFrame = true;
}

void Tapzo_GetAxis::read() {
    float v = Tapzo_Touch_InputManager::GetAxis(AxisName.value());
    if (!Multiplier.isNone()) v *= Multiplier.value();
    Store.set(v);
}

void Tapzo_GetAxis::enter() {
    read();
    // Finishing comes after the read, so the single value is already stored.
    if (!EveryFrame) finish();
}

void Tapzo_GetAxis::update() { read(); }

}  // namespace Tapzo
