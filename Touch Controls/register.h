#pragma once
// The touch controls' component kinds and state-machine actions, for data-driven scenes and machines.
#include "platform/core/component_registry.h"
#include "platform/fsm/action_registry.h"

namespace Tapzo {

void registerTouchControls(platform::ComponentRegistry& components, platform::ActionRegistry& actions);

}  // namespace Tapzo

// The other modules' entry points live in the global namespace; this one is reachable the same way.
using Tapzo::registerTouchControls;
