// WaitBool, NextFrameEvent2, ObjectHasActive, FloatDivideGiveValue, SetPositionToSelf, SetParentResetOnExit,
// DropdownSetValue.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "actions/DropdownSetValue.h"
#include "actions/FloatDivideGiveValue.h"
#include "actions/NextFrameEvent2.h"
#include "actions/ObjectHasActive.h"
#include "actions/SetParentResetOnExit.h"
#include "actions/SetPositionToSelf.h"
#include "actions/WaitBool.h"
#include "actions/action_world.h"
#include "platform/fsm/stock_actions.h"
#include "platform/input/ui.h"

using namespace platform;

// ---- WaitBool ----

namespace {
// A world with one WaitBool whose duration and result are both variables, so a test can alter the
// duration or clear the result while the machine runs.
struct Waiting : ActionWorld {
    WaitBool& wait;
    explicit Waiting(float seconds, bool realTime = false) : wait(add<WaitBool>()) {
        wait.time.bind(var("time", seconds));
        wait.finishbool.bind(var("done", false));
        wait.realTime = realTime;
    }
    bool done() const { return value<bool>("done"); }
};
}  // namespace

// Zero and negative durations finish during the enter itself. The single state change is the entry
// into the starting state, so finishing did not move the machine anywhere.
TEST(WaitBool, NoTimeEndsAtEnter) {
    for (float t : {0.0f, -1.0f}) {
        Waiting w(t);
        w.step();
        EXPECT_TRUE(w.done());
        EXPECT_TRUE(w.wait.finished());
        EXPECT_EQ(w.events("FINISHED"), 1);
        EXPECT_EQ(w.brain.stateChanges().size(), 1u);
    }
}

TEST(WaitBool, GameTimeWait) {
    Waiting w(1);
    // 0.95 and then 0.95 + 0.1 = 1.05 seconds bracket the one-second wait, with a margin that
    // keeps the result independent of where frames fall.
    w.engine.stepSeconds(0.95);
    EXPECT_FALSE(w.done());
    w.engine.stepSeconds(0.1);
    EXPECT_TRUE(w.done());
    EXPECT_TRUE(w.wait.finished());
    EXPECT_EQ(w.events("FINISHED"), 1);
}

TEST(WaitBool, PausedGameTimeVersusRealTime) {
    for (bool realTime : {false, true}) {
        SCOPED_TRACE(realTime ? "real time" : "game time");
        Waiting w(2, realTime);
        // At time scale 0 the game clock stands still. After 1.9 + 0.15 = 2.05 seconds only the
        // real-time wait has ended, and ten more seconds do not end the other.
        w.engine.time().timeScale = 0;
        w.engine.stepSeconds(1.9);
        EXPECT_FALSE(w.done());
        w.engine.stepSeconds(0.15);
        EXPECT_EQ(w.done(), realTime);
        w.engine.stepSeconds(10);
        EXPECT_EQ(w.done(), realTime);
    }
}

TEST(WaitBool, LoweredTimeEndsAtTheNextUpdate) {
    Waiting w(5);
    w.step(30);
    EXPECT_FALSE(w.done());
    // The duration is read again in each update, not fixed at enter. The time already waited
    // exceeds the new 0.2 seconds, so the very next update ends the wait.
    w.brain.setVariable("time", 0.2f);
    w.step();
    EXPECT_TRUE(w.done());
}

TEST(WaitBool, EveryEnterRestartsTheWait) {
    Waiting w(1);
    w.other();
    w.engine.stepSeconds(1.05);
    ASSERT_TRUE(w.done());
    w.brain.sendEvent("LEAVE");
    // Cleared by hand while the state is inactive, since the flag is still true from the first
    // wait and would hide whether the second one has ended.
    w.brain.setVariable("done", false);
    w.brain.sendEvent("BACK");
    // Counted from the first enter, well over a second has passed by now. The flag stays false
    // only because the second enter took a new starting time, and 0.5 + 0.55 = 1.05 seconds then
    // completes the wait.
    w.engine.stepSeconds(0.5);
    EXPECT_FALSE(w.done());
    w.engine.stepSeconds(0.55);
    EXPECT_TRUE(w.done());
}

// ---- NextFrameEvent2 ----

