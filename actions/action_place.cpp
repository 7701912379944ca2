/*
 * Builds the text from type, state, machine and owner names, asking for the last three only when
 * the action is attached.
 */
#include "actions/action_place.h"

#include "platform/fsm/state_machine.h"

std::string actionPlace(const platform::StateAction& action) {
    std::string place(action.typeName());
    if (!action.attached()) return place;
    return place + " in state \"" + action.state().name() + "\" of machine \"" + action.machine().name() + "\" on " +
           action.owner().name();
}
