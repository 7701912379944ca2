#include "camera/CameraFollow.h"

#include <gtest/gtest.h>

#include "camera_world.h"

using namespace platform;

namespace {

struct FollowWorld : CameraWorld {
    SceneObject& player = object("Player", {0, 0, 0});
    SceneObject& rig = object("CameraRig", {0, 2, -5});
    CameraFollow& cam = rig.addComponent<CameraFollow>();

    FollowWorld() {
        cam.follow = &player;
        cam.TouchField = &field;
        cam.RotationSensitivity = 0.2f;
        cam.RotateMin = -30;
        cam.RotateMax = 60;
    }
};

}  // namespace

TEST(CameraFollow, DragTurnsYawAndPitchBySensitivity) {
    FollowWorld w;
    w.pressAndDrag({600, 300}, {10, -5});
    EXPECT_FLOAT_EQ(w.cam.YAxis, 2.0f);
    EXPECT_FLOAT_EQ(w.cam.XAxis, 1.0f);  // dragging down raises the pitch value
}

TEST(CameraFollow, HoldingStillDoesNotTurn) {
    FollowWorld w;
    w.touch(TouchPhase::Began, {600, 300});
    w.step(5);
    EXPECT_EQ(w.cam.YAxis, 0.0f);
    EXPECT_EQ(w.cam.XAxis, 0.0f);
    EXPECT_EQ(w.cam.TargetRotation, Vec3(0.0f));
}

TEST(CameraFollow, PitchClampAppliesTheMinimumLast) {
    struct Case {
        float start, dragY, min, max, expected;
    } cases[] = {
        {60, -50, -30, 60, 60},  // at RotateMax, dragging further down: stays
        {0, 500, -30, 60, -30},  // far up: RotateMin
        {0, -50, 20, 10, 20},    // inverted limits: above both, the minimum wins
        {0, 100, 20, 10, 20},    // inverted limits: below both
    };
    for (const Case& c : cases) {
        FollowWorld w;
        w.cam.XAxis = c.start;
        w.cam.RotateMin = c.min;
        w.cam.RotateMax = c.max;
        w.pressAndDrag({600, 300}, {0, c.dragY});
        EXPECT_FLOAT_EQ(w.cam.XAxis, c.expected) << "start " << c.start << " drag " << c.dragY;
    }
}

TEST(CameraFollow, YawIsNeverWrapped) {
    FollowWorld w;
    w.cam.RotationSensitivity = 1;
    w.touch(TouchPhase::Began, {0, 300});
    for (int i = 1; i <= 4; ++i) w.touch(TouchPhase::Moved, {i * 250.0f, 300});
    EXPECT_FLOAT_EQ(w.cam.YAxis, 1000.0f);
}

TEST(CameraFollow, RotationIsSmoothedAndWrittenToCameraAndPlayerYaw) {
    FollowWorld w;
    w.player.setEulerAngles({10, 30, 5});
    w.pressAndDrag({600, 300}, {200, -50});  // yaw 40, pitch 10
    const Vec3 r = w.cam.TargetRotation;
    EXPECT_GT(r.y, 0.0f);
    EXPECT_LT(r.y, 40.0f);  // smoothed, not there yet
    EXPECT_TRUE(sameRotation(w.rig.rotation(), fromEuler(r)));
    // The player takes the smoothed yaw; its pitch and roll stay.
    const Vec3 p = w.player.eulerAngles();
    EXPECT_NEAR(p.x, 10.0f, 1e-3f);
    EXPECT_NEAR(p.y, r.y, 1e-3f);
    EXPECT_NEAR(p.z, 5.0f, 1e-3f);

    w.step(60);
    EXPECT_NEAR(w.cam.TargetRotation.x, 10.0f, 1e-3f);
    EXPECT_NEAR(w.cam.TargetRotation.y, 40.0f, 1e-3f);
    EXPECT_NEAR(w.player.eulerAngles().y, 40.0f, 1e-3f);

    // Every frame: a yaw set by someone else is overwritten.
    w.player.setEulerAngles({10, 200, 5});
    w.step();
    EXPECT_NEAR(w.player.eulerAngles().y, 40.0f, 1e-3f);
}

TEST(CameraFollow, ZeroSmoothTimeFollowsAlmostAtOnce) {
    FollowWorld w;
    w.cam.SmoothTime = 0;
    w.pressAndDrag({600, 300}, {100, 0});
    EXPECT_NEAR(w.cam.TargetRotation.y, 20.0f, 1e-3f);
}

TEST(CameraFollow, AnchorLeansForwardAndUpWithPitch) {
    FollowWorld w;
    w.cam.XAxis = 40;  // XAxis / 400 = 0.1
    w.step();
    // dt 0.02: 40 % of the gap per frame.
    EXPECT_NEAR(w.cam.posadd.z, 0.04f, 1e-6f);
    EXPECT_NEAR(w.cam.posadd.y, 0.04f, 1e-6f);
    EXPECT_EQ(w.cam.posadd.x, 0.0f);
    w.step(100);
    EXPECT_NEAR(w.cam.posadd.z, 0.1f, 1e-5f);
    EXPECT_NEAR(w.cam.posadd.y, 0.1f, 1e-5f);
}

TEST(CameraFollow, PositionEasesTowardsTheAnchorPerPhysicsStep) {
    struct Case {
        float lerpspeed;
        float expectedZ;  // after one step from z = -5 towards the player at z = 0
    } cases[] = {{50, 0}, {1000, 0}, {25, -2.5f}, {0, -5}};
    for (const Case& c : cases) {
        FollowWorld w;
        w.cam.lerpspeed = c.lerpspeed;
        w.step();  // start: no physics step yet
        ASSERT_EQ(w.rig.position(), Vec3(0, 2, -5));
        w.step();
        EXPECT_NEAR(w.rig.position().z, c.expectedZ, 1e-5f) << "lerpspeed " << c.lerpspeed;
    }
}

TEST(CameraFollow, AnchorUsesThePlayersOwnAxes) {
    FollowWorld w;
    w.cam.lerpspeed = 50;  // snaps onto the anchor each step
    w.cam.posadd = {0, 0.1f, 0.1f};
    w.cam.XAxis = 40;  // keeps posadd where it is
    w.player.setPosition({3, 0, 0});
    w.step(2);
    // Player yaw 0 (the camera's smoothed yaw): forward is +z, up is +y.
    EXPECT_NEAR(w.rig.position().x, 3.0f, 1e-5f);
    EXPECT_NEAR(w.rig.position().y, 0.1f, 1e-5f);
    EXPECT_NEAR(w.rig.position().z, 0.1f, 1e-5f);
}

TEST(CameraFollow, MissingReferencesAreReportedOnce) {
    FollowWorld w;
    w.cam.follow.reset();
    w.cam.TouchField.reset();
    w.step(3);
    EXPECT_EQ(w.engine.log().count("CameraFollow on CameraRig: follow is not set; the step that needs it is skipped"),
              1);
    EXPECT_EQ(
        w.engine.log().count("CameraFollow on CameraRig: TouchField is not set; the step that needs it is skipped"), 1);
}
