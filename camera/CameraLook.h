#pragma once
// A camera turned by the look drag, with its sensitivity and smoothing taken from the player's CameraFollow
// each frame. The drag is applied once per physics step: FixedTouchField measures per frame, so a frame
// with two steps applies its drag twice and a frame without a step not at all.
#include "camera/CameraFollow.h"
#include "camera/FixedTouchField.h"
#include "camera/RequiredRefs.h"
#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"

class CameraLook : public platform::Component {
    PLATFORM_COMPONENT(CameraLook)
public:
    platform::Ref<FixedTouchField> TouchField;
    float YAxis = 0;                // accumulated yaw, never wrapped
    float XAxis = 0;                // accumulated pitch within RotateMinX..RotateMaxX
    float RotationSensitivity = 0;  // copied from playerscamerafollow every frame
    float RotateMinX = 0;
    float RotateMaxX = 0;
    float SmoothTime = 0.05f;  // copied from playerscamerafollow every frame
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
