#pragma once
// The state-machine runtime in one include.
#include "platform/fsm/action_registry.h"
#include "platform/fsm/params.h"
#include "platform/fsm/state_action.h"
#include "platform/fsm/state_machine.h"
#include "platform/fsm/variables.h"
