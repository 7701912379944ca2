// CompareAgentVector3Velocity and CompareAgentVelocityMagnitude: gated on the owner's navigation agent.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "actions/CompareAgentVector3Velocity.h"
#include "actions/CompareAgentVelocityMagnitude.h"
#include "actions/action_world.h"
#include "platform/render/nav_agent.h"

using namespace platform;

namespace {

// Each ordered comparison with NaN is false, so the outcome of a NaN case depends on which way
// round the action's test is written. The cases below pin that down.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Puts the agent on the machine's owner, where both actions look for it. Without one the pointer
// stays null, so a test that passes false must not use it.
struct Agents : ActionWorld {
    NavAgent* agent = nullptr;
    explicit Agents(bool withAgent = true) {
        if (withAgent) agent = &owner.addComponent<NavAgent>();
    }
};

// The two vectors being compared are a and b; the agent's real velocity only decides whether the
// comparison takes place. The distance variable starts at -1, which no distance can be, so a
// remaining -1 means it was never written.
CompareAgentVector3Velocity& vectorAction(Agents& w, Vec3 a, Vec3 b, float tolerance, bool everyFrame) {
    auto& c = w.add<CompareAgentVector3Velocity>();
    c.agentvelocity = a;
    c.vector2 = b;
    c.tolerance = tolerance;
    c.Distance.bind(w.var("distance", -1.0f));
    c.equal = "EQUAL";
    c.notEqual = "NOT_EQUAL";
    c.everyFrame = everyFrame;
    return c;
}

CompareAgentVelocityMagnitude& magnitudeAction(Agents& w, float a, float b, float t, bool everyFrame) {
    auto& c = w.add<CompareAgentVelocityMagnitude>();
    c.agentvelocity = a;
    c.comparefloat = b;
    c.tolerance = t;
    c.equal = "EQUAL";
    c.lessThan = "LESS";
    c.greaterThan = "GREATER";
    c.everyFrame = everyFrame;
    return c;
}

}  // namespace

struct VectorCase {
    const char* name;
    Vec3 velocity;
    Vec3 a, b;
    float tolerance;
    // Only zero or not zero matters here: the test expects 4 events for any other number, so the 3
    // in the table is not the count itself.
    int equal, notEqual;
    float distance;  // -1: never written
};

TEST(CompareAgentVector3Velocity, ComparesOnlyWhileTheAgentMoves) {
    // The first two rows differ only in tolerance. The distance is 0.5 in both, so a tolerance of
    // 0.5 counts as equal, which makes the limit inclusive, and 0.4 does not.
    const VectorCase cases[] = {
        {"within tolerance", {1, 0, 0}, {1, 0, 0}, {1, 0, 0.5f}, 0.5f, 3, 0, 0.5f},
        {"beyond tolerance", {1, 0, 0}, {1, 0, 0}, {1, 0, 0.5f}, 0.4f, 0, 3, 0.5f},
        {"identical with tolerance 0", {0, 0, 2}, {3, 1, 2}, {3, 1, 2}, 0, 3, 0, 0},
        {"standing agent", {0, 0, 0}, {1, 0, 0}, {5, 0, 0}, 0, 0, 0, -1},
        {"below the approximate zero", {0.000001f, 0, 0}, {1, 0, 0}, {5, 0, 0}, 0, 0, 0, -1},
        {"NaN velocity counts as standing", {kNaN, 0, 0}, {1, 0, 0}, {5, 0, 0}, 0, 0, 0, -1},
    };
    for (const VectorCase& c : cases) {
        SCOPED_TRACE(c.name);
        Agents w;
        w.agent->velocity = c.velocity;
        auto& action = vectorAction(w, c.a, c.b, c.tolerance, true);
        w.step(3);
        // Enter compares once, then every update (the first one in the same frame): 1 + 3 when moving.
        EXPECT_EQ(w.events("EQUAL"), c.equal ? 4 : 0);
        EXPECT_EQ(w.events("NOT_EQUAL"), c.notEqual ? 4 : 0);
        EXPECT_FLOAT_EQ(w.value<float>("distance"), c.distance);
        // With everyFrame set the action stays active even while the agent stands, so it can react
        // once the agent starts to move.
        EXPECT_FALSE(action.finished());
    }
}

TEST(CompareAgentVector3Velocity, NaNDistanceCountsAsEqual) {
    Agents w;
    w.agent->velocity = Vec3(1, 0, 0);
    // The distance becomes NaN, and "distance > tolerance" is false for it, which leads to equal.
    // Turning the test into "distance <= tolerance" would send NOT_EQUAL instead.
    vectorAction(w, Vec3(kNaN, 0, 0), Vec3(0.0f), 0, false);
    w.step();
    EXPECT_EQ(w.events("EQUAL"), 1);
    EXPECT_TRUE(std::isnan(w.value<float>("distance")));
}

TEST(CompareAgentVector3Velocity, OnceWithoutEveryFrame) {
    for (bool moving : {true, false}) {
        Agents w;
        w.agent->velocity = moving ? Vec3(0, 0, 1) : Vec3(0.0f);
        auto& action = vectorAction(w, Vec3(0.0f), Vec3(0.0f), 0, false);
        // More than one step, so a repeated comparison would show up as a second event. A standing
        // agent sends no comparison event, but the action finishes all the same.
        w.step(3);
        EXPECT_TRUE(action.finished());
        EXPECT_EQ(w.events("EQUAL"), moving ? 1 : 0);
        EXPECT_EQ(w.events("FINISHED"), 1);
    }
}

