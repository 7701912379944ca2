/*
 * Runs agents over a small level and checks where they walk, what they report and whether they
 * keep clear of each other. A helper builds the floor, the walls and an island from box colliders,
 * then steps once so that the mesh exists before a test adds its agents. Tests set a destination,
 * step a fixed number of frames and look at positions, path status and the error log. The last
 * test leaves the settings out and shows the plain straight walk.
 */
#include "platform/nav/navigation.h"

#include <gtest/gtest.h>

#include "platform/physics/colliders.h"

namespace platform {
namespace {

// Two rooms side by side: a floor 20 x 10 at y = 0, a wall along z = 0 with a doorway from x = 2 to x = 4,
// and a raised platform far away that no ramp reaches (an island).
struct Rooms {
    Engine engine;
    Rooms() {
        engine.setFrameDuration(0.02);  // one physics step per frame
        // Position is the box's centre: at y -0.5 with height 1 the top lies at y 0, and the floor
        // runs from -10 to 10 in x and z.
        box({0, -0.5f, 0}, {20, 1, 20});
        box({-4, 1.5f, 0}, {12, 3, 0.2f});  // x -10 .. 2
        box({7, 1.5f, 0}, {6, 3, 0.2f});    // x 4 .. 10
        box({40, 0.5f, 0}, {6, 1, 6});      // the island, its top at y = 1
        auto& settings = engine.createObject("Level").addComponent<NavMeshSettings>();
        // The mesh keeps this distance from walls, which narrows the doorway for an agent's centre
        // to x 2.4 to 3.6.
        settings.agentRadius = 0.4f;
        // Colliders and settings must all be in place before this step, because the tests expect a
        // mesh as soon as the constructor returns.
        engine.step();
    }
    void box(Vec3 at, Vec3 size) {
        auto& o = engine.createObject("Box");
        o.setPosition(at);
        o.addComponent<BoxCollider>().size = size;
    }
    NavAgent& agent(const char* name, Vec3 at) {
        auto& o = engine.createObject(name);
        o.setPosition(at);
        auto& a = o.addComponent<NavAgent>();
        a.speed = 3;
        return a;
    }
    Navigation& nav() { return engine.system<Navigation>(); }
};

TEST(Navigation, WalksThroughTheDoorwayAndArrives) {
    Rooms r;
    ASSERT_TRUE(r.nav().hasMesh());
    EXPECT_GT(r.nav().polygonCount(), 0);
    NavAgent& a = r.agent("Enemy", {-6, 1, -4});
    a.setDestination({-6, 1, 4});
    float fastest = 0;
    Vec3 last = a.object().position();
    // 500 frames of 0.02 s are 10 s. The way through the door is about 18.6 units, roughly 6.2 s
    // at speed 3, which leaves time to settle.
    for (int i = 0; i < 500; ++i) {
        r.engine.step();
        const Vec3 p = a.object().position();
        // A change of sign in z means that the wall line was crossed in this step. The bounds
        // allow 0.1 beyond the 2.4 to 3.6 left by the agent radius.
        if ((last.z < 0) != (p.z < 0)) {
            EXPECT_TRUE(p.x > 2.3f && p.x < 3.7f) << "crossed the wall at x " << p.x;
        }
        fastest = std::max(fastest, glm::length(a.velocity));
        // The velocity is the walk's: it is what moved the agent this step.
        if (glm::length(a.velocity) > 0.5f) {
            // At full speed a step covers 3 * 0.02 = 0.06. Slow steps are left out.
            EXPECT_NEAR(glm::length(p - last), glm::length(a.velocity) * 0.02f, 0.01f) << i;
        }
        last = p;
    }
    EXPECT_TRUE(a.isOnNavMesh);
    EXPECT_EQ(a.pathStatus, NavPathStatus::PathComplete);
    EXPECT_NEAR(fastest, 3.0f, 0.05f);
    EXPECT_NEAR(a.object().position().x, -6, 0.1f);
    EXPECT_NEAR(a.object().position().z, 4, 0.1f);
    EXPECT_NEAR(a.object().position().y, 1, 1e-3f) << "keeps its height above the mesh";
    EXPECT_LT(a.remainingDistance(), 0.1f);
    EXPECT_LT(glm::length(a.velocity), 0.3f);
}

TEST(Navigation, BadDestinations) {
    struct Case {
        const char* name;
        Vec3 destination;
        NavPathStatus status;
        const char* line;
        bool walks;
    } cases[] = {
        {"inside a wall", {-6, 1, 0}, NavPathStatus::PathComplete, nullptr, true},
        {"beyond the floor's edge",
         {-6, 1, 13},
         NavPathStatus::PathComplete,
         "NavAgent on \"Enemy\": the destination (-6.00, 1.00, 13.00) is off the navigation mesh; it walks to the "
         "nearest point",
         true},
        {"on the island",
         {40, 2, 0},
         NavPathStatus::PathPartial,
         "NavAgent on \"Enemy\": no path reaches the destination (40.00, 2.00, 0.00); it stands still",
         false},
        {"far from any mesh",
         {0, 1, 200},
         NavPathStatus::PathInvalid,
         "NavAgent on \"Enemy\": no navigation mesh near the destination (0.00, 1.00, 200.00); it stands still",
         false},
    };
    for (const Case& c : cases) {
        // Each row gets its own level, so the log holds the messages of one agent alone.
        Rooms r;
        NavAgent& a = r.agent("Enemy", {-6, 1, -4});
        a.setDestination(c.destination);
        // Six seconds allow up to 18 units at speed 3, far more than the 1 unit that separates
        // walking from standing still.
        r.engine.stepFrames(300);
        EXPECT_EQ(a.pathStatus, c.status) << c.name;
        const float moved = glm::length(a.object().position() - Vec3(-6, 1, -4));
        EXPECT_EQ(moved > 1.0f, c.walks) << c.name;
        int errors = 0;
        for (const auto& line : r.engine.log().lines())
            if (line.level == LogLevel::Error) {
                ++errors;
                if (c.line) {
                    // Finding the text at position 0 is a prefix test, so the line may go on after
                    // the expected part.
                    EXPECT_EQ(line.text.rfind(c.line, 0), 0u) << c.name << ": " << line.text;
                }
            }
        // One error over 300 frames means that the problem is reported once and not every frame.
        EXPECT_EQ(errors, c.line ? 1 : 0) << c.name;
    }
}

TEST(Navigation, AgentsAvoidEachOtherAndRunsRepeatExactly) {
    auto run = [](std::vector<Vec3>& trail) {
        Rooms r;
        // The two start 16 units apart on the same line and swap places, so they would meet head
        // on without avoidance.
        NavAgent& a = r.agent("A", {-8, 1, -3});
        NavAgent& b = r.agent("B", {8, 1, -3});
        a.setDestination({8, 1, -3});
        b.setDestination({-8, 1, -3});
        float closest = 100;
        for (int i = 0; i < 400; ++i) {
            r.engine.step();
            trail.push_back(a.object().position());
            trail.push_back(b.object().position());
            closest = std::min(closest, glm::length(a.object().position() - b.object().position()));
        }
        // Two radii add up to 0.8, so the check tolerates a brief overlap of up to 0.2.
        EXPECT_GT(closest, 0.6f) << "two agents of radius 0.4 pass each other";
        EXPECT_NEAR(a.object().position().x, 8, 0.2f);
        EXPECT_NEAR(b.object().position().x, -8, 0.2f);
    };
    std::vector<Vec3> first, second;
    run(first);
    run(second);
    ASSERT_EQ(first.size(), second.size());
    // The comparison is exact, with no tolerance: two fresh levels must give the same positions
    // bit for bit. Even entries belong to A, odd ones to B.
    for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], second[i]) << i;
}

TEST(Navigation, WithoutSettingsAgentsWalkStraight) {
    Engine engine;
    engine.setFrameDuration(0.5);
    auto& o = engine.createObject("Enemy");
    auto& a = o.addComponent<NavAgent>();
    a.speed = 2;
    a.setDestination({0, 0, 3});
    engine.stepFrames(2);
    EXPECT_FALSE(a.navigated);
    // Two frames of 0.5 s at speed 2 cover 2 of the 3 units, so the agent is still on its way.
    EXPECT_NEAR(o.position().z, 2, 1e-6);
}

}  // namespace
}  // namespace platform
