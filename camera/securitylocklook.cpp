/*
 * Scales down the player camera's tuning per frame, then in each physics step turns drag into
 * limited yaw and pitch and eases the object's rotation towards them.
 */
#include "camera/securitylocklook.h"

#include "camera/SmoothDamp.h"

using namespace platform;

void securitylocklook::update() {
    if (!refs_.check(playerscamerafollow, *this, "playerscamerafollow", 0)) return;
    RotationSensitivity = playerscamerafollow->RotationSensitivity * 0.25f;
    SmoothTime = playerscamerafollow->SmoothTime * 0.25f;
}

void securitylocklook::fixedUpdate() {
    if (refs_.check(TouchField, *this, "TouchField", 1)) {
        const Vec2 drag = TouchField->TouchDist;
        YAxis += drag.x * RotationSensitivity;
        XAxis -= drag.y * RotationSensitivity;
    }
    // Clamping outside the drag branch holds the limits even without a touch field: a yaw of 0
    // with limits 30 to 60 becomes 30.
    YAxis = camera::clampMinLast(YAxis, RotateMinY, RotateMaxY);
    XAxis = camera::clampMinLast(XAxis, RotateMinX, RotateMaxX);
    TargetRotation = camera::SmoothDamp(TargetRotation, Vec3(XAxis, YAxis, 0.0f), currentVel, SmoothTime,
                                        camera::kUnlimitedSpeed, static_cast<float>(engine().time().deltaTime));
    object().setEulerAngles(TargetRotation);
}
