/*
 * Checks the camera's projection between world, screen and viewport, its picking rays, its culling
 * planes and the choice of the main camera. Expected points are worked out from the field of view
 * and the aspect ratio, or a point is sent through both directions and must come back. Screen
 * points have their origin at the bottom left and carry the distance along the view direction in
 * z.
 */
#include "platform/render/camera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace platform {
namespace {

void expectNear(Vec3 a, Vec3 b, float tol, const char* what = "") {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

struct CameraFixture : ::testing::Test {
    Engine engine;
    SceneObject& obj = engine.createObject("Main Camera");
    Camera& cam = obj.addComponent<Camera>();
};

TEST_F(CameraFixture, DefaultsAndAspectFromTheScreen) {
    EXPECT_EQ(cam.fieldOfView, 60);
    EXPECT_FLOAT_EQ(cam.near, 0.3f);
    EXPECT_EQ(cam.far, 1000);
    EXPECT_FLOAT_EQ(cam.aspect(), 1280.0f / 720.0f);
    // The aspect ratio follows the screen as it is now, not as it was when the camera was added.
    engine.screen() = {720, 1280};
    EXPECT_FLOAT_EQ(cam.aspect(), 720.0f / 1280.0f);
    EXPECT_EQ(cam.pixelWidth(), 720);
}

TEST_F(CameraFixture, ScreenEdgesMatchTheFieldOfView) {
    obj.setPosition({1, 2, 3});
    obj.setEulerAngles({0, 90, 0});  // looking along +x; its right is -z
    // At distance `d` the view reaches d * t up and d * t * a sideways: 4 * 0.577 = 2.31 and 2.31
    // * 1.778 = 4.11. Points offset by exactly that much must land on the screen's edges.
    const float d = 4, t = std::tan(glm::radians(30.0f)), a = 1280.0f / 720.0f;
    expectNear(cam.worldToScreenPoint({5, 2, 3}), {640, 360, 4}, 1e-3f, "centre");
    expectNear(cam.worldToScreenPoint({5, 2 + d * t, 3}), {640, 720, 4}, 1e-3f, "top");
    expectNear(cam.worldToScreenPoint({5, 2, 3 - d * t * a}), {1280, 360, 4}, 1e-2f, "right");
    expectNear(cam.worldToScreenPoint({5, 2 - d * t, 3 + d * t * a}), {0, 0, 4}, 1e-2f, "bottom left");
    EXPECT_LT(cam.worldToScreenPoint({-3, 2, 3}).z, 0) << "behind the camera";
    expectNear(cam.worldToViewportPoint({5, 2 + d * t, 3}), {0.5f, 1, 4}, 1e-5f, "viewport top");
}

TEST_F(CameraFixture, WorldScreenRoundTrip) {
    obj.setPosition({-2, 1.5f, 7});
    obj.setEulerAngles({20, 35, 10});
    cam.fieldOfView = 45;
    // The camera is turned about all three axes, so a wrong order of rotations or a swapped axis
    // shows up in the round trip.
    const Vec3 points[] = {{0, 0, 10}, {-5, 3, 12}, {3, -2, 20}, {-2, 1.5f, 8}};
    for (Vec3 p : points) {
        Vec3 s = cam.worldToScreenPoint(p);
        expectNear(cam.screenToWorldPoint(s), p, 1e-3f);
    }
    // The other direction starts from pixels; z is the depth at which the pixel is placed in the
    // world.
    const Vec3 screens[] = {{0, 0, 1}, {1280, 720, 50}, {100, 600, 3}};
    for (Vec3 s : screens) expectNear(cam.worldToScreenPoint(cam.screenToWorldPoint(s)), s, 2e-3f);
}

TEST_F(CameraFixture, ScreenPointRayStartsOnTheNearPlane) {
    obj.setPosition({0, 1, 0});
    obj.setEulerAngles({0, 0, 0});
    Ray centre = cam.screenPointToRay(Vec2(640, 360));
    expectNear(centre.origin, {0, 1, 0.3f}, 1e-5f);
    expectNear(centre.direction, {0, 0, 1}, 1e-6f);

    Ray corner = cam.screenPointToRay(Vec3(1280, 720, 0));
    EXPECT_NEAR(glm::length(corner.direction), 1, 1e-5);
    // The corner ray is slanted, yet it starts at the same z as the central one: the origin lies
    // on the near plane, not at a fixed distance from the eye.
    EXPECT_NEAR(corner.origin.z, 0.3f, 1e-5);
    // Every point along the ray projects back onto the same pixel.
    for (float dist : {1.0f, 10.0f}) {
        Vec3 s = cam.worldToScreenPoint(corner.getPoint(dist));
        EXPECT_NEAR(s.x, 1280, 1e-2);
        EXPECT_NEAR(s.y, 720, 1e-2);
    }
}

// A lacks the tag, B is inactive and C has no camera, so the search has to pass over each of them
// to reach D, which is a child object.
TEST(CameraMain, FirstActiveTaggedCameraInCreationOrder) {
    Engine engine;
    EXPECT_EQ(Camera::main(engine), nullptr);
    auto& untagged = engine.createObject("A");
    untagged.addComponent<Camera>();
    auto& taggedInactive = engine.createObject("B");
    taggedInactive.setTag("MainCamera");
    taggedInactive.addComponent<Camera>();
    taggedInactive.setActive(false);
    auto& taggedNoCamera = engine.createObject("C");
    taggedNoCamera.setTag("MainCamera");
    auto& parent = engine.createObject("Rig");
    auto& child = engine.createObject("D", &parent);
    child.setTag("MainCamera");
    Camera& d = child.addComponent<Camera>();

    EXPECT_EQ(Camera::main(engine), &d);
    EXPECT_EQ(Camera::main(), &d);
    // Switching off the parent rules out D as well, although D itself is unchanged.
    parent.setActive(false);
    EXPECT_EQ(Camera::main(engine), nullptr);
    // B is now a candidate.
    taggedInactive.setActive(true);
    EXPECT_EQ(Camera::main(engine), taggedInactive.getComponent<Camera>());
}

TEST_F(CameraFixture, FrustumPlanesCullBoxes) {
    obj.setPosition({0, 0, 0});
    obj.setEulerAngles({0, 90, 0});  // along +x
    cam.far = 50;
    // Each box reaches 0.25 from its centre. At y = 7 its lower side is at 6.75, above the limit
    // of 5.77, so it is culled; at 5.5 it starts at 5.25 and is seen.
    struct Case {
        Vec3 center;
        bool visible;
    } cases[] = {
        {{10, 0, 0}, true},     // straight ahead
        {{-10, 0, 0}, false},   // behind
        {{0, 0, 10}, false},    // to the left, outside the side planes
        {{60, 0, 0}, false},    // beyond far
        {{0.1f, 0, 0}, true},   // straddles the near plane
        {{10, 5.5f, 0}, true},  // just inside the top (tan 30 * 10 = 5.77)
        {{10, 7, 0}, false},
    };
    auto planes = cam.frustumPlanes();
    for (const auto& c : cases) {
        Bounds b{c.center, Vec3(0.25f)};
        EXPECT_EQ(testPlanesAABB(planes, b), c.visible) << c.center.x << "," << c.center.y << "," << c.center.z;
        // `isVisible()` must agree with the test against the planes taken beforehand.
        EXPECT_EQ(cam.isVisible(b), c.visible);
    }
    // Planes face inwards: a point ahead is on the inner side of all six.
    for (const auto& p : planes) EXPECT_GT(glm::dot(p.normal, Vec3(10, 0, 0)) + p.distance, 0);
}

}  // namespace
}  // namespace platform
