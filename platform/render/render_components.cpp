/*
 * Adds the six component types Camera, MeshFilter, MeshRenderer, AudioSource, NavAgent and
 * VirtualCamera to the registry it is given, one template call for each type.
 */
#include "platform/render/render_components.h"

#include "platform/render/audio_source.h"
#include "platform/render/camera.h"
#include "platform/render/camera_rig.h"
#include "platform/render/mesh.h"
#include "platform/render/nav_agent.h"

namespace platform {

void registerRenderComponents(ComponentRegistry& registry) {
    registry.add<Camera>();
    registry.add<MeshFilter>();
    registry.add<MeshRenderer>();
    registry.add<AudioSource>();
    registry.add<NavAgent>();
    registry.add<VirtualCamera>();
}

}  // namespace platform
