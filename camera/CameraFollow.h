#pragma once
// The third-person camera. Per frame it turns by the look drag (yaw without limit, pitch within limits),
// smooths the rotation and turns the followed player to the smoothed yaw; per physics step it eases its
// position towards an anchor on the player that slides forward and up as the view tilts.
#include "camera/FixedTouchField.h"
#include "camera/RequiredRefs.h"
#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"

class CameraFollow : public platform::Component {
    PLATFORM_COMPONENT(CameraFollow)
public:
    platform::Ref<platform::SceneObject> follow;  // the player
    platform::Ref<FixedTouchField> TouchField;
    float YAxis = 0;                // accumulated yaw, degrees, never wrapped
    float XAxis = 0;                // accumulated pitch, degrees, within RotateMin..RotateMax
    float RotationSensitivity = 0;  // degrees per pixel of drag
    float RotateMin = 0;
    float RotateMax = 0;
    float SmoothTime = 0.05f;             // seconds
    platform::Vec3 TargetRotation{0.0f};  // smoothed Euler angles actually applied
    platform::Vec3 currentVel{0.0f};
    float lerpspeed = 0;          // position follow rate, per second
    platform::Vec3 posadd{0.0f};  // pitch-dependent anchor offset; only y and z are used

    template <class V>
    void fields(V& v) {
        v("follow", follow);
        v("TouchField", TouchField);
        v("YAxis", YAxis);
        v("XAxis", XAxis);
        v("RotationSensitivity", RotationSensitivity);
        v("RotateMin", RotateMin);
        v("RotateMax", RotateMax);
        v("SmoothTime", SmoothTime);
        v("TargetRotation", TargetRotation);
        v("currentVel", currentVel);
        v("lerpspeed", lerpspeed);
        v("posadd", posadd);
    }

    void update() override;
    void fixedUpdate() override;

private:
    camera::RequiredRefs refs_;
};
