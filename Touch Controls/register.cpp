/*
 * Fills the two registries it is handed, one with component kinds and the other with state-machine
 * actions, each named by its type alone. It keeps no state and no reference to either registry
 * after the call.
 */
#include "Touch Controls/register.h"

#include "Touch Controls/Actions/Tapzo_GetAxis.h"
#include "Touch Controls/Actions/Tapzo_GetAxisVector.h"
#include "Touch Controls/Actions/Tapzo_GetButton.h"
#include "Touch Controls/Actions/Tapzo_GetButtonDown.h"
#include "Touch Controls/Actions/Tapzo_GetButtonUp.h"
#include "Touch Controls/Scripts/Controllers/InputHelpers/TouchpadInputHelper.h"
#include "Touch Controls/Scripts/Controllers/SensitiveJoystick.h"
#include "Touch Controls/Scripts/Controllers/SimpleButton.h"
#include "Touch Controls/Scripts/Controllers/SimpleJoystick.h"
#include "Touch Controls/Scripts/Controllers/Touchpad.h"

namespace Tapzo {

void registerTouchControls(platform::ComponentRegistry& components, platform::ActionRegistry& actions) {
    components.add<SimpleJoystick>();
    components.add<SensitiveJoystick>();
    components.add<Touchpad>();
    components.add<SimpleButton>();
    components.add<TouchpadInputHelper>();

    // The five actions go to the second registry. A type is added only by its own line here, with
    // its header included above.
    actions.add<Tapzo_GetAxis>();
    actions.add<Tapzo_GetAxisVector>();
    actions.add<Tapzo_GetButton>();
    actions.add<Tapzo_GetButtonDown>();
    actions.add<Tapzo_GetButtonUp>();
}

}  // namespace Tapzo
