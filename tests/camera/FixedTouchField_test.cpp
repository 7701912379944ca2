#include "camera/FixedTouchField.h"

#include <gtest/gtest.h>

#include <vector>

#include "camera_world.h"

using namespace platform;

TEST(FixedTouchField, MeasuresTheDragOfThePressingFingerPerFrame) {
    CameraWorld w;
    w.touch(TouchPhase::Began, {600, 300});
    EXPECT_TRUE(w.field.Pressed);
    EXPECT_EQ(w.field.PointerId, 0);
    EXPECT_EQ(w.field.TouchDist, Vec2(0, 0));

    w.touch(TouchPhase::Moved, {610, 295});
    EXPECT_EQ(w.field.TouchDist, Vec2(10, -5));
    EXPECT_EQ(w.field.PointerOld, Vec2(610, 295));

    // Held still: no movement, however long.
    w.step(3);
    EXPECT_EQ(w.field.TouchDist, Vec2(0, 0));

    // It keeps measuring outside the area's rectangle: the touch is read directly.
    w.touch(TouchPhase::Moved, {1500, 295});
    EXPECT_EQ(w.field.TouchDist, Vec2(890, 0));

    // The frame of the release still measures; the next one reads zero.
    w.touch(TouchPhase::Ended, {1500, 295});
    EXPECT_FALSE(w.field.Pressed);
    w.step();
    EXPECT_EQ(w.field.TouchDist, Vec2(0, 0));
}

TEST(FixedTouchField, PointerIdIsAnIndexIntoTheTouchList) {
    CameraWorld w;
    // Finger 1 lands while finger 0 rests elsewhere; the press's id 1 names list index 1.
    std::vector<TouchInput> both{{0, TouchPhase::Began, {1500, 900}, {}}, {1, TouchPhase::Began, {400, 300}, {}}};
    w.in.setTouches(both);
    w.step();
    ASSERT_EQ(w.field.PointerId, 1);

    // Index 1 of the list now holds finger 7 (landed off the area), not finger 1: its position is read.
    std::vector<TouchInput> reordered{{1, TouchPhase::Moved, {420, 300}, {}}, {7, TouchPhase::Began, {2000, 100}, {}}};
    w.in.setTouches(reordered);
    w.step();
    EXPECT_EQ(w.field.TouchDist, Vec2(2000 - 400, 100 - 300));
}

TEST(FixedTouchField, FallsBackToTheMouseWhenTheIdIsOutsideTheList) {
    CameraWorld w;
    w.in.setMousePosition({50, 60});
    w.step();
    std::vector<TouchInput> both{{0, TouchPhase::Began, {1500, 900}, {}}, {1, TouchPhase::Began, {400, 300}, {}}};
    w.in.setTouches(both);
    w.step();
    ASSERT_EQ(w.field.PointerId, 1);

    // The other finger lifts and the list shrinks to one: index 1 is gone, the mouse stands in.
    std::vector<TouchInput> one{{1, TouchPhase::Moved, {410, 300}, {}}};
    w.in.setTouches(one);
    w.step();
    EXPECT_EQ(w.field.TouchDist, Vec2(50 - 400, 60 - 300));
    EXPECT_EQ(w.field.PointerOld, Vec2(50, 60));
}

TEST(FixedTouchField, MouseHasANegativeIdAndReadsTheMousePosition) {
    CameraWorld w;
    w.in.setMouse({300, 200}, ButtonState::Down);
    w.step();
    ASSERT_TRUE(w.field.Pressed);
    EXPECT_LT(w.field.PointerId, 0);
    w.in.setMouse({280, 230}, ButtonState::Held);
    w.step();
    EXPECT_EQ(w.field.TouchDist, Vec2(-20, 30));
}

TEST(FixedTouchField, DeactivationClearsThePress) {
    CameraWorld w;
    w.pressAndDrag({600, 300}, {10, 0});
    ASSERT_EQ(w.field.TouchDist, Vec2(10, 0));
    w.lookArea.setActive(false);
    EXPECT_FALSE(w.field.Pressed);
    EXPECT_EQ(w.field.TouchDist, Vec2(0, 0));

    // Back on while the finger still moves: it waits for a new press.
    w.lookArea.setActive(true);
    w.touch(TouchPhase::Moved, {650, 300});
    EXPECT_FALSE(w.field.Pressed);
    EXPECT_EQ(w.field.TouchDist, Vec2(0, 0));
}
