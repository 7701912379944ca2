#pragma once
// The rendering-side component kinds, for data-driven scenes.
#include "platform/core/component_registry.h"

namespace platform {

// Camera, MeshFilter, MeshRenderer, AudioSource, NavAgent, VirtualCamera.
void registerRenderComponents(ComponentRegistry& registry);

}  // namespace platform
