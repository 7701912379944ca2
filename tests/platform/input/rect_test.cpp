/*
 * Checks how rectangles are laid out on a canvas and how screen points map onto them. A fixture
 * builds an engine with one canvas, and a helper adds elements whose world positions, anchored
 * positions and hit areas are compared with hand-worked numbers. The expected values rest on a
 * 1280 by 720 view, so its centre is (640, 360). A derived fixture switches the same canvas to
 * camera mode, where positions are mostly checked by projecting them back to the screen.
 */
#include "platform/input/rect.h"

#include <gtest/gtest.h>

#include "platform/core/engine.h"

using namespace platform;

namespace {

void expectNear(Vec3 a, Vec3 b, float tol = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

struct RectTest : ::testing::Test {
    Engine engine;
    // Members initialise in declaration order, so the engine must stay ahead of the references
    // taken from it.
    SceneObject& canvasObject = engine.createObject("Canvas");
    Canvas& canvas = canvasObject.addComponent<Canvas>();

    // A null parent puts the element directly under the canvas. The anchored position is set last,
    // when anchor, pivot and size are already in place.
    RectTransform& element(const char* name, Vec2 anchor, Vec2 pivot, Vec2 anchored, Vec2 size,
                           SceneObject* parent = nullptr) {
        auto& o = engine.createObject(name, parent ? parent : &canvasObject);
        auto& r = rectOf(o);
        r.setAnchor(anchor);
        r.setPivot(pivot);
        r.setSize(size);
        r.setAnchoredPosition(anchored);
        return r;
    }
};

TEST_F(RectTest, OverlayPlacesElementsInScreenPixels) {
    struct Case {
        Vec2 anchor, pivot, anchored, size;
        Vec3 world;
    };
    // The world point is the anchor's place in the parent plus the anchored offset: in the third
    // row (1280, 720) + (-10, -20) gives (1270, 700). The pivot picks the point of the element
    // that lands there, so the size does not enter into it.
    const Case cases[] = {
        {{0, 0}, {0, 0}, {100, 50}, {200, 100}, {100, 50, 0}},  // bottom-left anchor
        {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {80, 80}, {640, 360, 0}},
        {{1, 1}, {1, 1}, {-10, -20}, {80, 80}, {1270, 700, 0}},  // top-right anchor
        {{1, 0}, {0.5f, 0.5f}, {-40, 40}, {80, 80}, {1240, 40, 0}},
    };
    for (const auto& c : cases) {
        auto& r = element("e", c.anchor, c.pivot, c.anchored, c.size);
        expectNear(r.worldPosition(), c.world);
        EXPECT_EQ(r.anchoredPosition(), c.anchored);
    }
}

TEST_F(RectTest, ChildIsPlacedInsideItsParentsRectangle) {
    auto& panel = element("Panel", {0, 0}, {0, 0}, {100, 100}, {400, 200});
    auto& corner = element("Corner", {1, 1}, {0.5f, 0.5f}, {0, 0}, {10, 10}, &panel.object());
    // The panel's lower left is at (100, 100), so its top right, where the child is anchored, is
    // (100 + 400, 100 + 200). Halving the panel below brings that corner to (300, 200) without a
    // call on the child.
    expectNear(corner.worldPosition(), {500, 300, 0});
    panel.setSize({200, 100});
    SCOPED_TRACE("the child follows its parent's size");
    expectNear(corner.worldPosition(), {300, 200, 0});
}

TEST_F(RectTest, MovingTheObjectUpdatesTheAnchoredPosition) {
    auto& r = element("e", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {50, 50});
    r.setWorldPosition({300, 200, 0});
    // The offset is counted from the anchor at the view's centre, which gives (-340, -160).
    EXPECT_EQ(r.anchoredPosition(), Vec2(300 - 640, 200 - 360));
    r.object().setPosition({650, 370, 0});  // through the transform
    EXPECT_EQ(r.anchoredPosition(), Vec2(10, 10));
    r.setAnchoredPosition({-5, 0});
    expectNear(r.object().position(), {635, 360, 0});
}

TEST_F(RectTest, OverlayConversionsAndContainment) {
    auto& r = element("e", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 60});
    Vec3 world;
    ASSERT_TRUE(screenPointToWorldPointInRectangle(r, {123, 45}, nullptr, world));
    expectNear(world, {123, 45, 0});

    struct Case {
        Vec2 point;
        bool inside;
    };
    // A 100 by 60 rectangle centred on (640, 360) covers x 590 to 690 and y 330 to 390, edges
    // included. One pixel further out is a miss.
    const Case cases[] = {{{640, 360}, true},  {{690, 390}, true},  {{590, 330}, true},  // centre, corners
                          {{691, 360}, false}, {{640, 391}, false}, {{589, 360}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(rectangleContainsScreenPoint(r, c.point, nullptr), c.inside) << c.point.x << "," << c.point.y;
}

TEST_F(RectTest, RectangleEdgeOnToTheRayHasNoPoint) {
    auto& r = element("e", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 100});
    // A quarter turn about y lays the rectangle's plane along the viewing ray, so the two have no
    // single crossing point.
    r.object().setLocalEulerAngles({0, 90, 0});
    Vec3 world(7.0f);
    EXPECT_FALSE(screenPointToWorldPointInRectangle(r, {640, 360}, nullptr, world));
    EXPECT_EQ(world, Vec3(7.0f)) << "left untouched";
    EXPECT_FALSE(rectangleContainsScreenPoint(r, {640, 360}, nullptr));
}

struct CameraCanvasTest : RectTest {
    SceneObject& cameraObject = engine.createObject("Cam");
    Camera& camera = cameraObject.addComponent<Camera>();
    void SetUp() override {
        // With the camera moved and tilted, a conversion that ignored its position or rotation
        // would miss the expected points.
        cameraObject.setPosition({2, 3, -4});
        cameraObject.setEulerAngles({20, 35, 0});
        canvas.renderMode = RenderMode::Camera;
        canvas.worldCamera = camera;
        canvas.planeDistance = 8;
    }
};

TEST_F(CameraCanvasTest, CanvasFillsTheViewAtItsPlaneDistance) {
    auto& centre = element("centre", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 100});
    expectNear(centre.worldPosition(), cameraObject.position() + cameraObject.forward() * 8.0f);
    auto& corner = element("corner", {0, 0}, {0, 0}, {0, 0}, {10, 10});
    // The third component is the depth in front of the camera, which equals planeDistance for
    // points on the canvas.
    expectNear(camera.worldToScreenPoint(corner.worldPosition()), {0, 0, 8});
    auto& offset = element("offset", {0.5f, 0.5f}, {0.5f, 0.5f}, {100, -50}, {10, 10});
    expectNear(camera.worldToScreenPoint(offset.worldPosition()), {740, 310, 8});  // canvas units are pixels

    cameraObject.setPosition({0, 0, 0});  // the canvas follows its camera
    expectNear(centre.worldPosition(), cameraObject.forward() * 8.0f);
}

TEST_F(CameraCanvasTest, ConversionsGoThroughTheCamera) {
    auto& r = element("e", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 60});
    Vec3 world;
    ASSERT_TRUE(screenPointToWorldPointInRectangle(r, {700, 400}, &camera, world));
    expectNear(camera.worldToScreenPoint(world), {700, 400, 8});
    // The limits are again x 690 and y 390, now reached through the camera: 689 and 389 are
    // inside, 692 and 392 outside.
    EXPECT_TRUE(rectangleContainsScreenPoint(r, {689, 389}, &camera));
    EXPECT_FALSE(rectangleContainsScreenPoint(r, {692, 360}, &camera));
    EXPECT_FALSE(rectangleContainsScreenPoint(r, {640, 392}, &camera));
    EXPECT_EQ(canvas.eventCamera(), &camera);

    // A world point on the canvas plane moves the element there.
    r.setWorldPosition(world);
    expectNear(Vec3(r.anchoredPosition(), 0), {60, 40, 0});
}

TEST_F(CameraCanvasTest, PlaneBehindTheCameraHasNoPoint) {
    auto& r = element("e", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 60});
    // Asking for the position places the canvas in front of the camera's first heading. The half
    // turn from 35 to 215 degrees then leaves that plane behind the camera.
    r.worldPosition();
    cameraObject.setEulerAngles({20, 215, 0});  // the camera turns away; the canvas stays until re-placed
    Vec3 world;
    r.object().setParent(nullptr);  // no longer under the canvas: nothing re-places it
    EXPECT_FALSE(screenPointToWorldPointInRectangle(r, {640, 360}, &camera, world));
}

TEST_F(CameraCanvasTest, CameraModeWithoutCameraIsOverlay) {
    // With the reference empty, layout falls back to screen pixels and the event camera is null,
    // the same value the overlay tests pass to the conversions.
    canvas.worldCamera.reset();
    auto& r = element("e", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 60});
    expectNear(r.worldPosition(), {640, 360, 0});
    EXPECT_EQ(canvas.eventCamera(), nullptr);
}

}  // namespace
