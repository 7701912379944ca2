#include "camera/CameraFollow.h"

#include <algorithm>

#include "camera/SmoothDamp.h"

using namespace platform;

void CameraFollow::update() {
    const float dt = static_cast<float>(engine().time().deltaTime);

    if (refs_.check(TouchField, *this, "TouchField", 0)) {
        const Vec2 drag = TouchField->TouchDist;
        YAxis += drag.x * RotationSensitivity;
        // Dragging up lowers the pitch value (looks up).
        XAxis = camera::clampMinLast(XAxis - drag.y * RotationSensitivity, RotateMin, RotateMax);
    }

    const float t = std::clamp(dt * 20.0f, 0.0f, 1.0f);
    const float lean = XAxis / 400.0f;
    posadd.z += (lean - posadd.z) * t;
    posadd.y += (lean - posadd.y) * t;

    TargetRotation = camera::SmoothDamp(TargetRotation, Vec3(XAxis, YAxis, 0.0f), currentVel, SmoothTime,
                                        camera::kUnlimitedSpeed, dt);
    object().setEulerAngles(TargetRotation);

    // The player faces the camera's smoothed yaw; its own pitch and roll stay.
    if (refs_.check(follow, *this, "follow", 1)) {
        const Vec3 own = follow->eulerAngles();
        follow->setEulerAngles(Vec3(own.x, TargetRotation.y, own.z));
    }
}

void CameraFollow::fixedUpdate() {
    if (!refs_.check(follow, *this, "follow", 1)) return;
    const Vec3 anchor = follow->position() + follow->forward() * posadd.z + follow->up() * posadd.y;
    // Inside a physics step the delta is the fixed step.
    const float t = std::clamp(lerpspeed * static_cast<float>(engine().time().deltaTime), 0.0f, 1.0f);
    const Vec3 position = object().position();
    object().setPosition(position + (anchor - position) * t);
}
