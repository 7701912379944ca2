#include "camera/SimpleCameraCollider.h"

#include <algorithm>
#include <span>

using namespace platform;

bool SimpleCameraCollider::FoundCollision(VirtualCamera& vcam) {
    const VcamExtraState& extra = extraState<VcamExtraState>(vcam);
    return static_cast<float>(engine().time().time) - extra.lastCollideTime < kCollisionMemory;
}

void SimpleCameraCollider::postPipelineStage(VirtualCamera& vcam, CameraStage stage, CameraState& state, float) {
    VcamExtraState& extra = extraState<VcamExtraState>(vcam);
    if (stage != CameraStage::Body) return;

    const Vec3 position = state.correctedPosition();
    const Vec3 lookAt = state.referenceLookAt;
    const int32_t mask = m_CollideAgainst.value & ~m_TransparentLayers.value;

    const Vec3 offset = position - lookAt;
    const float d = glm::length(offset);
    if (d <= 1e-4f) return;  // a camera on its look-at point has no direction to pull in along
    const Vec3 dir = normalizedOrZero(offset);

    // The cast reaches one unit past the camera; hits beyond the camera are seen but do not obstruct.
    const int n = engine().system<Physics>().sphereCastNonAlloc(lookAt, kCastRadius, dir, std::span(m_RaycastBuffer),
                                                                d + 1.0f, mask, TriggerMode::Ignore);
    // Measured to the contact point, not by the sphere's travel along the cast.
    float nearest = d;
    for (int i = 0; i < n; ++i) nearest = std::min(nearest, glm::distance(lookAt, m_RaycastBuffer[size_t(i)].point));

    float target = d;
    if (n >= 1 && nearest < d) {
        extra.lastCollideTime = static_cast<float>(engine().time().time);
        extra.currentReturnRate = 0;
        target = nearest;
    }

    if (extra.previousAdjustment > target) {
        extra.previousAdjustment = target;  // pull in at once
    } else {
        // The engine's frame delta, not the step time the rig passes in: the return pace must not depend on
        // how the rig steps this camera.
        const float dt = static_cast<float>(engine().time().deltaTime);
        extra.currentReturnRate +=
            (m_ReturnAfterCollisionRate - extra.currentReturnRate) * std::clamp(dt * 5.0f, 0.0f, 1.0f);
        extra.previousAdjustment +=
            (target - extra.previousAdjustment) * std::clamp(extra.currentReturnRate * dt, 0.0f, 1.0f);
    }

    const Vec3 placed = lookAt + dir * extra.previousAdjustment;
    state.positionCorrection += placed - position;
}
