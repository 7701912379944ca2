/*
 * Moves a character controller through small scenes built in a real engine and compares where it
 * ends up with positions worked out from the geometry. A fresh world supplies the floor and the
 * player, a case adds its obstacles, and then the walk issues one move per simulated frame. The
 * flags checked afterwards describe the last move, so a case must still be pressing on its
 * obstacle when the walk ends.
 */
#include "platform/physics/character_controller.h"

#include <gtest/gtest.h>

#include "platform/core/engine.h"

namespace platform {
namespace {

// A floor at y = 0 and what each case puts on it; a controller of radius 0.4 and height 2 standing at the
// origin (its centre 1 above the floor).
struct World {
    Engine engine;
    CharacterController* cc = nullptr;
    World() {
        // The slab is 1 thick and centred at -0.5, which puts its top at y = 0.
        box({0, -0.5f, 0}, {40, 1, 40});
        auto& p = engine.createObject("Player");
        p.setPosition({0, 1, 0});
        cc = &p.addComponent<CharacterController>();
        cc->radius = 0.4f;
        cc->height = 2.0f;
    }
    BoxCollider& box(Vec3 at, Vec3 size, float yaw = 0, float roll = 0) {
        auto& o = engine.createObject("Box");
        o.setPosition(at);
        o.setEulerAngles({0, yaw, roll});
        auto& b = o.addComponent<BoxCollider>();
        b.size = size;
        return b;
    }
    Vec3 pos() const { return cc->object().position(); }
    // Moves at `speed` along `dir` for `seconds` at `fps`.
    void walk(Vec3 dir, float speed, float seconds, float fps) {
        // Adding 0.5 before truncating rounds to the nearest frame count, so a product just below
        // a whole number does not lose a frame.
        const int frames = static_cast<int>(seconds * fps + 0.5f);
        // The small downward part is per frame, not scaled by fps. It presses the controller onto
        // the floor on every move, which the grounded check after the walk relies on.
        for (int i = 0; i < frames; ++i) cc->Move(glm::normalize(dir) * (speed / fps) + Vec3(0, -0.02f, 0));
    }
};

TEST(CharacterController, MovesAgainstWallsCornersStepsAndDoorways) {
    struct Case {
        const char* name;
        void (*build)(World&);
        Vec3 dir;
        float speed;
        float fps;
        float seconds;
        Vec3 expect;  // end position (components compared within 0.05)
        bool sides;   // the last move touched a side
    };
    const Case cases[] = {
        {"head-on into a wall",
         [](World& w) {
             // The wall's near face is at 2.9, and the radius of 0.4 stops the centre at 2.5.
             w.box({3, 1.5f, 0}, {0.2f, 3, 10});
         },
         {1, 0, 0},
         3.5f,
         60,
         1,
         {2.5f, 1, 0},
         true},
        {"along a wall at 45 degrees",
         [](World& w) {
             // Sliding must keep the motion along the wall: 3.5 * 2 s * 0.7071 = 4.95 in z.
             w.box({3, 1.5f, 0}, {0.2f, 3, 20});
         },
         {1, 0, 1},
         3.5f,
         60,
         2,
         {2.5f, 1, 4.95f},
         true},
        {"into a corner",
         [](World& w) {
             w.box({3, 1.5f, 0}, {0.2f, 3, 10});
             w.box({0, 1.5f, 3}, {10, 3, 0.2f});
         },
         {1, 0, 1},
         3.5f,
         60,
         2,
         {2.5f, 1, 2.5f},
         true},
        {"into a turned crate",
         [](World& w) {
             // Turned by 45 degrees, the crate points an edge at the player, half a diagonal
             // (0.7071) before its centre.
             w.box({3, 0.5f, 0}, {1, 1, 1}, 45);
         },
         {1, 0, 0},
         3.5f,
         60,
         1,
         {3 - 0.7071f - 0.4f, 1, 0},
         true},
        {"onto a low step",
         [](World& w) {
             // The step's top is at 0.2, so the centre ends at 1.2 after the full 4 units of
             // travel.
             w.box({4, 0.1f, 0}, {4, 0.2f, 4});
         },
         {1, 0, 0},
         2.0f,
         60,
         2,
         {4.0f, 1.2f, 0},
         false},
        {"against a step too high",
         [](World& w) {
             // With its top at 0.6 the step acts as a wall: its edge at x = 2 less the radius
             // gives 1.6.
             w.box({4, 0.3f, 0}, {4, 0.6f, 4});
         },
         {1, 0, 0},
         2.0f,
         60,
         2,
         {1.6f, 1, 0},
         true},
        {"through a doorway one radius wider than the capsule",
         [](World& w) {
             w.box({-5.6f, 1.5f, 2}, {10, 3, 0.2f});  // door from x -0.6 to 0.6: 1.2 = 2r + r
             w.box({5.6f, 1.5f, 2}, {10, 3, 0.2f});
         },
         {0, 0, 1},
         3.5f,
         60,
         1,
         {0, 1, 3.5f},
         false},
        {"at high speed at 30 fps into a thin wall",
         [](World& w) {
             // One frame covers 40 / 30 = 1.33 units, far more than the wall's 0.05, so testing
             // end positions alone would jump over it.
             w.box({3, 1.5f, 0}, {0.05f, 3, 10});
         },
         {1, 0, 0},
         40.0f,
         30,
         1,
         {2.575f, 1, 0},
         true},
        {"at high speed at 120 fps into a thin wall",
         [](World& w) {
             w.box({3, 1.5f, 0}, {0.05f, 3, 10});
         },
         {1, 0, 0},
         40.0f,
         120,
         1,
         {2.575f, 1, 0},
         true},
        // Ramps rising towards +x from the floor at x = 2: 20 degrees is walked up, 60 is a wall.
        {"up a gentle ramp",
         [](World& w) {
             // The centre is placed so that the top surface passes through (2, 0). At x = 4 that
             // surface is 2 * 0.3640 high, and a sphere of radius 0.4 on a 20 degree slope sits
             // 0.4 * (1 / 0.9397 - 1) = 0.0257 higher than on flat ground.
             w.box({2 + 4 * 0.9397f, 4 * 0.3420f - 0.5f / 0.9397f, 0}, {8, 1, 4}, 0, 20);
         },
         {1, 0, 0},
         2.0f,
         60,
         2,
         {4.0f, 1 + 2 * 0.3640f + 0.0257f, 0},
         false},  // resting on its bottom sphere
        {"against a steep ramp",
         [](World& w) {
             // The bottom sphere's centre is 0.4 above the floor. It touches the 60 degree face
             // when (2 - x) * 0.866 + 0.4 * 0.5 = 0.4, which gives x = 2 - 0.2 / 0.866.
             w.box({2 + 4 * 0.5f, 4 * 0.8660f - 0.5f / 0.5f, 0}, {8, 1, 4}, 0, 60);
         },
         {1, 0, 0},
         2.0f,
         60,
         2,
         {2 - 0.2f / 0.866f, 1, 0},
         true},
        {"through a trigger",
         [](World& w) {
             // The walk ends at x = 2, in the middle of the trigger, so any blocking would show in
             // the position.
             w.box({2, 1.5f, 0}, {0.2f, 3, 10}).isTrigger = true;
         },
         {1, 0, 0},
         2.0f,
         60,
         1,
         {2, 1, 0},
         false},
    };
    for (const Case& c : cases) {
        World w;
        c.build(w);
        w.walk(c.dir, c.speed, c.seconds, c.fps);
        const Vec3 p = w.pos();
        EXPECT_NEAR(p.x, c.expect.x, 0.02f) << c.name;
        EXPECT_NEAR(p.y, c.expect.y, 0.02f) << c.name;
        EXPECT_NEAR(p.z, c.expect.z, 0.02f) << c.name;
        EXPECT_EQ((w.cc->collisionFlags & CollidedSides) != 0, c.sides) << c.name;
        EXPECT_TRUE(w.cc->isGrounded) << c.name;
    }
}

TEST(CharacterController, ReportsCeilingsAndBadMotion) {
    World w;
    w.box({0, 2.5f, 0}, {4, 0.2f, 4});
    // The ceiling's underside is at 2.4 and the capsule's top at 2, which leaves 0.4 of the
    // requested rise.
    EXPECT_EQ(w.cc->Move({0, 1, 0}) & CollidedAbove, CollidedAbove);
    EXPECT_NEAR(w.pos().y, 1.4f, 1e-3f);
    const Vec3 before = w.pos();
    w.cc->Move({NAN, 0, 0});
    w.cc->Move({INFINITY, 0, 0});
    // Exact equality is intended: a rejected motion must not disturb the position at all. The two
    // bad moves together must leave a single report.
    EXPECT_EQ(w.pos(), before);
    EXPECT_EQ(w.engine.log().count("CharacterController on \"Player\": motion is not finite; not moved"), 1);
}

}  // namespace
}  // namespace platform
