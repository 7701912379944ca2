#pragma once
// Vector math for the whole project: glm types under our own names, plus the engine's conventions where
// glm's differ (left-handed axes, Euler order R = Ry * Rx * Rz in degrees, read-back in [0, 360), and the
// normalise threshold).
#define GLM_FORCE_DEPTH_ZERO_TO_ONE
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace platform {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat3 = glm::mat3;
using Mat4 = glm::mat4;

struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    friend bool operator==(const Color&, const Color&) = default;
};

namespace axis {
inline constexpr Vec3 right{1, 0, 0};
inline constexpr Vec3 up{0, 1, 0};
inline constexpr Vec3 forward{0, 0, 1};
}  // namespace axis

// Below this length a vector normalises to zero.
inline constexpr float kNormalizeEpsilon = 1e-5f;

inline Vec3 normalizedOrZero(Vec3 v) {
    float len = glm::length(v);
    return len > kNormalizeEpsilon ? v / len : Vec3(0.0f);
}

// Rotation by `degrees` about a unit axis: a positive angle about +y turns +z toward +x, about +x turns +z
// toward -y (positive pitch looks down).
inline Quat angleAxis(float degrees, Vec3 unitAxis) { return glm::angleAxis(glm::radians(degrees), unitAxis); }

// Roll about z first, then pitch about x, then yaw about y.
inline Quat fromEuler(Vec3 degrees) {
    return angleAxis(degrees.y, axis::up) * angleAxis(degrees.x, axis::right) * angleAxis(degrees.z, axis::forward);
}

// Euler angles of a rotation, each in [0, 360).
Vec3 toEuler(const Quat& q);

// Arc tangent and arc sine that give the same float on every processor. The C library's float versions are
// not correctly rounded, and its x86-64 and arm64 builds disagree in the last bit for some inputs (about one
// in a thousand for atan2f, one in a hundred for asinf); its double versions rounded to float agree.
float portableAtan2(float y, float x);
float portableAsin(float x);

// Wraps an angle into [0, 360).
float wrapDegrees(float degrees);

inline Vec3 rotate(const Quat& q, Vec3 v) { return q * v; }

}  // namespace platform
