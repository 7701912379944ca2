#pragma once
// A virtual-camera extension that keeps walls from coming between the camera and its look-at point. After
// the positioning stage it casts a small sphere from the look-at point towards the camera; an obstruction
// pulls the camera in to the nearest contact at once, and once the way is clear the camera returns to its
// distance at a rate that itself ramps up from 0, so it starts out slowly and speeds up.
//
// A camera carries at most one of these. The per-camera smoothing lives in the camera's extra state (kept by
// the rig for as long as the camera lives), so one extension kind serves any number of cameras.
#include <array>

#include "platform/core/fields.h"
#include "platform/physics/physics.h"
#include "platform/render/camera_rig.h"

// Per virtual camera, made by the rig on the first request.
struct VcamExtraState {
    float lastCollideTime = 0;     // game time of the last obstructed frame, seconds
    float currentReturnRate = 0;   // ramps towards m_ReturnAfterCollisionRate after an obstruction
    float previousAdjustment = 5;  // distance from the look-at point the camera was placed at last time

    template <class V>
    void fields(V& v) {
        v("lastCollideTime", lastCollideTime);
        v("currentReturnRate", currentReturnRate);
        v("previousAdjustment", previousAdjustment);
    }
};

class SimpleCameraCollider : public platform::CameraExtension {
    PLATFORM_COMPONENT(SimpleCameraCollider)
public:
    static constexpr int kMaxHits = 4;
    static constexpr float kCastRadius = 0.1f;
    // How long a camera counts as obstructed after its last obstructed frame.
    static constexpr float kCollisionMemory = 0.1f;

    platform::LayerMask m_CollideAgainst = platform::LayerMask::of({0});
    float m_ReturnAfterCollisionRate = 5;     // the editor offers 1 to 100; higher returns faster
    platform::LayerMask m_TransparentLayers;  // never obstruct, even when also in m_CollideAgainst
    // Reused by every cast; hits beyond the fourth nearest are not seen.
    std::array<platform::RaycastHit, kMaxHits> m_RaycastBuffer{};

    template <class V>
    void fields(V& v) {
        v("m_CollideAgainst", m_CollideAgainst);
        v("m_ReturnAfterCollisionRate", m_ReturnAfterCollisionRate);
        v("m_TransparentLayers", m_TransparentLayers);
    }

    // Whether `vcam` was obstructed within the last 0.1 s of game time.
    bool FoundCollision(platform::VirtualCamera& vcam);

    void postPipelineStage(platform::VirtualCamera& vcam, platform::CameraStage stage, platform::CameraState& state,
                           float deltaTime) override;
};
