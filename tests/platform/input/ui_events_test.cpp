/*
 * Drives touches and the mouse through a whole engine and checks which element's handlers hear
 * about them, in what order and with which deltas. Small handler components stand on the elements:
 * one writes lines into a journal owned by the fixture, others count events or keep the event
 * camera. Most tests set the input state, step one frame and compare the journal with the exact
 * lines expected. The last test calls the input and UI stages directly, so that just their work is
 * measured for allocations.
 */
#include "platform/input/ui_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alloc_count/alloc_count.h"
#include "platform/input/input.h"
#include "platform/input/rect.h"
#include "platform/input/ui.h"

using namespace platform;

namespace {

// The casts cut fractions off towards zero, which keeps the journal lines whole and comparable as
// text.
std::string str(Vec2 v) { return std::to_string(int(v.x)) + "," + std::to_string(int(v.y)); }

// Writes every pointer event it receives into a shared journal.
struct Recorder : Component, PointerDownHandler, DragHandler, PointerUpHandler {
    PLATFORM_COMPONENT(Recorder)
    std::vector<std::string>* journal = nullptr;
    // The line holds position, delta and press position together, so one string comparison checks
    // them all. The journal pointer has to be set before the first event, because it is used here
    // without a test.
    void note(const char* what, const PointerEvent& e) {
        journal->push_back(object().name() + " " + what + " id=" + std::to_string(e.pointerId) + " at " +
                           str(e.position) + " d=" + str(e.delta) + " press=" + str(e.pressPosition));
    }
    void onPointerDown(PointerEvent& e) override { note("down", e); }
    void onDrag(PointerEvent& e) override { note("drag", e); }
    void onPointerUp(PointerEvent& e) override { note("up", e); }
};

struct DragOnly : Component, DragHandler {
    PLATFORM_COMPONENT(DragOnly)
    std::vector<std::string>* journal = nullptr;
    void onDrag(PointerEvent& e) override { journal->push_back(object().name() + " dragonly d=" + str(e.delta)); }
};

// The pointer starts at a value that is neither null nor a real camera and is compared, not
// followed. A null seen afterwards therefore proves that the handler ran and was given no camera.
struct CameraProbe : Component, PointerDownHandler {
    PLATFORM_COMPONENT(CameraProbe)
    Camera* seen = reinterpret_cast<Camera*>(1);
    void onPointerDown(PointerEvent& e) override { seen = e.pressEventCamera.get(); }
};

// Counting an int needs no memory, unlike the journal strings, so this handler can run inside the
// allocation check.
struct Counter : Component, PointerDownHandler, DragHandler, PointerUpHandler {
    PLATFORM_COMPONENT(Counter)
    int events = 0;
    void onPointerDown(PointerEvent&) override { ++events; }
    void onDrag(PointerEvent&) override { ++events; }
    void onPointerUp(PointerEvent&) override { ++events; }
};

struct UiEventsTest : ::testing::Test {
    Engine engine;
    // These references are looked up in the engine, which must be declared before them.
    UiEvents& ui = engine.system<UiEvents>();
    Input& in = engine.system<Input>();
    std::vector<std::string> journal;
    SceneObject& canvasObject = engine.createObject("Canvas");
    Canvas& canvas = canvasObject.addComponent<Canvas>();

