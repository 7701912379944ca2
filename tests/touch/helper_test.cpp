/*
 * Checks how TouchpadInputHelper turns raw touches and the mouse into pointer calls on the
 * Touchpad of its own object, with the UI events kept out. RecordingPad writes each call down as
 * text before passing it on. A test sets the input, steps the engine once so that the helper reads
 * it, and compares the notes and LastFingerId, which is -1 while no finger is tracked. The input
 * has to be set before the step.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Touch Controls/Scripts/Controllers/InputHelpers/TouchpadInputHelper.h"
#include "Touch Controls/Scripts/Controllers/Touchpad.h"
#include "touch_world.h"

using namespace platform;
using namespace Tapzo;

namespace {

// A touch pad that notes every event it is fed (its pointer-down's own drag step is not an event fed).
struct RecordingPad : Touchpad {
    PLATFORM_COMPONENT(RecordingPad)
    std::vector<std::string> events;
    // True while the base class handles a press. That handler calls the virtual onDrag, which
    // lands in the override below; without the flag each "down" would be followed by a "drag" that
    // the helper never sent.
    bool inDown = false;
    // Rounds to whole pixels, so a real but tiny delta is noted as "0,0". The mouse table relies
    // on this to tell a tiny drag from no drag.
    static std::string str(Vec2 v) {
        return std::to_string(int(std::lround(v.x))) + "," + std::to_string(int(std::lround(v.y)));
    }
    void onPointerDown(PointerEvent& e) override {
        events.push_back("down " + str(e.position));
        inDown = true;
        Touchpad::onPointerDown(e);
        inDown = false;
    }
    void onDrag(PointerEvent& e) override {
        // Only the note is left out; the drag itself is always passed on, so the pad behaves as it
        // would without recording.
        if (!inDown) events.push_back("drag " + str(e.delta));
        Touchpad::onDrag(e);
    }
    void onPointerUp(PointerEvent& e) override {
        events.push_back("up " + str(e.position));
        Touchpad::onPointerUp(e);
    }
};

// A pad covering the screen's bottom-left 400 x 400 pixels, fed by its helper only: its image is no target
// for the UI events.
struct HelperTest : TouchWorld {
    // pad and helper must stay declared before padObject. makePad fills them while padObject is
    // being initialised; declared later, their null initialisers would run afterwards and wipe the
    // pointers.
    RecordingPad* pad = nullptr;
    TouchpadInputHelper* helper = nullptr;
    SceneObject& padObject = makePad();

    SceneObject& makePad() {
        auto& o = element("LookPad", {200, 200}, {400, 400});
        o.addComponent<Image>().raycastTarget = false;
        pad = &o.addComponent<RecordingPad>();
        pad->PreserveInertia = false;
        // Added after the pad, because the helper looks for a Touchpad on its own object and
        // reports an error when there is none.
        helper = &o.addComponent<TouchpadInputHelper>();
        return o;
    }
    // Sets the touches for one frame and runs that frame, so each call in a test is one step in
    // time.
    void touches(std::vector<TouchInput> list) {
        in.setTouches(list);
        engine.step();
    }
};

TEST_F(HelperTest, LinksThePadOnItsObject) {
    EXPECT_EQ(helper->_linkedTouchpad.get(), pad);
    EXPECT_EQ(helper->_touchpadTouchRect.get(), padObject.getComponent<RectTransform>());
    EXPECT_TRUE(helper->PointerEventDataCache.has_value());
    EXPECT_EQ(helper->UiRootCamera.get(), nullptr) << "the overlay canvas has no world camera";
}

// Finger 3 is listed first and is taken; finger 5 begins on the pad in the same frame and is never
// picked up, even while it moves alone. Only finger 3's end frees the helper.
TEST_F(HelperTest, OnlyTheFirstOfTwoFingersIsTrackedForTheWholeGesture) {
    touches({{3, TouchPhase::Began, {100, 100}, {}}, {5, TouchPhase::Began, {150, 150}, {}}});
    EXPECT_EQ(helper->LastFingerId, 3);
    touches({{3, TouchPhase::Moved, {110, 100}, {}}, {5, TouchPhase::Moved, {170, 150}, {}}});
    in.setTouch({5, TouchPhase::Moved, {200, 150}, {}});  // finger 3 rests
    engine.step();
    in.setTouch({5, TouchPhase::Ended, {200, 150}, {}});
    engine.step();
    EXPECT_EQ(helper->LastFingerId, 3) << "the second finger ending changes nothing";
    in.setTouch({3, TouchPhase::Ended, {110, 100}, {}});
    engine.step();
    EXPECT_EQ(helper->LastFingerId, -1);
    EXPECT_EQ(pad->events, (std::vector<std::string>{"down 100,100", "drag 10,0", "up 110,100"}));
    EXPECT_FALSE(pad->_isCurrentlyTweaking);
}

// The pad ends at x = 400, so the touch at 700 misses it. A finger is taken up only in its Began
// phase, so sliding onto the pad later does not count.
TEST_F(HelperTest, TouchesOutsideThePadOrNotBeginningAreIgnored) {
    touches({{1, TouchPhase::Began, {700, 100}, {}}});  // outside
    touches({{1, TouchPhase::Moved, {100, 100}, {}}});  // onto the pad, but it began elsewhere
    touches({{1, TouchPhase::Ended, {100, 100}, {}}});
    EXPECT_EQ(helper->LastFingerId, -1);
    EXPECT_TRUE(pad->events.empty());
}

// While finger 1 is still tracked, finger 2 gets no "down", and neither does finger 1 when it
// begins again. Its end at last produces the one "up" and resets the id.
TEST_F(HelperTest, ACancelledFingerStaysTrackedUntilThatIdEnds) {
    touches({{1, TouchPhase::Began, {100, 100}, {}}});
    touches({{1, TouchPhase::Cancelled, {100, 100}, {}}});
    touches({{2, TouchPhase::Began, {120, 120}, {}}});
    EXPECT_EQ(helper->LastFingerId, 1) << "a cancel is not handled";
    touches({{2, TouchPhase::Ended, {120, 120}, {}}});
    touches({{1, TouchPhase::Began, {90, 90}, {}}});
    touches({{1, TouchPhase::Ended, {90, 90}, {}}});
    EXPECT_EQ(helper->LastFingerId, -1);
    EXPECT_EQ(pad->events, (std::vector<std::string>{"down 100,100", "up 90,90"}));
}

TEST_F(HelperTest, TheMouseStandsInAsFinger255) {
    struct Step {
        const char* what;
        Vec2 position;
        ButtonState button;
        std::vector<std::string> fed;  // events fed in this frame
        int lastFingerId;
    };
    // The rows run in order on one helper, and each delta counts from the row before: (53, 46) -
    // (50, 50) = (3, -4). The two tiny moves lie on either side of the threshold: 0.00002 squared
    // is 4e-10, below 1e-9, while the next step of 0.00018 squares to about 3.2e-8.
    const Step steps[] = {
        {"moving without the button", {50, 50}, ButtonState::None, {}, -1},
        {"press on the pad", {50, 50}, ButtonState::Down, {"down 50,50"}, 255},
        {"held and moved: ten times the mouse axes", {53, 46}, ButtonState::Held, {"drag 3,-4"}, 255},
        {"held still", {53, 46}, ButtonState::Held, {}, 255},
        {"a delta with squared length under 1e-9", {53.00002f, 46}, ButtonState::Held, {}, 255},
        {"a delta just over the threshold", {53.0002f, 46}, ButtonState::Held, {"drag 0,0"}, 255},
        {"release", {53, 46}, ButtonState::Up, {"up 53,46"}, -1},
        {"a press beside the pad", {600, 600}, ButtonState::Down, {}, -1},
        {"its release", {600, 600}, ButtonState::Up, {}, -1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Each row lists only its own frame's events, so the earlier notes are dropped while the
        // tracked finger carries over.
        pad->events.clear();
        in.setMouse(s.position, s.button);
        engine.step();
        EXPECT_EQ(pad->events, s.fed);
        EXPECT_EQ(helper->LastFingerId, s.lastFingerId);
    }
}

// The mouse press lies on the pad and would otherwise add "down 50,50" and set the id to 255.
TEST_F(HelperTest, AHandledTouchKeepsTheMouseOutOfThatFrame) {
    touches({{0, TouchPhase::Began, {100, 100}, {}}});
    in.setTouch({0, TouchPhase::Moved, {104, 103}, {}});
    in.setMouse({50, 50}, ButtonState::Down);
    engine.step();
    EXPECT_EQ(pad->events, (std::vector<std::string>{"down 100,100", "drag 4,3"}));
    EXPECT_EQ(helper->LastFingerId, 0);
}

// The touch hits the fixture's own pad as well, so only the lonely helper's id is checked. The
// message must appear once, even though a frame runs afterwards.
TEST_F(HelperTest, WithoutAPadItReportsAndDoesNothing) {
    auto& o = element("Lonely", {200, 200}, {100, 100});
    auto& lonely = o.addComponent<TouchpadInputHelper>();
    touches({{0, TouchPhase::Began, {200, 200}, {}}});
    EXPECT_EQ(lonely.LastFingerId, -1);
    EXPECT_EQ(errors(), std::vector<std::string>{"TouchpadInputHelper on Lonely: no Touchpad on the same object"});
}

}  // namespace
