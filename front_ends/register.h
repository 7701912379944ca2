#pragma once
// The scene front-ends' component kinds, for data-driven scenes: the game-scene and main-menu ad
// front-ends, the no-ads popup, the outside links and the frame-rate manager.
#include "platform/core/component_registry.h"

void registerFrontEnds(platform::ComponentRegistry& registry);
