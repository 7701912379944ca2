/*
 * Checks how a CameraLook turns finger drags into yaw and pitch. A drag passes through the shared
 * FixedTouchField, which measures it in one frame; the look consumes it in the physics steps of
 * the next. A test must therefore run one more frame after pressAndDrag before it reads the axes.
 */
#include "camera/CameraLook.h"

#include <gtest/gtest.h>

#include "camera_world.h"

using namespace platform;

namespace {

struct LookWorld : CameraWorld {
    SceneObject& player = object("PlayerCamera");
    CameraFollow& follow = player.addComponent<CameraFollow>();
    SceneObject& head = object("Head");
    CameraLook& look = head.addComponent<CameraLook>();

    LookWorld() {
        // This CameraFollow has no follow target or TouchField of its own; it only supplies the
        // two settings the look copies.
        follow.RotationSensitivity = 0.2f;
        follow.SmoothTime = 0.05f;
        look.TouchField = &field;
        look.playerscamerafollow = &follow;
        look.RotateMinX = -80;
        look.RotateMaxX = 80;
    }
};

}  // namespace

TEST(CameraLook, TakesSensitivityAndSmoothingFromThePlayerCameraEveryFrame) {
    LookWorld w;
    w.step();
    EXPECT_FLOAT_EQ(w.look.RotationSensitivity, 0.2f);
    EXPECT_FLOAT_EQ(w.look.SmoothTime, 0.05f);
    w.follow.RotationSensitivity = 0.5f;
    w.follow.SmoothTime = 0.1f;
    w.step();
    EXPECT_FLOAT_EQ(w.look.RotationSensitivity, 0.5f);
    EXPECT_FLOAT_EQ(w.look.SmoothTime, 0.1f);
}

// The touch field measures in the frame; the look applies the measurement in the physics steps of the
// next frame, once per step.
TEST(CameraLook, AppliesTheFramesDragOncePerPhysicsStep) {
    struct Case {
        double nextFrame;  // seconds; the fixed step is 0.02
        int steps;
    } cases[] = {{0.04, 2}, {0.02, 1}, {0.01, 0}};
    for (const Case& c : cases) {
        LookWorld w;
        w.pressAndDrag({600, 300}, {10, -5});  // measured: (10, -5)
        ASSERT_EQ(w.look.YAxis, 0.0f);
        // At 0.04 s two steps each add 10 * 0.2 = 2, giving a yaw of 4. At 0.01 s no step runs,
        // and this frame's own zero measurement replaces the drag before a step can use it.
        w.frame(c.nextFrame);
        EXPECT_FLOAT_EQ(w.look.YAxis, 2.0f * c.steps) << c.steps << " steps";
        EXPECT_FLOAT_EQ(w.look.XAxis, 1.0f * c.steps) << c.steps << " steps";
        // That frame measured no movement: later steps add nothing.
        w.frame(0.02);
        EXPECT_FLOAT_EQ(w.look.YAxis, 2.0f * c.steps) << c.steps << " steps";
    }
}

TEST(CameraLook, PitchHeldAtItsLimitAndRotationSmoothedPerStep) {
    LookWorld w;
    w.look.RotateMaxX = 5;
    w.pressAndDrag({600, 300}, {0, -100});  // would be +20
    // The drag was only measured so far; this frame's physics step applies it and clamps 20 to 5.
    w.step();
    EXPECT_FLOAT_EQ(w.look.XAxis, 5.0f);
    EXPECT_GT(w.look.TargetRotation.x, 0.0f);
    EXPECT_LT(w.look.TargetRotation.x, 5.0f);
    EXPECT_TRUE(sameRotation(w.head.rotation(), fromEuler(w.look.TargetRotation)));
    w.step(50);
    EXPECT_NEAR(w.look.TargetRotation.x, 5.0f, 1e-4f);
}