TEST(CompareAgentVector3Velocity, DistanceIsWrittenAfterTheEventsStateChange) {
    Agents w;
    w.agent->velocity = Vec3(1, 0, 0);
    w.other();
    w.run.addTransition("NOT_EQUAL", "Other");
    // The vectors are 5 apart (3, 4, 5 triangle), beyond the tolerance of 1, so NOT_EQUAL switches
    // the state during the comparison. The distance must still be stored afterwards, although the
    // action's state has been left.
    vectorAction(w, Vec3(0.0f), Vec3(3, 4, 0), 1, false);
    w.step();
    EXPECT_EQ(w.brain.activeStateName(), "Other");
    EXPECT_FLOAT_EQ(w.value<float>("distance"), 5.0f);
}

// As in the vector cases, a and b are the numbers compared and velocity is only the gate: an agent
// moving at speed 1 with a = 4 and b = 3 gives GREATER.
struct MagnitudeCase {
    const char* name;
    Vec3 velocity;
    float a, b, t;
    const char* expected;  // nullptr: no event
};

TEST(CompareAgentVelocityMagnitude, Outcomes) {
    // 2 and 3 differ by 1: a tolerance of 0.5 gives LESS, and a tolerance of exactly 1 gives
    // EQUAL. The gate differs from the vector action's, where a speed of 0.000001 and a NaN
    // velocity both count as standing; here both count as moving.
    const MagnitudeCase cases[] = {
        {"less", {1, 0, 0}, 2, 3, 0.5f, "LESS"},
        {"equal within tolerance", {1, 0, 0}, 2, 3, 1, "EQUAL"},
        {"greater", {1, 0, 0}, 4, 3, 0.5f, "GREATER"},
        {"exact zero test: a tiny speed moves", {0.000001f, 0, 0}, 2, 3, 0, "LESS"},
        {"standing agent", {0, 0, 0}, 2, 3, 0, nullptr},
        {"NaN value sends nothing", {1, 0, 0}, kNaN, 3, 0, nullptr},
        {"NaN speed moves", {kNaN, 0, 0}, 4, 3, 0, "GREATER"},
    };
    for (const MagnitudeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Agents w;
        w.agent->velocity = c.velocity;
        auto& action = magnitudeAction(w, c.a, c.b, c.t, false);
        w.step(2);
        EXPECT_TRUE(action.finished());
        // All three events are checked, so a wrong extra one fails too. The null test must come
        // first, because a std::string cannot be built from a null pointer.
        for (const char* e : {"EQUAL", "LESS", "GREATER"})
            EXPECT_EQ(w.events(e), c.expected && std::string(c.expected) == e ? 1 : 0) << e;
    }
}

TEST(CompareAgentVelocityMagnitude, EveryFrameFollowsTheAgent) {
    Agents w;
    w.agent->velocity = Vec3(0, 0, 2);
    auto& action = magnitudeAction(w, 2, 3, 0, true);
    // Replaces the constant 2 with a variable, so the test can change the compared value while the
    // action runs.
    action.agentvelocity.bind(w.var("speed", 2.0f));
    w.step();
    EXPECT_EQ(w.events("LESS"), 2);  // enter and the first update
    // A standing agent closes the gate without ending the action: the count stays at 2 over the
    // next two steps, and comparing resumes when the agent moves again.
    w.agent->velocity = Vec3(0.0f);
    w.step(2);
    EXPECT_EQ(w.events("LESS"), 2);
    w.agent->velocity = Vec3(1, 0, 0);
    w.brain.setVariable("speed", 5.0f);
    // The state was entered long before, so this step brings one update and one event: 5 is
    // greater than 3.
    w.step();
    EXPECT_EQ(w.events("GREATER"), 1);
    EXPECT_FALSE(action.finished());
}

TEST(CompareAgent, OwnerWithoutAgentSendsNothingAndSaysSo) {
    Agents w(false);
    // Both pairs of values are equal, so an agent in motion would bring EQUAL events; the silence
    // comes from the missing agent alone.
    auto& v = vectorAction(w, Vec3(0.0f), Vec3(0.0f), 0, true);
    auto& m = magnitudeAction(w, 1, 1, 0, false);
    w.step(3);
    // Not even FINISHED arrives: the one-shot action is done, but the every-frame one keeps the
    // state from finishing.
    EXPECT_EQ(w.brain.receivedCount(), 0);
    EXPECT_FALSE(v.finished());
    EXPECT_TRUE(m.finished());
    // Each action reports the missing agent once, although the every-frame one goes through three
    // steps.
    EXPECT_EQ(w.engine.log().count("CompareAgentVector3Velocity in state \"Run\" of machine \"Brain\" on Enemy: the "
                                   "owner has no NavAgent; nothing is compared"),
              1);
    EXPECT_EQ(w.engine.log().count("CompareAgentVelocityMagnitude in state \"Run\" of machine \"Brain\" on Enemy: "
                                   "the owner has no NavAgent; nothing is compared"),
              1);
}

TEST(CompareAgent, ErrorCheckWantsAnEvent) {
    // Built without a world or machine: errorCheck() needs only the action's own fields. One event
    // name, here the not-equal or the greater-than one, is enough to clear the message.
    CompareAgentVector3Velocity v;
    v.reset();
    EXPECT_EQ(v.errorCheck(), "Action sends no events!");
    v.notEqual = "MOVED";
    EXPECT_EQ(v.errorCheck(), "");

    CompareAgentVelocityMagnitude m;
    m.reset();
    EXPECT_EQ(m.errorCheck(), "Action sends no events!");
    m.greaterThan = "FAST";
    EXPECT_EQ(m.errorCheck(), "");
    m.greaterThan = "";
    EXPECT_EQ(m.errorCheck(), "Action sends no events!");
}
