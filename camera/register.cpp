/*
 * Adds the seven camera component types to the registry the caller passes in. VcamExtraState has
 * no entry, as it is per-camera data and not a component.
 */
#include "camera/register.h"

#include "camera/CameraFollow.h"
#include "camera/CameraLook.h"
#include "camera/FixedTouchField.h"
#include "camera/Follow.h"
#include "camera/SimpleCameraCollider.h"
#include "camera/objectcollision.h"
#include "camera/securitylocklook.h"

void registerCameraComponents(platform::ComponentRegistry& registry) {
    registry.add<FixedTouchField>();
    registry.add<CameraFollow>();
    registry.add<CameraLook>();
    registry.add<Follow>();
    registry.add<objectcollision>();
    registry.add<SimpleCameraCollider>();
    registry.add<securitylocklook>();
}
