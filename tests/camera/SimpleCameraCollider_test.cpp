/*
 * Checks a collider that pulls a virtual camera in front of obstacles and eases it back out
 * afterwards. Each test builds a VcamWorld, lets the camera settle, then adds or switches off a
 * wall and steps frames. The results are read from the camera's distance to the target and from
 * the per-camera VcamExtraState, which carries the last distance, the return rate and the last hit
 * time from frame to frame. Walls go in after the settling frames where a test needs to see the
 * snap happen in a single frame.
 */
#include "camera/SimpleCameraCollider.h"

#include <gtest/gtest.h>

#include "camera_world.h"
#include "platform/render/camera_rig.h"

using namespace platform;

namespace {

// A virtual camera 4 units behind its target at the origin (along -z), frame 1/60 s.
struct VcamWorld : CameraWorld {
    SceneObject& target = object("Player");
    SceneObject& vcamObject = object("Vcam");
    VirtualCamera& vcam = vcamObject.addComponent<VirtualCamera>();
    SimpleCameraCollider& collider = vcamObject.addComponent<SimpleCameraCollider>();

    // A distance of 0 puts the camera exactly on its target.
    explicit VcamWorld(float distance = 4) {
        engine.setFrameDuration(1.0 / 60);
        vcam.follow = &target;
        vcam.offset = {0, 0, -distance};
    }
    // Returns the live state, so a test has to copy a value before stepping if it wants to compare
    // it later.
    VcamExtraState& extra() { return collider.extraState<VcamExtraState>(vcam); }
    // Measured from the world origin, which equals the distance to the target only while the
    // target stays there.
    float cameraDistance() const { return glm::length(vcamObject.position()); }
    // A slab across the view whose near face lies `distance` behind the target.
    SceneObject& wallAt(float distance, int layer = 0, bool trigger = false) {
        // The slab is 1 thick, so its centre sits half a unit farther: distance 1.5 gives a centre
        // at z = -2 and faces at -1.5 and -2.5.
        return box("Wall", {0, 0, -(distance + 0.5f)}, {4, 4, 1}, layer, trigger);
    }
};

}  // namespace

// The remembered distance starts at 5. Moving inwards is not eased, so a camera wanted at 4 gets
// there in its first frame.
TEST(SimpleCameraCollider, UnobstructedCameraNearerThanFiveIsPlacedAtOnce) {
    VcamWorld w;
    w.step();
    EXPECT_NEAR(w.cameraDistance(), 4.0f, 1e-5f);
    EXPECT_FLOAT_EQ(w.extra().previousAdjustment, 4.0f);
    EXPECT_EQ(w.extra().lastCollideTime, 0.0f);
}

TEST(SimpleCameraCollider, CameraFartherThanFiveStartsAtFiveAndEasesOut) {
    VcamWorld w(8);
    w.step();
    // First frame: from 5, 0.7 % of the 3-unit gap.
    EXPECT_NEAR(w.cameraDistance(), 5.0f + 3.0f * (5.0f / 12) / 60, 1e-4f);
    const float first = w.cameraDistance();
    w.step(600);
    EXPECT_GT(w.cameraDistance(), first);
    EXPECT_NEAR(w.cameraDistance(), 8.0f, 1e-3f);
}

TEST(SimpleCameraCollider, SnapsInFrontOfAnObstacleAndReportsItFor100ms) {
    VcamWorld w;
    w.step(10);
    SceneObject& wall = w.wallAt(1.5f);
    w.step();
    const float hitTime = static_cast<float>(w.engine.time().time);
    EXPECT_NEAR(w.cameraDistance(), 1.5f, 1e-4f);
    EXPECT_NEAR(w.vcamObject.position().z, -1.5f, 1e-4f);
    EXPECT_FLOAT_EQ(w.extra().lastCollideTime, hitTime);
    // A hit resets the return rate, so every way back out starts slowly again.
    EXPECT_EQ(w.extra().currentReturnRate, 0.0f);
    EXPECT_TRUE(w.collider.FoundCollision(w.vcam));

    wall.setActive(false);
    w.step(3);  // 0.05 s after the last obstructed frame
    EXPECT_TRUE(w.collider.FoundCollision(w.vcam));
    // Seven frames have now passed since the last hit: 7/60 = 0.117 s, against 3/60 = 0.05 s at
    // the check above.
    w.step(4);  // past 0.1 s
    EXPECT_FALSE(w.collider.FoundCollision(w.vcam));
    // Free frames leave the hit time alone; FoundCollision turns false through the clock moving
    // on, not through a reset.
    EXPECT_FLOAT_EQ(w.extra().lastCollideTime, hitTime);
}

