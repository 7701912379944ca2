/*
 * Checks a camera boom that casts a sphere from a pivot towards the camera and eases the camera's
 * local y to a point just before the hit, or back to its starting distance when nothing is hit.
 * Each test builds a BoomWorld, places slabs above the pivot and steps frames. The component's
 * public fields expose the stages in turn: hit, distance, targetPosition, then the eased position.
 */
#include "camera/objectcollision.h"

#include <gtest/gtest.h>

#include <vector>

#include "camera_world.h"
#include "platform/render/debug_draw.h"

using namespace platform;

namespace {

// A pivot at the origin with the camera 3 units above it in its local y; walls are slabs across y.
struct BoomWorld : CameraWorld {
    SceneObject& pivot = object("Pivot");
    SceneObject& cam = object("Camera", {0, 0, 0}, &pivot);
    objectcollision& oc = pivot.addComponent<objectcollision>();

    // lerpTime is left at its default, which halves the remaining gap each frame; the expected
    // heights below rest on that.
    BoomWorld() {
        cam.setLocalPosition({0, 3, 0});
        oc.obj = &cam;
        oc.movetowards = &pivot;
        oc.CollisionRadius = 0.05f;
        oc.CollisionOffset = 0.2f;
        oc.collisionLayer = LayerMask::of({0});
    }
    // A slab whose lower face lies `distance` above the pivot.
    SceneObject& wallAt(float distance, int layer = 0) {
        // The slab is 1 thick: distance 2 puts its centre at y = 2.5 and its lower face at 2.
        return box("Wall", {0, distance + 0.5f, 0}, {10, 1, 10}, layer);
    }
    float y() const { return cam.localPosition().y; }
};

}  // namespace

TEST(objectcollision, EasesInFrontOfAWallByHalvingTheGap) {
    BoomWorld w;
    w.wallAt(2);
    std::vector<float> ys{w.y()};
    for (int i = 0; i < 3; ++i) {
        w.step();
        ys.push_back(w.y());
    }
    EXPECT_FLOAT_EQ(w.oc.defaultPosition, 3.0f);
    // This is the distance to the wall's face, not the 1.95 at which the centre of the 0.05 sphere
    // stops.
    EXPECT_NEAR(w.oc.distance, 2.0f, 1e-4f);
    EXPECT_NEAR(w.oc.targetPosition, 1.8f, 1e-4f);
    // The target is 2 - 0.2 = 1.8, and each frame goes halfway: (3 + 1.8) / 2 = 2.4, then 2.1,
    // then 1.95.
    const float expected[] = {3, 2.4f, 2.1f, 1.95f};
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(ys[i], expected[i], 1e-4f) << "frame " << i;
    EXPECT_NEAR(w.oc.cameraVectorPosition.y, 1.95f, 1e-4f);
    EXPECT_EQ(w.oc.direction, Vec3(0, 1, 0));
}

// The share is taken per frame, not per second, so two frames give 2.1 at either rate, though four
// times as much time passes at 30 frames per second as at 120.
TEST(objectcollision, EasingIgnoresTheFrameRate) {
    for (double frame : {1.0 / 120, 1.0 / 30}) {
        BoomWorld w;
        w.engine.setFrameDuration(frame);
        w.wallAt(2);
        w.step(2);
        EXPECT_NEAR(w.y(), 2.1f, 1e-4f) << frame;
    }
}

TEST(objectcollision, EasesBackOutOnceTheWallIsGone) {
    BoomWorld w;
    SceneObject& wall = w.wallAt(2);
    w.step(3);
    ASSERT_NEAR(w.y(), 1.95f, 1e-4f);
    wall.setActive(false);
    w.step();
    EXPECT_FALSE(w.oc.hit.hasCollider());
    EXPECT_FLOAT_EQ(w.oc.targetPosition, 3.0f);
    // Halfway from 1.95 back to 3 is 2.475; the next frame gives 2.7375.
    EXPECT_NEAR(w.y(), 2.475f, 1e-4f);
    w.step();
    EXPECT_NEAR(w.y(), 2.7375f, 1e-4f);
}