    // A square element centred on a screen point (overlay canvas: anchored to the bottom left).
    SceneObject& element(const char* name, Vec2 centre, float size, SceneObject* parent = nullptr, bool recorder = true,
                         bool image = true) {
        auto& o = engine.createObject(name, parent ? parent : &canvasObject);
        auto& r = rectOf(o);
        r.setAnchor({0, 0});
        r.setSize({size, size});
        // With the anchor at the bottom left, the screen point can be handed over directly as a
        // world position, since overlay canvases measure in pixels.
        r.setWorldPosition(Vec3(centre, 0));
        if (image) o.addComponent<Image>();
        if (recorder) o.addComponent<Recorder>().journal = &journal;
        return o;
    }
    // Sets one finger by its id and runs a frame. Other fingers keep their state, and this one
    // stays down in later frames until it ends or is cleared.
    void touch(int id, TouchPhase phase, Vec2 pos) {
        in.setTouch({id, phase, pos, {}});
        engine.step();
    }
};

TEST_F(UiEventsTest, PressDragReleaseWithDeltas) {
    element("Pad", {300, 300}, 200);
    touch(0, TouchPhase::Began, {300, 300});
    touch(0, TouchPhase::Moved, {310, 305});
    engine.step();  // stationary: no drag
    touch(0, TouchPhase::Moved, {320, 305});
    // The last drag uses up the movement from (320, 305), a delta of (5, -5), so the up that
    // follows in the same frame has a delta of zero.
    touch(0, TouchPhase::Ended, {325, 300});  // moved while lifting: a last drag, then up
    engine.step();
    EXPECT_EQ(journal, (std::vector<std::string>{
                           "Pad down id=0 at 300,300 d=0,0 press=300,300",
                           "Pad drag id=0 at 310,305 d=10,5 press=300,300",
                           "Pad drag id=0 at 320,305 d=10,0 press=300,300",
                           "Pad drag id=0 at 325,300 d=5,-5 press=300,300",
                           "Pad up id=0 at 325,300 d=0,0 press=300,300",
                       }));
    EXPECT_FALSE(ui.isPressed(0));
}

TEST_F(UiEventsTest, TwoFingersOnTwoElementsAtOnce) {
    element("Left", {200, 200}, 100);
    element("Right", {1000, 200}, 100);
    std::vector<TouchInput> begin{{3, TouchPhase::Began, {200, 200}, {}}, {5, TouchPhase::Began, {1000, 210}, {}}};
    // Both fingers go in as one list, so their presses fall in the same frame and are journaled in
    // list order.
    in.setTouches(begin);
    engine.step();
    std::vector<TouchInput> move{{3, TouchPhase::Moved, {190, 200}, {}}, {5, TouchPhase::Moved, {1000, 230}, {}}};
    in.setTouches(move);
    engine.step();
    // Lifting finger 5 must leave finger 3 pressed, which shows that presses are kept per id.
    touch(5, TouchPhase::Ended, {1000, 230});
    EXPECT_TRUE(ui.isPressed(3));
    EXPECT_EQ(journal, (std::vector<std::string>{
                           "Left down id=3 at 200,200 d=0,0 press=200,200",
                           "Right down id=5 at 1000,210 d=0,0 press=1000,210",
                           "Left drag id=3 at 190,200 d=-10,0 press=200,200",
                           "Right drag id=5 at 1000,230 d=0,20 press=1000,210",
                           "Right up id=5 at 1000,230 d=0,0 press=1000,210",
                       }));
}

TEST_F(UiEventsTest, DragAndUpStayWithThePressedElement) {
    element("Stick", {100, 100}, 50);
    element("Other", {900, 600}, 200);
    touch(0, TouchPhase::Began, {100, 100});
    // The whole jump of (800, 500) arrives as one drag on the element first pressed. The one now
    // under the finger hears nothing, not even the up.
    touch(0, TouchPhase::Moved, {900, 600});  // over the other element now
    touch(0, TouchPhase::Ended, {900, 600});
    EXPECT_EQ(journal, (std::vector<std::string>{
                           "Stick down id=0 at 100,100 d=0,0 press=100,100",
                           "Stick drag id=0 at 900,600 d=800,500 press=100,100",
                           "Stick up id=0 at 900,600 d=0,0 press=100,100",
                       }));
}

TEST_F(UiEventsTest, MouseIsPointerMinusOne) {
    element("Field", {640, 360}, 400);
    in.setMouse({600, 300}, ButtonState::Down);
    engine.step();
    // Moving the position alone leaves the button held, so this frame gives a drag of (20, -10).
    in.setMousePosition({620, 290});  // held, carried
    engine.step();
    engine.step();  // held still: no drag
    in.setMouse({620, 290}, ButtonState::Up);
    engine.step();
    EXPECT_EQ(journal, (std::vector<std::string>{
                           "Field down id=-1 at 600,300 d=0,0 press=600,300",
                           "Field drag id=-1 at 620,290 d=20,-10 press=600,300",
                           "Field up id=-1 at 620,290 d=0,0 press=600,300",
                       }));
}

TEST_F(UiEventsTest, TopmostTargetTakesThePress) {
    struct Case {
        const char* what;
        bool frontRaycastTarget;
        bool frontActive;
        const char* expected;
    };
    const Case cases[] = {
        {"the later sibling lies on top", true, true, "Front"},
        {"raycastTarget false passes through", false, true, "Back"},
        {"an inactive element is not hit", true, false, "Back"},
    };
    for (const auto& c : cases) {
        // A fresh engine for each row keeps objects and held touches of one case out of the next.
        Engine local;
        std::vector<std::string> j;
        auto& cv = local.createObject("Canvas");
        cv.addComponent<Canvas>();
        for (const char* name : {"Back", "Front"}) {
            auto& o = local.createObject(name, &cv);
            // No position is set, so both squares lie at the same default place and cover the
            // pressed point. Only their order and flags decide who is hit.
            rectOf(o).setSize({300, 300});
            auto& img = o.addComponent<Image>();
            o.addComponent<Recorder>().journal = &j;
            if (std::string(name) == "Front") {
                img.raycastTarget = c.frontRaycastTarget;
                o.setActive(c.frontActive);
            }
        }
        local.system<Input>().setTouch({0, TouchPhase::Began, {640, 360}, {}});
        local.step();
        // Exactly one line means that the press did not reach the covered element as well. It also
        // guards the index used next.
        ASSERT_EQ(j.size(), 1u) << c.what;
        // The object's name is the part of the line before the first space.
        EXPECT_EQ(j[0].substr(0, j[0].find(' ')), c.expected) << c.what;
    }
}

TEST_F(UiEventsTest, OverlayLiesAboveACameraCanvasMadeLater) {
    element("OverlayButton", {640, 360}, 100);
    auto& cam = engine.createObject("Cam").addComponent<Camera>();
    auto& world = engine.createObject("WorldCanvas");
    auto& wc = world.addComponent<Canvas>();
    wc.renderMode = RenderMode::Camera;
    wc.worldCamera = cam;
    auto& panel = engine.createObject("WorldPanel", &world);  // centred on the view
    rectOf(panel).setSize({400, 400});
    panel.addComponent<Image>();
    panel.addComponent<Recorder>().journal = &journal;
    // This point lies in both rectangles. The overlay wins although the camera canvas was created
    // later, so creation order does not decide between the two modes.
    touch(0, TouchPhase::Began, {640, 360});
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].substr(0, 18), "OverlayButton down");
    // The button ends at x 690, while the panel, 400 wide around 640, reaches to 840. At 800 the
    // panel alone is hit.
    touch(1, TouchPhase::Began, {800, 360});  // outside the overlay button
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[1].substr(0, 15), "WorldPanel down");
}