TEST(SimpleCameraCollider, ReturnRateRampsUpAfterTheObstacleLeaves) {
    VcamWorld w;
    w.step();
    SceneObject& wall = w.wallAt(1.5f);
    w.step();
    wall.setActive(false);

    w.step();
    // Rate 5, dt 1/60: 5 * (5/60) = 0.4167; the camera closes rate * dt = 0.69 % of the 2.5-unit gap.
    EXPECT_NEAR(w.extra().currentReturnRate, 0.4167f, 1e-3f);
    const float firstMove = w.cameraDistance() - 1.5f;
    EXPECT_NEAR(firstMove / 2.5f, 0.4167f / 60, 1e-5f);
    EXPECT_NEAR(firstMove / 2.5f, 0.007f, 0.0005f);

    const float rate1 = w.extra().currentReturnRate;
    const float before = w.cameraDistance();
    w.step();
    EXPECT_GT(w.extra().currentReturnRate, rate1);
    // Compared as a share of the gap still left, since the gap shrinks each frame and the plain
    // distance moved would mix both effects.
    const float secondFraction = (w.cameraDistance() - before) / (4.0f - before);
    EXPECT_GT(secondFraction, firstMove / 2.5f);

    w.step(600);
    EXPECT_NEAR(w.extra().currentReturnRate, 5.0f, 1e-3f);
    EXPECT_NEAR(w.cameraDistance(), 4.0f, 1e-3f);
}

TEST(SimpleCameraCollider, EasesWithTheFrameDeltaNotTheRigsStepTime) {
    VcamWorld w;
    w.step();
    SceneObject& wall = w.wallAt(1.5f);
    w.step();
    wall.setActive(false);
    // No engine frame runs between switching the wall off and the manual update, so the physics
    // world is synchronised by hand first; otherwise the cast could still meet the wall.
    w.engine.system<Physics>().syncAll();
    // Called by hand with a huge step time: the frame delta (1/60) still sets the pace.
    w.engine.system<CameraRig>().updateCamera(w.vcam, 10.0f);
    EXPECT_NEAR(w.extra().currentReturnRate, 0.4167f, 1e-3f);
    // At the frame's pace the camera covers 0.69 % of 2.5 units and stands near 1.517. A step of
    // 10 s would have carried it far beyond 1.6.
    EXPECT_LT(w.cameraDistance(), 1.6f);
}

TEST(SimpleCameraCollider, WhatDoesNotObstruct) {
    struct Case {
        const char* what;
        float wall;
        int layer;
        bool trigger;
        LayerMask collideAgainst, transparent;
        bool obstructs;
    } cases[] = {
        {"wall in front", 1.5f, 0, false, LayerMask::of({0}), {}, true},
        {"wall behind the camera, within the cast", 4.3f, 0, false, LayerMask::of({0}), {}, false},
        {"layer not collided against", 1.5f, 3, false, LayerMask::of({0}), {}, false},
        {"layer collided against", 1.5f, 3, false, LayerMask::of({0, 3}), {}, true},
        {"transparent layer also collided against", 1.5f, 3, false, LayerMask::of({0, 3}), LayerMask::of({3}), false},
        {"transparent other layer", 1.5f, 0, false, LayerMask::of({0}), LayerMask::of({3}), true},
        {"trigger", 1.5f, 0, true, LayerMask::of({0}), {}, false},
    };
    for (const Case& c : cases) {
        VcamWorld w;
        w.collider.m_CollideAgainst = c.collideAgainst;
        w.collider.m_TransparentLayers = c.transparent;
        // Queries report triggers here, so the trigger row shows that the collider discards them
        // itself and does not depend on the physics setting.
        w.engine.system<Physics>().queriesHitTriggers = true;
        w.step(10);
        w.wallAt(c.wall, c.layer, c.trigger);
        w.step();
        EXPECT_NEAR(w.cameraDistance(), c.obstructs ? 1.5f : 4.0f, 1e-4f) << c.what;
        // The hit time stays 0 until a first hit, and the wall appears after ten frames, so any
        // positive value means this wall was hit.
        EXPECT_EQ(w.extra().lastCollideTime > 0, c.obstructs) << c.what;
    }
}

// At zero distance there is no direction to cast along; the update leaves early and the remembered
// distance keeps its starting value of 5.
TEST(SimpleCameraCollider, CameraOnItsLookAtPointIsLeftAlone) {
    VcamWorld w(0);
    w.step();
    EXPECT_EQ(w.vcamObject.position(), Vec3(0.0f));
    EXPECT_FLOAT_EQ(w.extra().previousAdjustment, 5.0f);
}

TEST(SimpleCameraCollider, EachCameraKeepsItsOwnState) {
    VcamWorld w;
    SceneObject& other = w.object("Vcam2");
    VirtualCamera& far = other.addComponent<VirtualCamera>();
    auto& otherCollider = other.addComponent<SimpleCameraCollider>();
    far.follow = &w.target;
    far.offset = {0, 0, 4};  // the other side: no wall there
    w.step();
    w.wallAt(1.5f);
    w.step();
    EXPECT_NEAR(w.cameraDistance(), 1.5f, 1e-4f);
    EXPECT_NEAR(glm::length(other.position()), 4.0f, 1e-4f);
    EXPECT_TRUE(w.collider.FoundCollision(w.vcam));
    EXPECT_EQ(otherCollider.extraState<VcamExtraState>(far).lastCollideTime, 0.0f);
    EXPECT_FLOAT_EQ(otherCollider.extraState<VcamExtraState>(far).previousAdjustment, 4.0f);
}
