/*
 * Takes its tuning from the player's camera per frame, then in each physics step adds the drag to
 * yaw and pitch and eases the object's rotation towards them.
 */
#include "camera/CameraLook.h"

#include "camera/SmoothDamp.h"

using namespace platform;

void CameraLook::update() {
    // With the reference missing, the values already held stay in force and fixedUpdate() goes on
    // using them.
    if (!refs_.check(playerscamerafollow, *this, "playerscamerafollow", 0)) return;
    RotationSensitivity = playerscamerafollow->RotationSensitivity;
    SmoothTime = playerscamerafollow->SmoothTime;
}

void CameraLook::fixedUpdate() {
    if (refs_.check(TouchField, *this, "TouchField", 1)) {
        const Vec2 drag = TouchField->TouchDist;
        YAxis += drag.x * RotationSensitivity;
        XAxis = camera::clampMinLast(XAxis - drag.y * RotationSensitivity, RotateMinX, RotateMaxX);
    }
    TargetRotation = camera::SmoothDamp(TargetRotation, Vec3(XAxis, YAxis, 0.0f), currentVel, SmoothTime,
                                        camera::kUnlimitedSpeed, static_cast<float>(engine().time().deltaTime));
    object().setEulerAngles(TargetRotation);
}
