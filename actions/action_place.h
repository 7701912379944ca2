#pragma once
// Where an action's error lines say they come from.
#include <string>

#include "platform/fsm/state_action.h"

// `DynamicVisionConeFov in state "Watch" of machine "Brain" on Enemy`; the type name alone for an action
// that belongs to no machine yet.
std::string actionPlace(const platform::StateAction& action);