TEST(NextFrameEvent2, SendsAtTheEndOfTheFrameOfItsFirstUpdate) {
    ActionWorld w;
    // Starting in the other state lets the test enter the action's state by an event between two
    // frames, and so separates the enter from the first update.
    w.brain.setStartState("Other");
    w.other();
    auto& next = w.add<NextFrameEvent2>();
    next.sendEvent = "NEXT";
    w.run.addTransition("NEXT", "Other");
    w.step();  // the machine starts in "Other"

    w.brain.sendEvent("BACK");  // enters between frames: nothing is sent at enter
    EXPECT_EQ(w.events("NEXT"), 0);
    EXPECT_FALSE(next.finished());

    int atRender = -1;  // NEXT count when the frame's rendering data is final, before end-of-frame routines
    // The observer runs after the updates and before the end-of-frame routines. A count of 0 here
    // and 1 after the step places the event at the very end of the frame.
    w.engine.addFrameObserver([&] { atRender = w.events("NEXT"); });
    w.step();
    EXPECT_EQ(atRender, 0);
    EXPECT_EQ(w.events("NEXT"), 1);
    for (const ReceivedEvent& e : w.brain.receivedEvents())
        if (e.name == "NEXT") {
            // The event carries the number of the frame just run, so despite the action's name it
            // is not put off to the next one.
            EXPECT_EQ(e.frame, w.engine.time().frameCount);
        }
    EXPECT_EQ(w.brain.activeStateName(), "Other");
    EXPECT_TRUE(next.finished());
    w.step(3);
    EXPECT_EQ(w.events("NEXT"), 1);
}

// The send is already scheduled when the observer leaves the state in the middle of the frame, and
// leaving does not cancel it. Whoever leaves early must expect the event to reach the next state.
TEST(NextFrameEvent2, StillSendsWhenTheStateWasLeftLaterInTheFrame) {
    ActionWorld w;
    w.other();
    auto& next = w.add<NextFrameEvent2>();
    next.sendEvent = "NEXT";
    w.engine.addFrameObserver([&] {
        // The check keeps LEAVE from being sent again in frames where the machine is already
        // elsewhere.
        if (w.brain.activeStateName() == "Run") w.brain.sendEvent("LEAVE");
    });
    w.step();
    EXPECT_EQ(w.brain.activeStateName(), "Other");
    EXPECT_EQ(w.events("NEXT"), 1);
    EXPECT_TRUE(next.finished());
}

// ---- ObjectHasActive ----

