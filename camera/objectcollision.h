#pragma once
// Keeps a plain camera object in front of walls. Each frame a sphere is cast from the pivot towards the
// camera; the camera's local y (its distance along the boom) eases towards the unobstructed distance or to
// just in front of the first hit. The easing closes a fixed fraction of the gap per frame (no frame time),
// so it is faster at higher frame rates.
//
// `defaultPosition` is taken as a non-negative distance: the cast length is its magnitude.
#include "camera/RequiredRefs.h"
#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/physics/physics.h"
#include "platform/render/debug_draw.h"

class objectcollision : public platform::Component, public platform::GizmoSource {
    PLATFORM_COMPONENT(objectcollision)
public:
    float defaultPosition = 0;                 // obj's local y when the component starts: the unobstructed distance
    float CollisionRadius = 0;                 // radius of the cast sphere
    float CollisionOffset = 0;                 // distance kept in front of a hit
    platform::Ref<platform::SceneObject> obj;  // the camera that is moved
    platform::Ref<platform::SceneObject> movetowards;  // the pivot the cast starts from
    platform::LayerMask collisionLayer;
    platform::Vec3 cameraVectorPosition{0.0f};  // local position written to obj; y is computed
    float lerpTime = 0.5f;                      // fraction of the remaining gap closed per frame (clamped to 0..1)
    platform::RaycastHit hit;                   // the last cast's result
    float targetPosition = 0;                   // local y eased towards this frame
    float distance = 0;                         // pivot to hit point of the last hit
    platform::Vec3 direction{0.0f};             // pivot to camera, unit, of the last frame

    template <class V>
    void fields(V& v) {
        v("defaultPosition", defaultPosition);
        v("CollisionRadius", CollisionRadius);
        v("CollisionOffset", CollisionOffset);
        v("obj", obj);
        v("movetowards", movetowards);
        v("collisionLayer", collisionLayer);
        v("cameraVectorPosition", cameraVectorPosition);
        v("lerpTime", lerpTime);
        HitFields h{hit};
        v("hit", h);
        v("targetPosition", targetPosition);
        v("distance", distance);
        v("direction", direction);
    }

    void start() override;
    void update() override;
    void drawGizmos(platform::DebugDraw& draw) override;

private:
    // The hit record as data sees it (read back by checks; writing it has no lasting effect).
    struct HitFields {
        platform::RaycastHit& h;
        template <class V>
        void fields(V& v) {
            v("point", h.point);
            v("normal", h.normal);
            v("distance", h.distance);
        }
    };

    camera::RequiredRefs refs_;
};
