// Per-frame and per-step camera work allocates nothing once running.
#include <gtest/gtest.h>

#include "alloc_count/alloc_count.h"
#include "camera/CameraFollow.h"
#include "camera/CameraLook.h"
#include "camera/Follow.h"
#include "camera/SimpleCameraCollider.h"
#include "camera/objectcollision.h"
#include "camera/securitylocklook.h"
#include "camera_world.h"
#include "platform/render/camera_rig.h"

using namespace platform;

// Puts the camera components into one scene and counts allocations over 60 frames in which drags,
// casts and hits all happen. A component added to the camera code belongs in this setup too, with
// something for it to react to.
TEST(CameraHotPaths, FramesWithDragsCastsAndCollisionsAllocateNothing) {
    CameraWorld w;
    w.engine.setFrameDuration(1.0 / 60);  // frames with and without physics steps
    SceneObject& player = w.object("Player");
    SceneObject& rig = w.object("Rig", {0, 2, -5});
    auto& follow = rig.addComponent<CameraFollow>();
    follow.follow = &player;
    follow.TouchField = &w.field;
    follow.RotationSensitivity = 0.2f;
    follow.RotateMin = -30;
    follow.RotateMax = 60;
    follow.lerpspeed = 5;
    auto& look = w.object("Head").addComponent<CameraLook>();
    look.TouchField = &w.field;
    look.playerscamerafollow = &follow;
    auto& cctv = w.object("Cctv").addComponent<securitylocklook>();
    cctv.TouchField = &w.field;
    cctv.playerscamerafollow = &follow;
    cctv.RotateMinY = -45;
    cctv.RotateMaxY = 45;
    auto& tag = w.object("Tag").addComponent<Follow>();
    tag.follow = &player;

    SceneObject& pivot = w.object("Pivot");
    SceneObject& cam = w.object("Camera", {0, 0, 0}, &pivot);
    cam.setLocalPosition({0, 3, 0});
    auto& oc = pivot.addComponent<objectcollision>();
    oc.obj = &cam;
    oc.movetowards = &pivot;
    oc.CollisionRadius = 0.1f;
    oc.CollisionOffset = 0.2f;
    oc.collisionLayer = LayerMask::of({0});
    // The lower face is at y = 2, below the camera's rest height of 3, so the boom's cast hits it
    // and pulls the camera towards 2 - 0.2 = 1.8.
    w.box("Ceiling", {0, 2.5f, 0}, {10, 1, 10});

    SceneObject& vcamObject = w.object("Vcam");
    auto& vcam = vcamObject.addComponent<VirtualCamera>();
    vcamObject.addComponent<SimpleCameraCollider>();
    vcam.follow = &player;
    vcam.offset = {0, 0, -4};
    for (int i = 0; i < 6; ++i) w.box("Crate", {0, 0, -1.5f - i * 0.5f}, {1, 1, 0.2f});  // more hits than the buffer

    w.touch(TouchPhase::Began, {600, 300});
    // Start-up work and the first growth of reused buffers may allocate, so these frames run
    // before counting starts.
    for (int i = 1; i <= 10; ++i) w.touch(TouchPhase::Moved, {600.0f + i, 300});  // warm up

    // Describing the next frame's touch is counted too: it reuses the input's lists.
    const auto allocations = alloc_count::allocationsDuring([&] {
        for (int i = 11; i <= 70; ++i) {
            // Passing false only queues the touch; the frame is stepped on the next line.
            w.touch(TouchPhase::Moved, {600.0f + i, 300.0f - i}, false);
            w.engine.step();
        }
    });
    EXPECT_EQ(allocations, 0u);
    // These checks keep the zero from being an empty success: the drag turned the follow camera,
    // the ceiling pulled the boom in, and the first crate, with its near face at 1.4, held the
    // virtual camera.
    EXPECT_GT(follow.YAxis, 0.0f);
    EXPECT_LT(cam.localPosition().y, 3.0f);
    EXPECT_LT(glm::length(vcamObject.position()), 1.6f);
}
