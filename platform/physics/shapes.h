#pragma once
// Collider records and the exact shape tests of the collision queries.
//
// A collider is described in its owner's local space (ColliderDesc) and placed in the world once, when it is
// added or updated (WorldShape). Every query then works on world shapes only, so the hot path does no
// quaternion or scale arithmetic. The same sweepShape() is used by the accelerated queries and by any
// brute-force reference, which is what makes the two agree bit for bit.
#include <cstdint>
#include <string>

#include "platform/core/math.h"

namespace platform {

enum class ShapeType : uint8_t { Box, Sphere, Capsule };

// Whether a query strikes trigger colliders. UseGlobal defers to CollisionWorld::queriesHitTriggers.
enum class TriggerMode : uint8_t { UseGlobal, Ignore, Collide };

struct ColliderDesc {
    ShapeType type = ShapeType::Box;
    Vec3 center{0.0f};    // in the owner's local space, before scale
    Vec3 size{1.0f};      // box: full extents, local units
    float radius = 0.5f;  // sphere and capsule
    float height = 2.0f;  // capsule: full height including both caps
    int direction = 1;    // capsule axis: 0 x, 1 y, 2 z
    bool isTrigger = false;
    int layer = 0;  // 0 to 31
    // World pose of the owning object. The scale is lossy: a rotated parent's shear is not representable, so
    // only the per-axis magnitudes are kept (see makeWorldShape).
    Vec3 position{0.0f};
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 scale{1.0f};
    uint32_t userId = 0;  // opaque to the physics; the caller maps it back to its collider
    bool enabled = true;
};

// World-space axis-aligned box as centre and half extents.
struct Bounds {
    Vec3 center{0.0f};
    Vec3 extents{0.0f};
    Vec3 min() const { return center - extents; }
    Vec3 max() const { return center + extents; }
    static Bounds fromMinMax(Vec3 lo, Vec3 hi) { return {(lo + hi) * 0.5f, (hi - lo) * 0.5f}; }
};

// A collider placed in the world. Capsules whose height does not exceed their diameter are stored as spheres.
struct WorldShape {
    ShapeType type = ShapeType::Sphere;
    Vec3 center{0.0f};                                 // box and sphere: centre; capsule: one end of the core segment
    Vec3 axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // box: world directions of its local axes; capsule: axis[0]
    Vec3 half{0.0f};                                   // box half extents
    float radius = 0;                                  // sphere and capsule
    float length = 0;      // capsule: core segment length (segment = center .. center + axis[0] * length)
    bool aligned = false;  // box: axes are the world axes, so queries skip the change of frame
};

// Places a collider in the world. Softened input is reported in `problem` (empty when the description is
// clean): a zero rotation becomes the identity, a capsule direction outside 0..2 becomes 1, negative sizes
// count by magnitude. Returns false when the pose or a size is not finite: such a collider cannot be placed
// and must never be hit.
bool makeWorldShape(const ColliderDesc& desc, WorldShape& out, std::string* problem = nullptr);

// Exact world AABB: an oriented box spans center +- |R| * half.
Bounds shapeBounds(const WorldShape& shape);

struct ShapeHit {
    float distance = 0;  // travel of the ray origin / sphere centre along the unit direction
    Vec3 normal{0.0f};   // outward surface normal at the contact
    Vec3 point{0.0f};    // contact point on the collider's surface
};

// First contact of a sphere of `radius` (0: a ray) swept from `origin` along the unit vector `dir`, at a
// distance in [0, maxDistance]. This is a ray test against the shape grown by `radius` (a rounded box, a
// larger sphere, a fatter capsule). A shape that the swept sphere already overlaps at the start (the centre is
// strictly closer than `radius` to it, or a ray starts strictly inside it) is not hit; touching at the start
// while moving inwards is a hit at distance 0.
bool sweepShape(const WorldShape& shape, Vec3 origin, Vec3 dir, float radius, float maxDistance, ShapeHit& out);

// Distance from a point to the solid shape (0 inside). Used for the start-overlap rule and by tests.
float distanceToShape(const WorldShape& shape, Vec3 p);

}  // namespace platform
