/*
 * Runs actions that move objects or write into another machine in a real engine and checks the
 * world afterwards. Most cases put actions into state "S" of the fixture's machine, set their
 * fields, step the engine and then read positions, received events or variables. The movement case
 * builds its own engine for each row, so one run cannot shift the next.
 */
#include "platform/fsm/motion_actions.h"

#include <gtest/gtest.h>

#include "fsm_fixture.h"
#include "platform/physics/colliders.h"

namespace platform::testing {
namespace {

class MotionActions : public FsmFixture {
protected:
    // The action gets its reset values here, before the caller sets any field; a reset after that
    // point could overwrite the test's settings.
    template <class T>
    T& add() {
        T& a = fsm.addState("S").addAction<T>();
        a.reset();
        return a;
    }
};

// The owner walks on a floor with a controller; the main camera looks along +x (a quarter turn right).
TEST_F(MotionActions, MoveCharacterInWorldOrCameraSpace) {
    struct Row {
        MoveCharacter::Space space;
        Vec3 expect;
    } rows[] = {{MoveCharacter::Space::World, {0, 1, 2}}, {MoveCharacter::Space::Camera, {2, 1, 0}}};
    // Each run lasts 50 * 0.02 = 1 second at speed 2, so the player covers 2 units. World space
    // keeps the input on +z; the camera's quarter turn brings it to +x. The full 2 units are
    // expected although the camera also pitches by 30 degrees, so the pitch must not shorten the
    // step.
    for (const Row& r : rows) {
        Engine e;
        auto& floor = e.createObject("Floor");
        floor.setPosition({0, -0.5f, 0});
        floor.addComponent<BoxCollider>().size = {40, 1, 40};
        auto& cam = e.createObject("Camera");
        cam.setTag("MainCamera");
        cam.setEulerAngles({30, 90, 0});
        auto& player = e.createObject("Player");
        player.setPosition({0, 1, 0});
        player.addComponent<CharacterController>().radius = 0.4f;
        auto& m = player.addComponent<StateMachine>("Movement");
        auto& move = m.addState("Walk").addAction<MoveCharacter>();
        move.reset();
        move.vector = Vec3(0, 0, 1);
        move.speed = 2.0f;
        move.space = r.space;
        e.setFrameDuration(0.02);
        e.stepFrames(50);
        EXPECT_NEAR(player.position().x, r.expect.x, 0.05f) << static_cast<int>(r.space);
        EXPECT_NEAR(player.position().y, r.expect.y, 1e-3f) << "gravity keeps it on the floor";
        EXPECT_NEAR(player.position().z, r.expect.z, 0.05f) << static_cast<int>(r.space);
        EXPECT_FALSE(move.finished());
    }
}

TEST_F(MotionActions, NavArrivalWaitsForThePathThenSendsArrived) {
    auto& agent = owner.addComponent<NavAgent>();
    agent.speed = 10;
    FsmVariable& left = *fsm.addVariable("left", 0.0f);
    auto& go = add<SetNavDestination>();
    go.destination = Vec3(0, 0, 3);
    auto& arrival = add<NavArrival>();
    arrival.distance = 0.5f;
    arrival.storeRemaining.bind(left);
    arrival.arrived = "ARRIVED";
    engine.stepFrames(2);  // the path is pending in the first frame; without a mesh the agent walks straight
    EXPECT_EQ(fsm.receivedCount("ARRIVED"), 0);
    EXPECT_GT(*left.as<float>(), 0.5f);
    // At 10 units per second the 3 units take about 0.3 seconds, or 18 frames of 1/60 s, so 30
    // frames leave room to arrive.
    engine.stepFrames(30);
    EXPECT_EQ(fsm.receivedCount("ARRIVED"), 1);
    EXPECT_TRUE(arrival.finished());
}

TEST_F(MotionActions, SetFsmBoolAndIntReachAnotherMachine) {
    StateMachine& eyes = owner.addComponent<StateMachine>("Eyes");
    eyes.addVariable("seen", false);
    eyes.addVariable("status", 0);
    auto& b = add<SetFsmBool>();
    b.fsmName = std::string("Eyes");
    b.variableName = std::string("seen");
    b.setValue = true;
    auto& i = add<SetFsmInt>();
    i.fsmName = std::string("Eyes");
    i.variableName = std::string("status");
    i.setValue = 2;
    auto& wrong = add<SetFsmInt>();
    wrong.fsmName = std::string("Eyes");
    wrong.variableName = std::string("seen");  // a bool: not set, one error line
    // The mismatch recurs in each of the three frames, yet the log must hold its line once.
    wrong.everyFrame = true;
    engine.stepFrames(3);
    EXPECT_TRUE(*eyes.variableAs<bool>("seen"));
    EXPECT_EQ(*eyes.variableAs<int>("status"), 2);
    EXPECT_EQ(logged("SetFsmInt: no variable \"seen\" of that type in \"Eyes\" on \"Enemy\""), 1);
}

}  // namespace
}  // namespace platform::testing
