#pragma once
// The ad subsystem's component kinds, for data-driven scenes: the persistent ad manager (`Admanager`) and
// the per-scene native-ad visibility controller (`NativeAdsController`). The scenes' front-ends register
// from front_ends/register.h.
#include "platform/core/component_registry.h"

void registerAdComponents(platform::ComponentRegistry& registry);
