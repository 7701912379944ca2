#pragma once
// The gameplay state-machine actions, for data-driven machines and the editor lists.
#include "platform/fsm/action_registry.h"

void registerGameActions(platform::ActionRegistry& registry);
