/*
 * Drives a securitylocklook camera with scripted touches and checks the angles it reaches. The
 * touch field supplies the drag, the player's CameraFollow supplies sensitivity and smoothing, and
 * physics steps turn both into the clamped axes and then the smoothed TargetRotation.
 */
#include "camera/securitylocklook.h"

#include <gtest/gtest.h>

#include "camera_world.h"

using namespace platform;

namespace {

// Members are initialised in the order they are declared, after the CameraWorld base, so each
// object must stand above the component that is added to it.
struct SecurityWorld : CameraWorld {
    SceneObject& player = object("PlayerCamera");
    CameraFollow& follow = player.addComponent<CameraFollow>();
    SceneObject& cctv = object("SecurityCamera");
    securitylocklook& look = cctv.addComponent<securitylocklook>();

    SecurityWorld() {
        follow.RotationSensitivity = 0.2f;
        follow.SmoothTime = 0.05f;
        look.TouchField = &field;
        look.playerscamerafollow = &follow;
        look.RotateMinX = -20;
        look.RotateMaxX = 30;
        look.RotateMinY = -45;
        look.RotateMaxY = 45;
    }
};

}  // namespace

TEST(securitylocklook, FollowsThePlayerCameraAtAQuarter) {
    SecurityWorld w;
    w.step();
    // One step takes over a quarter of the player's values: 0.2 / 4 = 0.05 and 0.05 / 4 = 0.0125.
    EXPECT_FLOAT_EQ(w.look.RotationSensitivity, 0.05f);
    EXPECT_FLOAT_EQ(w.look.SmoothTime, 0.0125f);

    w.pressAndDrag({600, 300}, {100, -40});
    w.step();  // the step of this frame applies the drag
    // 100 px at 0.05 gives 5 degrees of yaw. The vertical drag counts with its sign turned: -40 px
    // gives +2.
    EXPECT_FLOAT_EQ(w.look.YAxis, 5.0f);
    EXPECT_FLOAT_EQ(w.look.XAxis, 2.0f);
}

TEST(securitylocklook, LongDragStopsAtTheYawLimitWithoutOvershoot) {
    SecurityWorld w;
    w.touch(TouchPhase::Began, {0, 300});
    // The axis is clamped, but the smoothed angle could still swing past it, so its peak is
    // tracked separately.
    float highest = 0;
    for (int i = 1; i <= 40; ++i) {
        w.touch(TouchPhase::Moved, {i * 30.0f, 300});  // 1200 px in all: 60 degrees asked for
        EXPECT_LE(w.look.YAxis, 45.0f);
        highest = std::max(highest, w.look.TargetRotation.y);
    }
    // The extra steps let the smoothing finish, so that the angle comes to rest on the limit.
    w.step(50);
    highest = std::max(highest, w.look.TargetRotation.y);
    EXPECT_FLOAT_EQ(w.look.YAxis, 45.0f);
    EXPECT_LE(highest, 45.0f);
    EXPECT_NEAR(w.look.TargetRotation.y, 45.0f, 1e-4f);
    EXPECT_NEAR(w.cctv.eulerAngles().y, 45.0f, 1e-3f);
}

TEST(securitylocklook, FirstStepClampsIntoAbsoluteLimits) {
    SecurityWorld w;
    w.look.RotateMinY = 100;
    w.look.RotateMaxY = 170;
    w.look.RotateMinX = 10;
    w.step(2);  // start, then one physics step with no drag
    // Both ranges leave out the starting angle 0, so each axis moves to its lower limit even
    // without a drag.
    EXPECT_FLOAT_EQ(w.look.YAxis, 100.0f);
    EXPECT_FLOAT_EQ(w.look.XAxis, 10.0f);
}

TEST(securitylocklook, AppliesTheFramesDragOncePerPhysicsStep) {
    // The expected counts follow from a physics step of 0.02 s: a frame of 0.04 s holds two steps,
    // one of 0.01 s none. The yaw therefore grows by 4, 2 or 0 degrees.
    struct Case {
        double nextFrame;
        int steps;
    } cases[] = {{0.04, 2}, {0.02, 1}, {0.01, 0}};
    for (const Case& c : cases) {
        SecurityWorld w;
        w.pressAndDrag({600, 300}, {40, 0});  // 2 degrees at 0.05 per pixel
        // Read after the drag was made, so that only the steps of the next frame are measured.
        const float before = w.look.YAxis;
        w.frame(c.nextFrame);
        EXPECT_FLOAT_EQ(w.look.YAxis - before, 2.0f * c.steps) << c.steps << " steps";
    }
}

TEST(securitylocklook, UnpressedFieldOnlySettles) {
    SecurityWorld w;
    w.look.YAxis = 30;
    w.step(3);
    // Three steps have moved the smoothed angle off zero, while the axis itself must stay at the
    // 30 set by hand.
    const float settling = w.look.TargetRotation.y;
    EXPECT_GT(settling, 0.0f);
    w.step(30);
    EXPECT_FLOAT_EQ(w.look.YAxis, 30.0f);
    EXPECT_NEAR(w.look.TargetRotation.y, 30.0f, 1e-4f);
}