TEST(ObjectHasActive, ActiveInTheHierarchy) {
    // `self` and `parent` are the objects' own active flags. The result is true only if both are,
    // because an inactive parent also switches off its children.
    struct Case {
        const char* name;
        bool self, parent, expected;
    };
    const Case cases[] = {
        {"active", true, true, true},
        {"inactive parent", true, false, false},
        {"inactive itself", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActionWorld w;
        SceneObject& room = w.object("Room");
        SceneObject& lamp = w.object("Lamp");
        lamp.setParent(&room);
        lamp.setActive(c.self);
        room.setActive(c.parent);
        auto& test = w.add<ObjectHasActive>();
        test.gameObject.setObject(&lamp);
        test.trueEvent = "ON";
        test.falseEvent = "OFF";
        // Starts as the opposite of the expected result, so the check fails if the action writes
        // nothing.
        test.storeResult.bind(w.var("lit", !c.expected));
        w.step();
        EXPECT_EQ(w.value<bool>("lit"), c.expected);
        EXPECT_EQ(w.events("ON"), c.expected ? 1 : 0);
        EXPECT_EQ(w.events("OFF"), c.expected ? 0 : 1);
        EXPECT_TRUE(test.finished());
    }
}

TEST(ObjectHasActive, NoObjectDoesNothingAndEveryFrameRepeats) {
    ActionWorld w;
    auto& none = w.add<ObjectHasActive>();  // reset leaves no object
    none.storeResult.bind(w.var("a", true));
    none.falseEvent = "OFF";
    auto& each = w.add<ObjectHasActive>();
    each.gameObject.setOwner();
    each.trueEvent = "ON";
    each.everyFrame = true;
    w.step(2);
    // The variable keeps its initial true and no false event is sent. A missing object is thus not
    // treated as an inactive one.
    EXPECT_TRUE(w.value<bool>("a"));
    EXPECT_EQ(w.events("OFF"), 0);
    EXPECT_EQ(w.events("ON"), 3);  // enter and two updates
}

// ---- FloatDivideGiveValue ----

TEST(FloatDivideGiveValue, PlainFloatDivision) {
    // Division by zero is not special-cased and follows float rules: 1 / 0 is infinity, -1 / 0 is
    // negative infinity and 0 / 0 is NaN. A user of the result has to be ready for those values.
    struct Case {
        float a, b, expected;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {{7, 2, 3.5f}, {1, 0, inf}, {-1, 0, -inf}, {0, 0, std::nanf("")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " / " + std::to_string(c.b));
        ActionWorld w;
        auto& d = w.add<FloatDivideGiveValue>();
        d.floatVariable.bind(w.var("a", c.a));
        d.divideBy = c.b;
        d.value.bind(w.var("q", 0.0f));
        w.step();
        const float q = w.value<float>("q");
        // NaN compares unequal even to itself, so it needs its own check.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(q));
        } else {
            EXPECT_EQ(q, c.expected);
        }
        // The quotient goes only to `value`, and the dividend keeps its number.
        EXPECT_EQ(w.value<float>("a"), c.a);
        EXPECT_TRUE(d.finished());
    }
}

TEST(FloatDivideGiveValue, EveryFrameFollowsTheDividend) {
    ActionWorld w;
    auto& d = w.add<FloatDivideGiveValue>();
    d.floatVariable.bind(w.var("a", 8.0f));
    d.divideBy = 4.0f;
    d.value.bind(w.var("q", 0.0f));
    d.everyFrame = true;
    w.step();
    // The first frame stores 8 / 4 = 2. With the dividend changed to 10 the next update stores 10
    // / 4 = 2.5, and the action stays unfinished so that it can go on.
    w.brain.setVariable("a", 10.0f);
    w.step();
    EXPECT_EQ(w.value<float>("q"), 2.5f);
    EXPECT_FALSE(d.finished());
}

// ---- SetPositionToSelf ----

TEST(SetPositionToSelf, FlagsChooseThePassAndTheRepeat) {
    struct Case {
        bool everyFrame, lateUpdate;
        // Marker's x after frames 1 and 3; the owner walks +1 per frame from x = 0 in each update.
        float afterFirst, afterThird;
        bool finished;
    };
    const Case cases[] = {
        {false, false, 0, 0, true},  // at enter, before the owner's first step
        {true, false, 0, 2, false},  // in the update pass, before the walk of that frame
        {false, true, 1, 1, true},   // after the first frame's walk, once
        {true, true, 1, 3, false},   // after every frame's walk
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "everyFrame " << c.everyFrame << ", lateUpdate " << c.lateUpdate);
        ActionWorld w;
        // A quarter of a second at a speed of 4 moves the owner exactly 1 unit per frame, and both
        // numbers are exact in binary.
        w.engine.setFrameDuration(0.25);
        SceneObject& marker = w.object("Marker", Vec3(0, 5, 0));
        auto& put = w.add<SetPositionToSelf>();
        put.gameObject.bind(w.var("marker", Ref<SceneObject>(&marker)));
        put.everyFrame = c.everyFrame;
        put.lateUpdate = c.lateUpdate;
        // Must be added after the position action. Actions update in the order they were added, so
        // the marker is placed before the owner walks, which is what separates the update pass
        // from the late one.
        auto& walk = w.add<MoveByVector>();
        walk.vector = Vec3(4, 0, 0);
        w.step();
        EXPECT_FLOAT_EQ(marker.position().x, c.afterFirst);
        // The marker starts at y = 5, so a y of 0 proves it was placed even in the cases where x
        // is expected to stay 0.
        EXPECT_EQ(marker.position().y, 0);
        w.step(2);
        EXPECT_FLOAT_EQ(marker.position().x, c.afterThird);
        EXPECT_EQ(put.finished(), c.finished);
        // The request follows the flag alone and is still there after a one-time action has
        // finished.
        EXPECT_EQ(w.brain.lateUpdatesRequested(), c.lateUpdate);
    }
}

TEST(SetPositionToSelf, LeavesRotationAndScaleAlone) {
    ActionWorld w;
    w.owner.setPosition(Vec3(3, 1, 2));
    w.owner.setEulerAngles(Vec3(0, 90, 0));
    SceneObject& marker = w.object("Marker");
    marker.setLocalScale(Vec3(2.0f));
    auto& put = w.add<SetPositionToSelf>();
    put.gameObject = Ref<SceneObject>(&marker);
    w.step();
    EXPECT_EQ(marker.position(), Vec3(3, 1, 2));
    // Quat takes w first, so this is the identity: the owner's 90 degree turn was not copied to
    // the marker.
    EXPECT_EQ(marker.rotation(), Quat(1, 0, 0, 0));
    EXPECT_EQ(marker.localScale(), Vec3(2.0f));
    EXPECT_TRUE(put.finished());
}

