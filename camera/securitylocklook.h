#pragma once
// The security camera's view, turned by the look drag within separate yaw and pitch limits. It follows
// the player's CameraFollow at a quarter of its sensitivity and smoothing time. As with CameraLook, the
// per-frame drag is applied once per physics step.
//
// The limits are absolute angles. YAxis and XAxis start at 0, and the first physics step clamps them into
// their ranges.
#include "camera/CameraFollow.h"
#include "camera/FixedTouchField.h"
#include "camera/RequiredRefs.h"
#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"

class securitylocklook : public platform::Component {
    PLATFORM_COMPONENT(securitylocklook)
public:
    platform::Ref<FixedTouchField> TouchField;
    float YAxis = 0;                // yaw, within RotateMinY..RotateMaxY
    float XAxis = 0;                // pitch, within RotateMinX..RotateMaxX
    float RotationSensitivity = 0;  // a quarter of the player camera's, every frame
    float RotateMinX = 0;
    float RotateMaxX = 0;
    float RotateMinY = 0;
    float RotateMaxY = 0;
    float SmoothTime = 0.05f;  // a quarter of the player camera's, every frame
    platform::Vec3 TargetRotation{0.0f};
    platform::Vec3 currentVel{0.0f};
    platform::Ref<CameraFollow> playerscamerafollow;

    template <class V>
    void fields(V& v) {
        v("TouchField", TouchField);
        v("YAxis", YAxis);
        v("XAxis", XAxis);
        v("RotationSensitivity", RotationSensitivity);
        v("RotateMinX", RotateMinX);
        v("RotateMaxX", RotateMaxX);
        v("RotateMinY", RotateMinY);
        v("RotateMaxY", RotateMaxY);
        v("SmoothTime", SmoothTime);
        v("TargetRotation", TargetRotation);
        v("currentVel", currentVel);
        v("playerscamerafollow", playerscamerafollow);
    }

    void update() override;
    void fixedUpdate() override;

private:
    camera::RequiredRefs refs_;
};
