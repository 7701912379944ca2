#include "platform/physics/frustum.h"

#include <cmath>

namespace platform {
namespace {

Plane through(Vec3 point, Vec3 inward) {
    Vec3 n = normalizedOrZero(inward);
    return {n, -glm::dot(n, point)};
}

}  // namespace

std::array<Plane, 6> frustumPlanes(Vec3 camPos, Quat camRot, float fovYDeg, float aspect, float nearZ, float farZ) {
    Quat q = glm::length(camRot) > 1e-6f ? glm::normalize(camRot) : Quat(1, 0, 0, 0);
    Vec3 right = q * Vec3(1, 0, 0);
    Vec3 up = q * Vec3(0, 1, 0);
    Vec3 fwd = q * Vec3(0, 0, 1);
    float tanY = std::tan(glm::radians(fovYDeg) * 0.5f);
    float tanX = tanY * aspect;
    // A side plane contains the camera position and one edge direction of the view, e.g. the left edge
    // (-tanX, 0, 1) in camera space; its inward normal is (1, 0, tanX), perpendicular to that edge and to up.
    return {
        through(camPos, right + fwd * tanX), through(camPos, -right + fwd * tanX), through(camPos, up + fwd * tanY),
        through(camPos, -up + fwd * tanY),   through(camPos + fwd * nearZ, fwd),   through(camPos + fwd * farZ, -fwd),
    };
}

bool testPlanesAABB(const std::array<Plane, 6>& planes, const Bounds& box) {
    for (const Plane& p : planes) {
        // The box's vertex farthest along the normal is at centre + extents * sign(normal); its signed distance
        // is the centre's plus the extents projected on |normal|.
        float reach = glm::dot(box.extents, glm::abs(p.normal));
        if (glm::dot(p.normal, box.center) + p.distance + reach < 0) return false;
    }
    return true;
}

}  // namespace platform
