#pragma once
// A character controller: an upright capsule that moves by sweeps against the scene's colliders, not by
// dynamics. Move() slides along walls and furniture, climbs steps up to stepOffset, walks slopes up to
// slopeLimit, and reports which sides it touched. It is a collider itself (so rays and cones strike it) and
// never collides with its own object's colliders or with triggers.
//
// The capsule stands along the world's up axis whatever the object's rotation; its size is not scaled. Its
// sweeps use the capsule shrunk by skinWidth, so it rests against surfaces and never starts a move inside one
// it touches (sweeps do not report colliders they start inside). A controller placed more than skinWidth deep
// inside a collider moves out of it freely.
#include <cstdint>

#include "platform/core/fields.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics.h"

namespace platform {

// Sides of the capsule a move touched (bits).
enum CollisionFlags : uint8_t { CollidedNone = 0, CollidedSides = 1, CollidedAbove = 2, CollidedBelow = 4 };

class CharacterController : public Collider {
    PLATFORM_COMPONENT(CharacterController)
public:
    float height = 2.0f;  // full height, caps included
    float radius = 0.5f;
    float skinWidth = 0.02f;   // clearance kept from surfaces
    float stepOffset = 0.3f;   // highest step climbed while walking
    float slopeLimit = 45.0f;  // steepest walkable ground, degrees
    LayerMask collisionMask{kDefaultRaycastLayers};

    // State after the last Move().
    bool isGrounded = false;
    uint8_t collisionFlags = CollidedNone;
    Vec3 velocity{0.0f};  // the last move over the frame delta

    template <class V>
    void fields(V& v) {
        v("center", center);
        v("height", height);
        v("radius", radius);
        v("skinWidth", skinWidth);
        v("stepOffset", stepOffset);
        v("slopeLimit", slopeLimit);
        v("collisionMask", collisionMask);
        v("isGrounded", isGrounded);
        v("velocity", velocity);
    }

    // Moves by `motion` (world units) as far as the colliders let it; returns the collision flags. A motion
    // that is not finite moves nothing (and logs one error line per controller).
    uint8_t Move(Vec3 motion);

    ShapeType shapeType() const override { return ShapeType::Capsule; }

protected:
    void describeShape(ColliderDesc& d) const override;

private:
    enum class Pass : uint8_t { Up, Step, Side, Down };
    void slide(Vec3& position, Vec3 motion, Pass pass, Physics& physics);
    bool walkableBelow(Vec3 contact, Vec3 position, float walkable, Physics& physics);
    bool reportedBadMotion_ = false;
    bool steepLanding_ = false;  // the last down pass came to rest on ground too steep to stand on
};

}  // namespace platform
