#pragma once
// The view volume of a perspective camera as six planes, and the culling test of a world box against them.
#include <array>

#include "platform/core/math.h"
#include "platform/physics/shapes.h"

namespace platform {

// Points p with dot(normal, p) + distance >= 0 lie on the inner side. Normals are unit length.
struct Plane {
    Vec3 normal{0.0f};
    float distance = 0;
};

// Planes in the order left, right, bottom, top, near, far, all facing inwards. The camera looks along its
// rotated +z with its rotated +y up; `fovYDeg` is the full vertical angle and `aspect` width over height.
// Degenerate input (a field of view outside (0, 180), a non-positive aspect, far not beyond near) gives planes
// that nothing, or everything, lies inside, never a crash.
std::array<Plane, 6> frustumPlanes(Vec3 camPos, Quat camRot, float fovYDeg, float aspect, float nearZ, float farZ);

// True when the box is not entirely on the outer side of any one plane. This is conservative, as culling is:
// a box near a corner of the volume can pass while lying wholly outside it; a box that touches the volume
// always passes.
bool testPlanesAABB(const std::array<Plane, 6>& planes, const Bounds& box);

}  // namespace platform
