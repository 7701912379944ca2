#pragma once
// The camera rig's component kinds, for data-driven scenes.
#include "platform/core/component_registry.h"

void registerCameraComponents(platform::ComponentRegistry& registry);
