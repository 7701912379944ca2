#pragma once
// The ad subsystem's component kinds, for data-driven scenes.
#include "platform/core/component_registry.h"

void registerAdComponents(platform::ComponentRegistry& registry);
