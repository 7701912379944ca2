#pragma once
// Exact sweeps of a capsule against the world shapes, for the character controller and capsule casts.
//
// A capsule moving along d meets a shape when its core segment comes within its radius of the shape, which is
// the moment its start point enters the shape grown by the reversed segment and the radius (a Minkowski sum).
// That body is a capsule again for spheres and parallel capsules, a box again for a box with an axis along
// the segment, and otherwise a union of simple parts (end spheres, rounded parallelograms), whose earliest
// entry is the sum's. Every part is tested by sweepShape() or by the parallelogram test here, so the results
// are exact to float rounding, not approximated by steps or samples.
#include "platform/physics/shapes.h"

namespace platform {

struct SweptCapsule {
    Vec3 base{0.0f};     // centre of one end sphere
    Vec3 axis{0, 1, 0};  // unit, from base towards the other end sphere's centre
    float length = 0;    // distance between the two end spheres' centres (0: a sphere)
    float radius = 0;
    Vec3 tip() const { return base + axis * length; }
};

// First contact of the capsule swept along the unit vector `dir` at a distance in [0, maxDistance]: the travel,
// the shape's outward normal and the contact point on the shape. The start rule is sweepShape's: a shape the
// capsule already overlaps (its segment strictly closer than the radius) is not hit; touching at the start
// while moving inwards is a hit at distance 0.
bool sweepCapsule(const WorldShape& shape, const SweptCapsule& capsule, Vec3 dir, float maxDistance, ShapeHit& out);

// Distance from the capsule's core segment to the solid shape (0 when they meet).
float segmentDistanceToShape(const WorldShape& shape, Vec3 a, Vec3 u, float length);

}  // namespace platform