// The cast reaches only as far as the default distance of 3, so a face at 3.5 is out of range.
TEST(objectcollision, WallBeyondTheDefaultDistanceOrOnAnotherLayerIsIgnored) {
    struct Case {
        float wall;
        int layer;
    } cases[] = {{3.5f, 0}, {2, 5}};
    for (const Case& c : cases) {
        BoomWorld w;
        w.wallAt(c.wall, c.layer);
        w.step(3);
        EXPECT_FLOAT_EQ(w.y(), 3.0f) << c.wall << " on layer " << c.layer;
    }
}

TEST(objectcollision, LerpTimeIsClamped) {
    struct Case {
        float lerpTime, expected;
    } cases[] = {{0.5f, 2.4f}, {1, 1.8f}, {2, 1.8f}, {0, 3}, {-1, 3}};
    for (const Case& c : cases) {
        BoomWorld w;
        w.oc.lerpTime = c.lerpTime;
        w.wallAt(2);
        w.step();
        EXPECT_NEAR(w.y(), c.expected, 1e-4f) << "lerpTime " << c.lerpTime;
    }
}

TEST(objectcollision, HitNearerThanTheOffsetCrossesThePivot) {
    BoomWorld w;
    w.oc.lerpTime = 1;
    w.wallAt(0.1f);
    w.step();
    // The offset is subtracted without a floor at zero: 0.1 - 0.2 = -0.1.
    EXPECT_NEAR(w.oc.targetPosition, -0.1f, 1e-4f);
    EXPECT_NEAR(w.y(), -0.1f, 1e-4f);
    EXPECT_LT(w.cam.position().y, w.pivot.position().y);
}

TEST(objectcollision, WritesTheSceneSetXAndZ) {
    BoomWorld w;
    // The y given here is replaced by the eased height, while x and z pass through to the camera
    // unchanged.
    w.oc.cameraVectorPosition = {0.25f, 0, -0.5f};
    w.step();
    EXPECT_EQ(w.cam.localPosition(), Vec3(0.25f, 3, -0.5f));
}

TEST(objectcollision, DrawsTheLastCastForInspection) {
    BoomWorld w;
    w.engine.system<DebugDraw>().gizmos = true;
    w.wallAt(2);
    w.step();
    const DebugDraw& draw = w.engine.system<DebugDraw>();
    ASSERT_EQ(draw.spheres().size(), 1u);
    ASSERT_EQ(draw.lines().size(), 1u);
    // The sphere's centre where the cast stopped: it touches the wall at 2.
    EXPECT_NEAR(draw.spheres()[0].center.y, 2.0f - 0.05f, 1e-4f);
    EXPECT_EQ(draw.spheres()[0].radius, 0.05f);
    EXPECT_EQ(draw.spheres()[0].color, colors::red);
    EXPECT_FALSE(draw.spheres()[0].solid);
    EXPECT_EQ(draw.lines()[0].from, Vec3(0.0f));
    EXPECT_EQ(draw.lines()[0].to, draw.spheres()[0].center);
    EXPECT_EQ(draw.lines()[0].color, colors::blue);
}

TEST(objectcollision, MissingReferenceLeavesTheCameraAndSaysSo) {
    BoomWorld w;
    w.oc.movetowards.reset();
    w.step(2);
    EXPECT_EQ(w.y(), 3.0f);
    EXPECT_EQ(
        w.engine.log().count("objectcollision on Pivot: movetowards is not set; the step that needs it is skipped"), 1);
}

TEST(objectcollision, TriggersObstructAsThePhysicsSettingsSay) {
    for (bool hitTriggers : {true, false}) {
        BoomWorld w;
        w.engine.system<Physics>().queriesHitTriggers = hitTriggers;
        // The zone's lower face is at 2, as with wallAt(2), so a hit gives the same first step to
        // 2.4. Unlike SimpleCameraCollider, this component follows the physics setting.
        w.box("Zone", {0, 2.5f, 0}, {10, 1, 10}, 0, true);
        w.step();
        EXPECT_NEAR(w.y(), hitTriggers ? 2.4f : 3.0f, 1e-4f) << "queriesHitTriggers " << hitTriggers;
    }
}