TEST_F(UiEventsTest, NearestAncestorWithAHandlerReceivesEachEvent) {
    auto& panel = element("Panel", {640, 360}, 400);
    // The label has a graphic but no handler of its own, except for drags.
    auto& label = element("Label", {640, 360}, 100, &panel, /*recorder=*/false);
    label.addComponent<DragOnly>().journal = &journal;
    // The label is hit, but each event looks for its own handler from there upwards. Down and up
    // find none on the label and go to the panel, while the drag stops at the label.
    touch(1, TouchPhase::Began, {640, 360});
    touch(1, TouchPhase::Moved, {650, 360});
    touch(1, TouchPhase::Ended, {650, 360});
    EXPECT_EQ(journal, (std::vector<std::string>{
                           "Panel down id=1 at 640,360 d=0,0 press=640,360",
                           "Label dragonly d=10,0",
                           "Panel up id=1 at 650,360 d=0,0 press=640,360",
                       }));
    // The lookup returns the element that was hit, not the ancestor that would handle a press.
    EXPECT_EQ(ui.elementAt({640, 360}), &label);
    EXPECT_EQ(ui.elementAt({20, 20}), nullptr);
}

TEST_F(UiEventsTest, HandlerWithoutGraphicIsATarget) {
    element("Bare", {640, 360}, 100, nullptr, /*recorder=*/true, /*image=*/false);
    touch(0, TouchPhase::Began, {640, 360});
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].substr(0, 9), "Bare down");
}

