/*
 * Drives the two joystick types, the touch pad and the button, mostly by calling their pointer
 * handlers directly and in a few tests by feeding raw touches through the engine's UI events.
 * Results are read both on the component (image positions, axis objects) and through the static
 * Registry, which merges virtual controls with the engine's own input. Joysticks are built
 * inactive, given their fields and then activated, because activation reads names and flags and
 * creates the axes. Pad and button tests also step the engine, since decay, the resting-finger
 * rule and button edges are counted in frames.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <type_traits>

#include "Touch Controls/Scripts/Controllers/SensitiveJoystick.h"
#include "Touch Controls/Scripts/Controllers/SimpleButton.h"
#include "Touch Controls/Scripts/Controllers/SimpleJoystick.h"
#include "Touch Controls/Scripts/Controllers/Touchpad.h"
#include "touch_world.h"

using namespace platform;
using namespace Tapzo;

namespace {

// The do/while makes the two checks one statement, so the macro can stand in an unbraced if. Both
// arguments are evaluated twice, so pass expressions without side effects. The tolerance is a
// thousandth of a pixel.
#define EXPECT_VEC2_NEAR(a, b)                          \
    do {                                                \
        EXPECT_NEAR((a).x, (b).x, 1e-3f) << "x of " #a; \
        EXPECT_NEAR((a).y, (b).y, 1e-3f) << "y of " #a; \
    } while (0)

// A joystick away from the screen's centre, with its base and stick as sibling images at its own centre.
struct JoystickTest : TouchWorld {
    // With this centre the offset (30, 40) is the screen point (270, 200). A handler that mixed up
    // screen points and anchored offsets would miss by hundreds of pixels and could not pass by
    // accident.
    static constexpr Vec2 kCentre{240, 160};
    // The three pointers are null until makeJoystick runs and are replaced by each call. They do
    // not own the objects; once root is destroyed they must not be used until the next call.
    SceneObject* root = nullptr;
    RectTransform* base = nullptr;
    RectTransform* stick = nullptr;

    // type_identity_t keeps the parameter out of template deduction, so J comes from the explicit
    // argument or the default and a plain lambda converts to std::function. Without it, a call
    // that relies on the default J would fail to compile when given a lambda.
    template <class J = SimpleJoystick>
    J& makeJoystick(const std::type_identity_t<std::function<void(J&)>>& setup = {}) {
        root = &element("Joystick", kCentre, {300, 300});
        root->setActive(false);  // set fields before the creation hook
        // Parent and children are given the same screen point, so both images rest at anchored
        // position (0, 0) and every expected position can be read as an offset from the centre.
        auto& b = element("Base", kCentre, {120, 120}, root);
        auto& s = element("Stick", kCentre, {60, 60}, root);
        auto& j = root->addComponent<J>();
        j.JoystickBase = &b.addComponent<Image>();
        j.Stick = &s.addComponent<Image>();
        // Setup runs after the images are assigned and before activation, the last moment at which
        // names and flags still influence what activation does. An empty function is skipped
        // because calling one throws.
        if (setup) setup(j);
        root->setActive(true);
        base = &rectOf(b);
        stick = &rectOf(s);
        return j;
    }
    // A screen point at an offset from the joystick's centre.
    static Vec2 screen(Vec2 offset) { return kCentre + offset; }
};

// One row of the drag table. All vectors but the axes are pixel offsets from the joystick's
// resting centre; the axes are fractions of the movement range, from -1 to 1.
struct DragCase {
    const char* what;
    bool moveBase;
    bool snapsToFinger;
    ControlMovementDirection moveAxis;
    Vec2 press;                // offsets from the centre
    std::optional<Vec2> drag;  // none: the press alone
    // stickAt and baseAt are compared with the images' anchored positions, centreAt with the point
    // that drags are measured from.
    Vec2 stickAt, baseAt, centreAt, axes;
};

// The movement range is 50 pixels, so a drag of (30, 40) from the centre gives 30 / 50 = 0.6 and
// 40 / 50 = 0.8. The rows vary base movement, snapping and the allowed direction around that sum,
// and each one ends with a release back to rest.
TEST_F(JoystickTest, DragsMoveTheStickAndWriteTheAxes) {
    const auto both = ControlMovementDirection::Both;
    // About 35.36, each component of the point at 45 degrees on the circle of radius 50. The drag
    // (45, 45) is 63.6 long, so the stick is held on the circle, while the axes are worked out per
    // component: 45 / 50 = 0.9.
    const float r = 50 / std::sqrt(2.0f);
    // When the base may follow, a drag to 60 exceeds the range by 10, so base and centre move to
    // 10 and the stick stays under the finger at 60. With a fixed base the stick stops at 50. With
    // snapping, a press at (20, -10) becomes the centre, and a drag to (50, 30) then measures (30,
    // 40), again 0.6 and 0.8.
    const DragCase cases[] = {
        {"inside the range", true, true, both, {0, 0}, Vec2(30, 40), {30, 40}, {0, 0}, {0, 0}, {0.6f, 0.8f}},
        {"beyond the range, base follows", true, true, both, {0, 0}, Vec2(60, 0), {60, 0}, {10, 0}, {10, 0}, {1, 0}},
        {"beyond the range, base fixed", false, true, both, {0, 0}, Vec2(60, 0), {50, 0}, {0, 0}, {0, 0}, {1, 0}},
        {"far diagonal: stick on the circle, axes per component",
         false,
         true,
         both,
         {0, 0},
         Vec2(45, 45),
         {r, r},
         {0, 0},
         {0, 0},
         {0.9f, 0.9f}},
        {"horizontal only",
         true,
         true,
         ControlMovementDirection::Horizontal,
         {0, 0},
         Vec2(30, 40),
         {30, 0},
         {0, 0},
         {0, 0},
         {0.6f, 0}},
        {"vertical only",
         true,
         true,
         ControlMovementDirection::Vertical,
         {0, 0},
         Vec2(30, 40),
         {0, 40},
         {0, 0},
         {0, 0},
         {0, 0.8f}},
        {"no snapping: a press is a drag",
         true,
         false,
         both,
         {20, -10},
         std::nullopt,
         {20, -10},
         {0, 0},
         {0, 0},
         {0.4f, -0.2f}},
        {"no snapping: the base never follows",
         true,
         false,
         both,
         {0, 0},
         Vec2(60, 0),
         {50, 0},
         {0, 0},
         {0, 0},
         {1, 0}},
        {"snapping: a press moves base and stick, not the axes",
         true,
         true,
         both,
         {20, -10},
         std::nullopt,
         {20, -10},
         {20, -10},
         {20, -10},
         {0, 0}},
        {"snapping: drags measure from the snapped centre",
         true,
         true,
         both,
         {20, -10},
         Vec2(50, 30),
         {50, 30},
         {20, -10},
         {20, -10},
         {0.6f, 0.8f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The registry is static and keeps names beyond a joystick's life, so every row clears it
        // before building its own.
        Registry::resetForTests();

        auto& j = makeJoystick([&](SimpleJoystick& j) {
            j.MoveBase = c.moveBase;
            j.SnapsToFinger = c.snapsToFinger;
            j.JoystickMoveAxis = c.moveAxis;
        });
        j.onPointerDown(at(screen(c.press)));
        // Rows without a drag check what the press alone does: with snapping it moves the centre
        // and leaves the axes at 0, without snapping it already counts as a drag.
        if (c.drag) j.onDrag(at(screen(*c.drag)));
        EXPECT_VEC2_NEAR(stick->anchoredPosition(), c.stickAt);
        EXPECT_VEC2_NEAR(base->anchoredPosition(), c.baseAt);
        EXPECT_VEC2_NEAR(j._intermediateStickPosition, c.centreAt);
        EXPECT_NEAR(j.HorizintalAxis->Value, c.axes.x, 1e-5f);
        EXPECT_NEAR(j.VerticalAxis->Value, c.axes.y, 1e-5f);
        // No engine input is set on these names, so the registry must pass on the virtual axes'
        // values unchanged.
        EXPECT_NEAR(Registry::GetAxis("Horizontal"), c.axes.x, 1e-5f);
        EXPECT_NEAR(Registry::GetAxis("Vertical"), c.axes.y, 1e-5f);

        // The finger lifts where it last was: at the drag point, or at the press point when the
        // row has no drag.
        j.onPointerUp(at(screen(c.drag.value_or(c.press))));
        // Rest is compared exactly, unlike the dragged positions: release has to give true zeros,
        // not a remainder of rounding.
        EXPECT_EQ(stick->anchoredPosition(), Vec2(0, 0)) << "released: back to rest";
        EXPECT_EQ(base->anchoredPosition(), Vec2(0, 0));
        EXPECT_EQ(j._intermediateStickPosition, Vec2(0, 0));
        EXPECT_EQ(Registry::GetAxis("Horizontal"), 0.0f);
        EXPECT_EQ(Registry::GetAxis("Vertical"), 0.0f);
        // Destroying the joystick inside the loop means that the error check after it also covers
        // messages logged during teardown.
        engine.destroyImmediate(*root);  // a fresh joystick for the next row
    }
    EXPECT_TRUE(errors().empty());
}

// The base does not slide back when the finger returns. After the drag to 60 the centre is at 10,
// so a finger at 50 is 40 away, inside the range, and the axis reads 40 / 50 = 0.8. The stick is
// checked by world position because that has to match the finger whatever the base did.
TEST_F(JoystickTest, TheBaseFollowingTheFingerKeepsTheStickUnderIt) {
    auto& j = makeJoystick();
    j.onPointerDown(at(screen({0, 0})));
    j.onDrag(at(screen({60, 0})));
    EXPECT_VEC2_NEAR(Vec2(stick->worldPosition()), screen({60, 0}));
    j.onDrag(at(screen({50, 0})));  // 40 from the moved centre: inside the range again
    EXPECT_VEC2_NEAR(Vec2(stick->worldPosition()), screen({50, 0}));
    EXPECT_VEC2_NEAR(base->anchoredPosition(), Vec2(10, 0));
    EXPECT_NEAR(j.HorizintalAxis->Value, 0.8f, 1e-5f);
}

// The flag is set before activation because the images are already hidden when the joystick comes
// up. activeSelf reads each image object's own switch, so the result does not depend on the
// parent.
TEST_F(JoystickTest, HideOnReleaseShowsBaseAndStickOnlyWhilePressed) {
    auto& j = makeJoystick([](SimpleJoystick& j) { j.HideOnRelease = true; });
    EXPECT_FALSE(j.Stick->object().activeSelf()) << "hidden from creation";
    EXPECT_FALSE(j.JoystickBase->object().activeSelf());
    j.onPointerDown(at(screen({5, 5})));
    EXPECT_TRUE(j.Stick->object().activeSelf());
    EXPECT_TRUE(j.JoystickBase->object().activeSelf());
    j.onPointerUp(at(screen({5, 5})));
    EXPECT_FALSE(j.Stick->object().activeSelf());
}

// Deactivation is not a release. The axes leave the registry but keep their values, and activation
// registers the same objects again, so 30 / 50 = 0.6 reappears without a new touch.
TEST_F(JoystickTest, DeactivationLendsTheSameAxesBackOnReactivation) {
    auto& j = makeJoystick();
    // Kept so that identity can be compared after reactivation; code holding an axis must not be
    // left with a stale object.
    auto horizontal = j.HorizintalAxis;
    j.onPointerDown(at(screen({0, 0})));
    j.onDrag(at(screen({30, 40})));
    root->setActive(false);
    // Unregistering removes the axis from the list but leaves the name as a key, so the name still
    // exists while reads return 0.
    EXPECT_TRUE(Registry::AxisExists("Horizontal"));
    EXPECT_EQ(Registry::GetAxis("Horizontal"), 0.0f) << "unregistered while inactive";
    EXPECT_FLOAT_EQ(horizontal->Value, 0.6f) << "the value is kept";
    root->setActive(true);
    EXPECT_EQ(j.HorizintalAxis, horizontal) << "not made anew";
    EXPECT_FLOAT_EQ(Registry::GetAxis("Horizontal"), 0.6f);
    EXPECT_FLOAT_EQ(Registry::GetAxis("Vertical"), 0.8f);
    EXPECT_TRUE(errors().empty());
}

// The names must be in place before activation registers the axes. The default name is then absent
// altogether, since nothing else in this test registers it.
TEST_F(JoystickTest, AxisNamesComeFromTheFields) {
    makeJoystick([](SimpleJoystick& j) {
        j.HorizontalAxisName = "MoveX";
        j.VerticalAxisName = "MoveY";
    });
    EXPECT_TRUE(Registry::AxisExists("MoveX"));
    EXPECT_TRUE(Registry::AxisExists("MoveY"));
    EXPECT_FALSE(Registry::AxisExists("Horizontal"));
}

// Neither image is set, yet exactly one message is expected, about the stick, although three
// handlers run afterwards. The axes exist all the same, so a reader of the axis gets 0 and not a
// null pointer.
TEST_F(JoystickTest, AMissingImageIsReportedAndTheJoystickStaysInert) {
    root = &element("Joystick", kCentre, {300, 300});
    root->setActive(false);
    auto& j = root->addComponent<SimpleJoystick>();
    root->setActive(true);
    j.onPointerDown(at(screen({10, 0})));
    j.onDrag(at(screen({30, 0})));
    j.onPointerUp(at(screen({30, 0})));
    EXPECT_EQ(j.HorizintalAxis->Value, 0.0f);
    EXPECT_EQ(errors(), std::vector<std::string>{"SimpleJoystick on Joystick: Stick is not set"});
}

// Through the engine's UI events: a finger on the stick image reaches the joystick on its parent.
TEST_F(JoystickTest, FingerOnTheOverlayCanvasDrivesTheAxes) {
    makeJoystick();
    touch(0, TouchPhase::Began, screen({0, 0}));
    EXPECT_EQ(Registry::GetAxis("Horizontal"), 0.0f);
    touch(0, TouchPhase::Moved, screen({30, 40}));
    EXPECT_FLOAT_EQ(Registry::GetAxis("Horizontal"), 0.6f);
    EXPECT_FLOAT_EQ(Registry::GetAxis("Vertical"), 0.8f);
    // 90 to the left exceeds the range by 40. The base follows to -40 and the axis stops at -50 /
    // 50 = -1.
    touch(0, TouchPhase::Moved, screen({-90, 0}));
    EXPECT_FLOAT_EQ(Registry::GetAxis("Horizontal"), -1.0f);
    EXPECT_VEC2_NEAR(base->anchoredPosition(), Vec2(-40, 0));
    touch(0, TouchPhase::Ended, screen({-90, 0}));
    EXPECT_EQ(Registry::GetAxis("Horizontal"), 0.0f);
    EXPECT_EQ(base->anchoredPosition(), Vec2(0, 0));
}

// A camera canvas: the press's camera maps the finger onto the joystick's plane.
TEST_F(JoystickTest, OnACameraCanvasThePressCameraMapsTheFinger) {
    auto& camera = engine.createObject("Main Camera").addComponent<Camera>();
    auto& canvas3d = engine.createObject("CameraCanvas");
    // As with the joystick, the canvas stays inactive until its mode and camera are set, so
    // activation sees the finished settings.
    canvas3d.setActive(false);
    auto& c = canvas3d.addComponent<Canvas>();
    c.renderMode = RenderMode::Camera;
    c.worldCamera = &camera;
    canvas3d.setActive(true);

    root = &engine.createObject("Joystick", &canvas3d);
    rectOf(*root).setSize({300, 300});
    // Anchored positions count from the canvas centre here, so the screen point (240, 160) becomes
    // (-400, -200).
    rectOf(*root).setAnchoredPosition(kCentre - Vec2(640, 360));  // canvas units are screen pixels
    root->setActive(false);
    auto& b = engine.createObject("Base", root);
    auto& s = engine.createObject("Stick", root);
    auto& j = root->addComponent<SimpleJoystick>();
    j.JoystickBase = &b.addComponent<Image>();
    j.Stick = &s.addComponent<Image>();
    root->setActive(true);

    touch(0, TouchPhase::Began, screen({0, 0}));
    // The camera is taken from the press event, and the drags that follow need it to turn screen
    // points into positions on the canvas.
    EXPECT_EQ(j.CurrentEventCamera.get(), &camera);
    touch(0, TouchPhase::Moved, screen({30, 40}));
    // The tolerance is wider than in the overlay tests because the finger's position passes
    // through the camera's projection.
    EXPECT_NEAR(j.HorizintalAxis->Value, 0.6f, 1e-3f);
    EXPECT_NEAR(j.VerticalAxis->Value, 0.8f, 1e-3f);
    EXPECT_VEC2_NEAR(rectOf(s).anchoredPosition(), Vec2(30, 40));
}

// ---- sensitive joystick ----

TEST_F(JoystickTest, SensitiveCurveReshapesMagnitudesAndKeepsSigns) {
    // The square on 0..1: 0.25 at 0.5.
    const ResponseCurve square({{0, 0, 0, 0}, {1, 1, 2, 2}});
    // Slopes 0 and 2 are those of the square at 0 and 1, so the cubic between the two keys is the
    // square itself: at 0.5 it gives 0.5 - 2 / 8 = 0.25. The assertion stops the test here if the
    // curve is off, so later failures point to the joystick.
    ASSERT_NEAR(square.evaluate(0.5f), 0.25f, 1e-6f);
    auto& j = makeJoystick<SensitiveJoystick>([&](SensitiveJoystick& j) { j.SensitivityCurve = square; });
    j.onPointerDown(at(screen({0, 0})));
    // The offsets are -0.5 and 0.5 of the range. The curve sees the magnitude 0.5, returns 0.25,
    // and the sign is put back; squaring the signed value would turn left into right.
    j.onDrag(at(screen({-25, 25})));
    EXPECT_NEAR(j.HorizintalAxis->Value, -0.25f, 1e-6f);
    EXPECT_NEAR(j.VerticalAxis->Value, 0.25f, 1e-6f);
    EXPECT_VEC2_NEAR(stick->anchoredPosition(), Vec2(-25, 25));  // the stick itself is not reshaped
}

// The default curve has to act as the identity, for negative values too: -40 / 50 stays -0.8.
TEST_F(JoystickTest, SensitiveDefaultCurveChangesNothing) {
    auto& j = makeJoystick<SensitiveJoystick>();
    j.onPointerDown(at(screen({0, 0})));
    j.onDrag(at(screen({30, -40})));
    EXPECT_NEAR(j.HorizintalAxis->Value, 0.6f, 1e-6f);
    EXPECT_NEAR(j.VerticalAxis->Value, -0.8f, 1e-6f);
}

// Without snapping the press handler goes on to the drag handler through a virtual call. 25 / 50 =
// 0.5 becomes 0.25 under the square; a call bound to the base class would leave 0.5.
TEST_F(JoystickTest, SensitivePressWithoutSnappingUsesTheCurve) {
    auto& j = makeJoystick<SensitiveJoystick>([](SensitiveJoystick& j) {
        j.SnapsToFinger = false;
        j.SensitivityCurve = ResponseCurve({{0, 0, 0, 0}, {1, 1, 2, 2}});
    });
    j.onPointerDown(at(screen({25, 0})));
    EXPECT_NEAR(j.HorizintalAxis->Value, 0.25f, 1e-6f) << "the press ran the most derived drag";
}

// The press shows the images and snaps the centre to 20. The drag to 90 is 70 away, 20 over the
// range, so the base ends at 40 and the reset has real offsets to undo. Unlike a release, the
// reset ignores HideOnRelease.
TEST_F(JoystickTest, ResetJoystickReturnsToRestWithoutHiding) {
    auto& j = makeJoystick<SensitiveJoystick>([](SensitiveJoystick& j) { j.HideOnRelease = true; });
    j.onPointerDown(at(screen({20, 0})));
    j.onDrag(at(screen({90, 0})));
    j.resetjoystick();
    EXPECT_EQ(stick->anchoredPosition(), Vec2(0, 0));
    EXPECT_EQ(base->anchoredPosition(), Vec2(0, 0));
    EXPECT_EQ(j._intermediateStickPosition, Vec2(0, 0));
    EXPECT_EQ(j.HorizintalAxis->Value, 0.0f);
    EXPECT_TRUE(j.Stick->object().activeSelf()) << "not hidden";
}

// ---- touch pad ----

struct TouchpadTest : TouchWorld {
    // Members are initialised in declaration order, so the object has to be declared before the
    // pad that is added to it.
    SceneObject& padObject = element("Pad", {640, 360}, {400, 400});
    Touchpad& pad = padObject.addComponent<Touchpad>();
    // h and v read the pad's own axis objects, past the registry, so engine input and the
    // registry's near-zero rule cannot affect them.
    float h() const { return pad._horizintalAxis->Value; }
    float v() const { return pad._verticalAxis->Value; }
};

// The second argument of at() is the event's delta, and a press already writes it. The direction
// is read anew at each drag: once it is Horizontal, the vertical axis is not written at all and
// keeps its old -7 instead of going to 0.
TEST_F(TouchpadTest, DragsWriteThePixelDeltaAlongTheChosenAxes) {
    pad.onPointerDown(at({600, 300}, {12, -7}));
    EXPECT_TRUE(pad._isCurrentlyTweaking);
    EXPECT_EQ(Registry::GetAxis("Horizontal"), 12.0f) << "pixels, not scaled or clamped";
    EXPECT_EQ(Registry::GetAxis("Vertical"), -7.0f);
    pad.ControlMoveAxis = ControlMovementDirection::Horizontal;
    pad.onDrag(at({620, 310}, {20, 10}));
    EXPECT_EQ(h(), 20.0f);
    EXPECT_EQ(v(), -7.0f) << "the vertical axis is left alone";
}

// After release each frame takes off a share that depends on the frame time: 5 % at 1/60 s, so 20
// becomes 19. Scaled up linearly, a 0.5 s frame would take 150 %, and the expected 0 shows that
// the value stops there instead of changing sign.
TEST_F(TouchpadTest, InertiaDecaysByFrictionAfterRelease) {
    struct Case {
        double dt;
        float afterOneFrame;  // of a released value 20
    };
    for (const Case& c : {Case{1.0 / 60, 19.0f}, Case{0.5, 0.0f}}) {
        SCOPED_TRACE(c.dt);
        engine.setFrameDuration(c.dt);
        pad.onPointerDown(at({600, 300}, {20, -40}));
        pad.onPointerUp(at({600, 300}));
        engine.step();
        EXPECT_NEAR(h(), c.afterOneFrame, 1e-4f);
        // The vertical axis was released at -40, twice the horizontal value with the opposite
        // sign, so one expected number serves both.
        EXPECT_NEAR(v(), -2 * c.afterOneFrame, 1e-4f);
    }
    engine.setFrameDuration(1.0 / 60);
    // A new press overwrites whatever the last row left on both axes. Three frames then give 20 *
    // 0.857375 = 17.1475.
    pad.onPointerDown(at({600, 300}, {20, 0}));
    pad.onPointerUp(at({600, 300}));
    engine.stepFrames(3);
    EXPECT_NEAR(h(), 20 * 0.95f * 0.95f * 0.95f, 1e-4f) << "5 % per frame at 60 frames per second";
}

TEST_F(TouchpadTest, WithoutInertiaReleaseDropsToZero) {
    pad.PreserveInertia = false;
    pad.onPointerDown(at({600, 300}, {20, -40}));
    pad.onPointerUp(at({600, 300}));
    EXPECT_EQ(h(), 0.0f);
    EXPECT_EQ(v(), 0.0f);
    pad.onPointerDown(at({600, 300}, {20, -40}));
    pad.onPointerUp(at({600, 300}));
    // If decay ran here, one step would turn the 5 into 4.75.
    pad._horizintalAxis->Value = 5;  // written from outside: no decay without inertia
    engine.step();
    EXPECT_EQ(h(), 5.0f);
}

// The finger stays down without a new drag event. The last delta is still read in two more frames
// and then becomes 0, so a resting finger does not keep turning the view.
TEST_F(TouchpadTest, AFingerAtRestReadsZeroFromTheThirdRenderedFrame) {
    engine.step();
    pad.onPointerDown(at({600, 300}, {8, 4}));
    const std::vector<float> expected{8, 8, 0, 0};  // rendered frames 1, 2, 3, 4 after the drag
    for (size_t i = 0; i < expected.size(); ++i) {
        // i = 0 is the first frame after the press. The delta was (8, 4), so the vertical value is
        // half the horizontal one in each frame.
        engine.step();
        EXPECT_EQ(h(), expected[i]) << "frame " << i + 1;
        EXPECT_EQ(v(), expected[i] / 2) << "frame " << i + 1;
    }
    pad.onDrag(at({610, 300}, {3, 0}));
    engine.step();
    EXPECT_EQ(h(), 3.0f) << "a new drag counts again";
}

// The Image gives the pad something for UI events to hit. The event system works out the delta
// itself: (615, 290) - (600, 300) = (15, -10). Finger 2 shows that the pad does not depend on a
// particular finger id.
TEST_F(TouchpadTest, ThroughTheUiEventsOnTheOverlayCanvas) {
    padObject.addComponent<Image>();
    touch(2, TouchPhase::Began, {600, 300});
    touch(2, TouchPhase::Moved, {615, 290});
    EXPECT_EQ(Registry::GetAxis("Horizontal"), 15.0f);
    EXPECT_EQ(Registry::GetAxis("Vertical"), -10.0f);
    touch(2, TouchPhase::Ended, {615, 290});
    EXPECT_FALSE(pad._isCurrentlyTweaking);
    EXPECT_NEAR(h(), 15 * 0.95f, 1e-4f) << "decay ran in the frame of the release";
}

// ---- button ----

using ButtonTest = TouchWorld;

// The held state changes in the frame of the event, while the down and up edges are read one frame
// later, hence the extra step before each edge check. No name is set, so the button registers
// under its default, Jump.
TEST_F(ButtonTest, PressedWhileAFingerIsDownWithEdgesTheFrameAfter) {
    auto& o = element("JumpButton", {1100, 150}, {120, 120});
    o.addComponent<Image>();
    auto& button = o.addComponent<SimpleButton>();
    EXPECT_TRUE(Registry::ButtonExists("Jump"));
    touch(0, TouchPhase::Began, {1100, 150});
    EXPECT_TRUE(Registry::GetButton("Jump"));
    EXPECT_FALSE(Registry::GetButtonDown("Jump")) << "not in the frame of the press";
    engine.step();
    EXPECT_TRUE(Registry::GetButtonDown("Jump"));
    touch(0, TouchPhase::Ended, {1100, 150});
    EXPECT_FALSE(Registry::GetButton("Jump"));
    EXPECT_FALSE(Registry::GetButtonUp("Jump"));
    engine.step();
    EXPECT_TRUE(Registry::GetButtonUp("Jump"));

    // A direct call needs no hit on the image, so the position does not matter. Deactivating the
    // object does not release the button: its flag stays set, and only the missing registry entry
    // makes the read false.
    button.onPointerDown(at({0, 0}));
    o.setActive(false);
    EXPECT_TRUE(button._virtualButton->IsPressed) << "deactivation leaves the state alone";
    EXPECT_FALSE(Registry::GetButton("Jump")) << "but it is no longer listed";
    EXPECT_TRUE(errors().empty());
}

}  // namespace