// The message belongs to the enter, so three frames of repeated updates log it once. The action
// also stays unfinished, as everyFrame asks.
TEST(SetPositionToSelf, EmptyObjectMovesNothingAndSaysSoOncePerEnter) {
    ActionWorld w;
    auto& put = w.add<SetPositionToSelf>();
    put.everyFrame = true;
    w.step(3);
    EXPECT_EQ(w.engine.log().count("SetPositionToSelf in state \"Run\" of machine \"Brain\" on Enemy: gameObject "
                                   "names no object; nothing is moved"),
              1);
    EXPECT_FALSE(put.finished());
}

// ---- SetParentResetOnExit ----

TEST(SetParentResetOnExit, EmptyParentUnparentsAndExitRestoresInPlace) {
    ActionWorld w;
    w.other();
    SceneObject& hand = w.object("Hand", Vec3(1, 2, 3));
    // Rotation and scale on the parent make its local space differ from the world's, so a mix-up
    // of local and world positions would show.
    hand.setEulerAngles(Vec3(0, 30, 0));
    hand.setLocalScale(Vec3(2.0f));
    SceneObject& key = w.object("Key");
    key.setParent(&hand, false);
    key.setLocalPosition(Vec3(0.5f, 0, 0));
    const Vec3 world = key.position();

    auto& p = w.add<SetParentResetOnExit>();
    p.gameObject.setObject(&key);
    // A bound variable that holds no object means "no parent", so the key is moved to the top
    // level instead of being left alone.
    p.parent.bind(w.var("none", Ref<SceneObject>()));
    p.resetonexitparent = Ref<SceneObject>(&hand);
    w.step();
    EXPECT_EQ(key.parent(), nullptr);
    EXPECT_NEAR(glm::length(key.position() - world), 0.0f, 1e-5f);
    // The action does not finish after the enter, since its second half runs when the state is
    // left.
    EXPECT_FALSE(p.finished());

    // Leaving puts the key under the hand again while keeping its world position. The local offset
    // therefore comes back as 0.5 on x, apart from rounding.
    w.brain.sendEvent("LEAVE");
    EXPECT_EQ(key.parent(), &hand);
    EXPECT_NEAR(glm::length(key.position() - world), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::length(key.localPosition() - Vec3(0.5f, 0, 0)), 0.0f, 1e-5f);
}

TEST(SetParentResetOnExit, ResetsAndLocalValues) {
    ActionWorld w;
    SceneObject& hand = w.object("Hand", Vec3(4, 0, 0));
    hand.setEulerAngles(Vec3(0, 90, 0));
    SceneObject& key = w.object("Key", Vec3(1, 1, 1));
    key.setEulerAngles(Vec3(10, 0, 0));

    auto& p = w.add<SetParentResetOnExit>();
    p.gameObject.setObject(&key);
    p.parent = Ref<SceneObject>(&hand);
    // With false the local values are carried over unchanged. The key had no parent before, so its
    // local rotation of 10 degrees about x equals its former world rotation, while the position is
    // reset to zero separately.
    p.worldPositionStays = false;
    p.resetLocalPosition = true;
    p.resetLocalRotation = false;
    w.step();
    EXPECT_EQ(key.parent(), &hand);
    EXPECT_EQ(key.localPosition(), Vec3(0.0f));
    // Kept local values: the local rotation is still the old world one.
    EXPECT_NEAR(key.localEulerAngles().x, 10.0f, 1e-3f);

    p.resetLocalRotation = true;
    p.resetonexitparent = Ref<SceneObject>(&hand);
    // A transition from the state to itself runs exit and enter within one event, without a frame
    // in between.
    w.run.addTransition("AGAIN", "Run");
    key.setLocalPosition(Vec3(3, 0, 0));
    w.brain.sendEvent("AGAIN");  // exit re-parents to the same parent and resets, then enter does it again
    EXPECT_EQ(key.localPosition(), Vec3(0.0f));
    EXPECT_EQ(key.localRotation(), Quat(1, 0, 0, 0));
}

