#pragma once
// Math shared by the look cameras (CameraFollow, CameraLook, securitylocklook): the critically damped
// smoothing step and the pitch clamp. Kept in one place so the three cameras cannot drift apart.
#include <algorithm>
#include <limits>

#include "platform/core/math.h"

namespace camera {

inline constexpr float kUnlimitedSpeed = std::numeric_limits<float>::infinity();

// Moves `current` towards `target` like a critically damped spring with smoothing time `smoothTime`
// (about the time to get there), carrying the velocity in `velocity` from call to call. The three components
// are one vector: the speed limit and the overshoot test use its length and a dot product. A step that
// would pass the target lands on it and stops (velocity zero). dt 0 leaves the value where it is.
inline platform::Vec3 SmoothDamp(platform::Vec3 current, platform::Vec3 target, platform::Vec3& velocity,
                                 float smoothTime, float maxSpeed, float dt) {
    using platform::Vec3;
    // A zero (or NaN) smoothing time would divide by zero; 0.0001 s follows the target almost at once.
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * dt;
    // Polynomial fit of exp(-x), good over the range the frame steps use.
    const float k = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);

    Vec3 change = current - target;
    const float maxChange = maxSpeed * smoothTime;
    const float len = glm::length(change);
    if (len > maxChange && len > 0.0f) change *= maxChange / len;
    const Vec3 reachable = current - change;

    const Vec3 temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * k;
    Vec3 out = reachable + (change + temp) * k;

    if (glm::dot(target - current, out - target) > 0.0f) {
        out = target;
        velocity = Vec3(0.0f);
    }
    return out;
}

// Clamp whose minimum is applied last, so inverted limits (min > max) pin every value at min.
inline float clampMinLast(float value, float min, float max) { return std::max(min, std::min(value, max)); }

}  // namespace camera