TEST_F(UiEventsTest, FingerVanishingFromTheListIsReleased) {
    element("Pad", {300, 300}, 200);
    touch(0, TouchPhase::Began, {300, 300});
    // The finger disappears without an Ended phase. The press must still be closed with an up at
    // the last known position, or the element would stay held.
    in.clearTouches();
    engine.step();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[1], "Pad up id=0 at 300,300 d=0,0 press=300,300");
}

TEST_F(UiEventsTest, PressCarriesTheCanvasCamera) {
    auto& e1 = element("Overlay", {640, 360}, 100, nullptr, false);
    auto& overlayProbe = e1.addComponent<CameraProbe>();
    touch(0, TouchPhase::Began, {640, 360});
    EXPECT_EQ(overlayProbe.seen, nullptr);
    // The press has to end before the same id can begin again below.
    touch(0, TouchPhase::Ended, {640, 360});

    auto& camObject = engine.createObject("Cam");
    auto& cam = camObject.addComponent<Camera>();
    canvas.renderMode = RenderMode::Camera;
    canvas.worldCamera = cam;
    // Canvas units are still pixels in camera mode, so the element keeps its place on the screen
    // and the same point hits it.
    touch(0, TouchPhase::Began, {640, 360});
    EXPECT_EQ(overlayProbe.seen, &cam);
}

TEST_F(UiEventsTest, DispatchAllocatesNothingOnceWarm) {
    auto& a = element("A", {200, 200}, 100, nullptr, false).addComponent<Counter>();
    auto& b = element("B", {900, 200}, 100, nullptr, false).addComponent<Counter>();
    // Ten frames make one gesture: frame 0 presses, frames 1 to 8 move one pixel each and frame 9
    // releases. Finger 0 and the mouse are both on A, finger 1 is on B.
    auto frame = [&](int i) {
        TouchPhase phase = i % 10 == 0 ? TouchPhase::Began : i % 10 == 9 ? TouchPhase::Ended : TouchPhase::Moved;
        float x = static_cast<float>(i % 10);
        in.setTouch({0, phase, {200 + x, 200}, {}});
        in.setTouch({1, phase, {900, 200 + x}, {}});
        in.setMouse({200 + x, 210}, i % 10 == 0   ? ButtonState::Down
                                    : i % 10 == 9 ? ButtonState::Up
                                                  : ButtonState::Held);
        // The input is published before the UI reads it. Calling these stages in place of a full
        // engine step keeps the other systems out of the allocation count.
        in.publishInput();
        ui.publishInput();
        ui.afterLateUpdate();
    };
    // Twenty frames are two whole gestures, so buffers have grown and no press is left open when
    // the count starts.
    for (int i = 0; i < 20; ++i) frame(i);
    int before = a.events + b.events;
    const auto allocations = alloc_count::allocationsDuring([&] {
        for (int i = 20; i < 60; ++i) frame(i);
    });
    EXPECT_EQ(allocations, 0u);
    // Proves that events really flowed while counting. A finger gives 11 per gesture, one down,
    // nine drags and one up, so two fingers over four gestures reach 88 and the mouse has to
    // supply the rest.
    EXPECT_GT(a.events + b.events, before + 100);
}

}  // namespace