// Two actions that must do nothing: one has a parent but no object to move, the other would put A
// under its own child B. The LEAVE event makes sure that the exit leaves the hierarchy alone too.
TEST(SetParentResetOnExit, NoObjectOrCycleChangesNothing) {
    ActionWorld w;
    w.other();
    SceneObject& a = w.object("A");
    SceneObject& b = w.object("B");
    b.setParent(&a);
    auto& none = w.add<SetParentResetOnExit>();
    none.parent = Ref<SceneObject>(&a);
    auto& cycle = w.add<SetParentResetOnExit>();
    cycle.gameObject.setObject(&a);
    cycle.parent = Ref<SceneObject>(&b);
    w.step();
    w.brain.sendEvent("LEAVE");
    EXPECT_EQ(a.parent(), nullptr);
    EXPECT_EQ(b.parent(), &a);
}

// ---- DropdownSetValue ----

namespace {
// A dropdown with three options, a caption and a listener that counts notifications. Panel and
// caption are declared before the components added to them, because members are initialised in
// that order.
struct Menu : ActionWorld {
    SceneObject& panel = object("Panel");
    Dropdown& widget = panel.addComponent<Dropdown>();
    SceneObject& caption = object("Caption");
    Text& label = caption.addComponent<Text>();
    int heard = 0;
    std::vector<int> indices;

    Menu() {
        widget.options = {"a", "b", "c"};
        widget.captionText = Ref<Text>(&label);
        // The listener captures `this` and writes to the counters, so the Menu has to stay at its
        // address while the widget can call it.
        widget.addValueChangedListener(panel, [this](int i) {
            ++heard;
            indices.push_back(i);
        });
    }
};
}  // namespace

TEST(DropdownSetValue, ClampsThroughTheWidgetAndRepeatsPastTheEnd) {
    for (bool everyFrame : {false, true}) {
        SCOPED_TRACE(everyFrame ? "every frame" : "once");
        Menu w;
        auto& set = w.add<DropdownSetValue>();
        set.gameObject.setObject(&w.panel);
        // The highest valid index is 2, so the widget clamps 5 to 2. The action goes on comparing
        // the widget's 2 with its own 5, which is why everyFrame notifies the listeners each time
        // though the index stays put.
        set.value = 5;
        set.everyFrame = everyFrame;
        w.step(3);
        EXPECT_EQ(w.widget.value, 2);
        EXPECT_EQ(w.label.text, "c");
        // Enter, then (every frame) three updates: 2 differs from 5 each time.
        EXPECT_EQ(w.heard, everyFrame ? 4 : 1);
        EXPECT_EQ(set.finished(), !everyFrame);
        EXPECT_EQ(set.dropDown.get(), &w.widget);
    }
}

TEST(DropdownSetValue, EqualIndexNotifiesNobody) {
    Menu w;
    w.widget.setValue(1);
    // Discards what the listener heard while the widget was being prepared, so that only calls
    // caused by the action count.
    w.heard = 0;
    auto& set = w.add<DropdownSetValue>();
    set.gameObject.setObject(&w.panel);
    set.value.bind(w.var("choice", 1));
    set.everyFrame = true;
    w.step(2);
    EXPECT_EQ(w.heard, 0);
    // The first of the two updates sees 1 against 0 and sets the widget, and the second finds them
    // equal. One change therefore gives exactly one notification.
    w.brain.setVariable("choice", 0);
    w.step(2);
    EXPECT_EQ(w.heard, 1);
    EXPECT_EQ(w.label.text, "a");
}

TEST(DropdownSetValue, MissingWidgetKeepsTheLastOne) {
    Menu w;
    w.other();
    SceneObject& bare = w.object("Bare");
    auto& set = w.add<DropdownSetValue>();
    set.gameObject.bind(w.var("target", Ref<SceneObject>(&bare)));
    set.value = 1;
    // Entering with an object that has no Dropdown logs the missing component, leaves `dropDown`
    // null and finishes without touching the panel's widget.
    w.step();
    EXPECT_EQ(w.engine.log().count("Missing component: Dropdown on: Bare"), 1);
    EXPECT_EQ(set.dropDown.get(), nullptr);
    EXPECT_EQ(w.heard, 0);
    EXPECT_TRUE(set.finished());

    w.brain.sendEvent("LEAVE");
    w.brain.setVariable("target", Ref<SceneObject>(&w.panel));
    w.brain.sendEvent("BACK");
    EXPECT_EQ(w.widget.value, 1);

    // Back on an object without the widget: the widget found before is still the one that is set.
    w.brain.sendEvent("LEAVE");
    w.brain.setVariable("target", Ref<SceneObject>(&bare));
    // A new value makes the reuse visible: the widget can only reach 2 if the action still sets
    // the one it found on the panel.
    set.value = 2;
    w.brain.sendEvent("BACK");
    EXPECT_EQ(w.widget.value, 2);
}
