#pragma once
// The scene front-ends' component kinds (and the native-ad visibility controller that the game scene's
// front-end serves), for data-driven scenes.
#include "platform/core/component_registry.h"

void registerFrontEnds(platform::ComponentRegistry& registry);
