/*
 * Feeds touches, mouse, keys, buttons and axes into the input system and checks what each frame
 * reads. Values set by the caller wait until the next engine step and then hold for that whole
 * frame, so every case sets first, steps, and then reads. What is not set again is carried over: a
 * touch becomes stationary, a pressed button stays held without a new edge, and an axis keeps its
 * value.
 */
#include "platform/input/input.h"

#include <gtest/gtest.h>

#include <vector>

using namespace platform;

namespace {

struct InputTest : ::testing::Test {
    Engine engine;
    // A reference into the engine, so the engine has to be declared first.
    Input& in = engine.system<Input>();
};

TEST_F(InputTest, TouchPhasesCarryAsStationaryAndEndedTouchesDrop) {
    std::vector<TouchInput> first{{0, TouchPhase::Began, {100, 100}, {}}, {1, TouchPhase::Began, {500, 300}, {}}};
    in.setTouches(first);
    EXPECT_EQ(in.touchCount(), 0) << "the next frame's input is not visible before that frame";

    engine.step();
    ASSERT_EQ(in.touchCount(), 2);
    EXPECT_EQ(in.touch(0).phase, TouchPhase::Began);
    EXPECT_EQ(in.touch(0).deltaPosition, Vec2(0));

    // Nothing is set for this frame, so both touches are carried over and lose their Began phase.
    engine.step();
    ASSERT_EQ(in.touchCount(), 2);
    EXPECT_EQ(in.touch(1).phase, TouchPhase::Stationary);
    EXPECT_EQ(in.touch(1).position, Vec2(500, 300));

    // Updates one finger by its id and leaves the others alone. Going from (100, 100) to (110, 95)
    // gives the delta (10, -5).
    in.setTouch({0, TouchPhase::Moved, {110, 95}, {}});  // finger 1 stays as it is
    engine.step();
    ASSERT_EQ(in.touchCount(), 2);
    EXPECT_EQ(in.touch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(in.touch(0).deltaPosition, Vec2(10, -5)) << "delta defaults to the movement since the last frame";
    EXPECT_EQ(in.touch(1).phase, TouchPhase::Stationary);

    in.setTouch({0, TouchPhase::Ended, {110, 95}, {}});
    // The movement since the last frame would be (20, 0), but the delta given here wins.
    in.setTouch({1, TouchPhase::Moved, {520, 300}, Vec2(3, 4)});  // an explicit delta is kept
    engine.step();
    EXPECT_EQ(in.touch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(in.touch(1).deltaPosition, Vec2(3, 4));

    // An ended touch is readable for one frame, so that its end can be noticed, and is dropped in
    // the next.
    engine.step();
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.touch(0).fingerId, 1) << "the list closes up: index 0 is now finger 1";
    EXPECT_EQ(in.touch(0).phase, TouchPhase::Stationary);
    EXPECT_EQ(in.touch(3).fingerId, -1) << "out of range reads an empty record";
    EXPECT_EQ(in.touch(-1).fingerId, -1);
    EXPECT_EQ(in.findTouch(0), nullptr);
}

// Records the touch count its update hook sees in each frame.
struct Probe : Component {
    PLATFORM_COMPONENT(Probe)
    std::vector<int> counts;
    void update() override { counts.push_back(input().touchCount()); }
};

TEST_F(InputTest, TouchInputIsVisibleToPerFrameHooksOfItsFrame) {
    auto& probe = engine.createObject("probe").addComponent<Probe>();
    in.setTouch({7, TouchPhase::Began, {1, 1}, {}});
    engine.step();
    in.setTouch({7, TouchPhase::Cancelled, {1, 1}, {}});
    engine.step();
    engine.step();
    // The cancelled touch still counts in its own frame and is gone in the one after.
    EXPECT_EQ(probe.counts, (std::vector<int>{1, 1, 0}));
}

// What the caller sets before a frame (or nothing), and the edges that frame reads. Shared by the mouse's
// button and the named buttons, which follow the same carrying rules.
struct EdgeFrame {
    // Empty means that the caller sets nothing and the frame runs on the carried state, which
    // differs from setting ButtonState::None.
    std::optional<ButtonState> set;
    bool held, down, up;
};
// The rows form one continuous sequence: each starts from the state the row before it left, so
// they cannot be reordered or run singly.
const std::vector<EdgeFrame> kEdgeSequence{
    {ButtonState::Down, true, true, false},  // goes down
    {{}, true, false, false},                // carried as held
    {ButtonState::Held, true, false, false},
    {ButtonState::Up, false, false, true},  // goes up
    {{}, false, false, false},              // carried as released
    {ButtonState::Down, true, true, false},
    {ButtonState::Down, true, true, false},    // down again while held: a new edge
    {ButtonState::None, false, false, false},  // released without an up edge
};

TEST_F(InputTest, MouseButtonEdges) {
    int frame = 0;
    for (const auto& f : kEdgeSequence) {
        // Has to come before the step, since a state set afterwards would be seen one frame late.
        if (f.set) in.setMouseButton(*f.set);
        engine.step();
        EXPECT_EQ(in.mouseButton(), f.held) << "frame " << frame;
        EXPECT_EQ(in.mouseButtonDown(), f.down) << "frame " << frame;
        EXPECT_EQ(in.mouseButtonUp(), f.up) << "frame " << frame;
        EXPECT_FALSE(in.mouseButton(1)) << "only the primary button exists";
        ++frame;
    }
}

TEST_F(InputTest, NamedButtonEdges) {
    int frame = 0;
    for (const auto& f : kEdgeSequence) {
        if (f.set) in.setButton("Jump", *f.set);
        engine.step();
        EXPECT_EQ(in.button("Jump"), f.held) << "frame " << frame;
        EXPECT_EQ(in.buttonDown("Jump"), f.down) << "frame " << frame;
        EXPECT_EQ(in.buttonUp("Jump"), f.up) << "frame " << frame;
        ++frame;
    }
}

TEST_F(InputTest, MouseAxesReadTheFramesMovementTimesATenth) {
    in.setMouse({200, 100}, ButtonState::None);
    engine.step();
    EXPECT_EQ(in.axis("Mouse X"), 0.0f) << "no movement in the frame the mouse appears";
    in.setMousePosition({230, 95});
    engine.step();
    // The mouse moved by (30, -5) pixels, and a tenth of that gives 3 and -0.5.
    EXPECT_FLOAT_EQ(in.axis("Mouse X"), 3.0f);
    EXPECT_FLOAT_EQ(in.axisRaw("Mouse Y"), -0.5f);
    EXPECT_EQ(in.mouseDelta(), Vec2(30, -5));
    engine.step();
    EXPECT_EQ(in.axis("Mouse X"), 0.0f) << "a mouse at rest";
    EXPECT_EQ(in.mousePosition(), Vec2(230, 95));

    // The value is refused with a log line, and the axis still reads 0 in the next frame.
    in.setAxis("Mouse X", 5);
    EXPECT_TRUE(engine.log().contains(
        "Input: the axis \"Mouse X\" follows the mouse's movement; set the mouse position instead"));
    engine.step();
    EXPECT_EQ(in.axis("Mouse X"), 0.0f);
}

TEST_F(InputTest, KeyPressIsATapAndUnknownKeysReadFalse) {
    // One call spans three frames: down and held in the first, up in the second, nothing in the
    // third.
    in.pressKey("Escape");
    EXPECT_FALSE(in.keyDown("Escape"));
    engine.step();
    EXPECT_TRUE(in.keyDown("Escape"));
    EXPECT_TRUE(in.key("Escape"));
    engine.step();
    EXPECT_FALSE(in.keyDown("Escape"));
    EXPECT_FALSE(in.key("Escape"));
    EXPECT_TRUE(in.keyUp("Escape"));
    engine.step();
    EXPECT_FALSE(in.keyUp("Escape"));
    EXPECT_FALSE(in.keyDown("Return"));

    in.setKey("Space", ButtonState::Down);
    // The down edge belongs to the first of these frames, so only the held state is left after the
    // third.
    engine.stepFrames(3);
    EXPECT_TRUE(in.key("Space")) << "a key set down stays held";
    EXPECT_FALSE(in.keyDown("Space"));
}

TEST_F(InputTest, AxesKeepTheirValueAndUndefinedNamesReadZero) {
    EXPECT_TRUE(in.axisDefined("Horizontal"));
    EXPECT_TRUE(in.buttonDefined("Fire1"));
    EXPECT_FALSE(in.axisDefined("Throttle"));
    in.setAxis("Horizontal", 0.5f);
    // This name was not defined before; setting it is enough and needs no registration.
    in.setAxis("Throttle", -1);
    EXPECT_EQ(in.axis("Horizontal"), 0.0f);
    engine.step();
    EXPECT_EQ(in.axis("Horizontal"), 0.5f);
    EXPECT_EQ(in.axisRaw("Horizontal"), 0.5f) << "smoothed equals raw";
    EXPECT_EQ(in.axis("Throttle"), -1.0f);
    EXPECT_TRUE(in.axisDefined("Throttle")) << "a name the caller sets becomes defined";
    engine.step();
    EXPECT_EQ(in.axis("Horizontal"), 0.5f);
    EXPECT_EQ(in.axis("Nope"), 0.0f);
    EXPECT_FALSE(in.button("Nope"));
    EXPECT_FALSE(in.buttonDown("Nope"));
    EXPECT_FALSE(in.buttonUp("Nope"));
    // Reading an unknown name is no error and must not write to the log.
    EXPECT_FALSE(engine.log().contains("Nope"));
}

}  // namespace
