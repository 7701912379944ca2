#include "platform/core/math.h"

#include <cmath>

namespace platform {

float wrapDegrees(float degrees) {
    float d = std::fmod(degrees, 360.0f);
    if (d < 0) d += 360.0f;
    if (d >= 360.0f) d -= 360.0f;  // fmod of a tiny negative can round up to 360
    return d;
}

float portableAtan2(float y, float x) {
    return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

float portableAsin(float x) { return static_cast<float>(std::asin(static_cast<double>(x))); }

Vec3 toEuler(const Quat& q) {
    // Columns of R = Ry * Rx * Rz in our left-handed convention, read off the rotated basis vectors.
    Vec3 f = q * axis::forward;
    Vec3 u = q * axis::up;
    Vec3 r = q * axis::right;
    // Pitch: forward's downward component. Positive pitch about +x tilts +z toward -y.
    float sx = glm::clamp(-f.y, -1.0f, 1.0f);
    float pitch = portableAsin(sx);
    float yaw, roll;
    if (std::abs(sx) < 0.99999f) {
        yaw = portableAtan2(f.x, f.z);
        roll = portableAtan2(r.y, u.y);
    } else {
        // Gimbal lock: fold roll into yaw.
        roll = 0.0f;
        yaw = portableAtan2(-r.z, r.x);
    }
    return {wrapDegrees(glm::degrees(pitch)), wrapDegrees(glm::degrees(yaw)), wrapDegrees(glm::degrees(roll))};
}

}  // namespace platform
