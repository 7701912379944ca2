/*
 * Runs each stock action in a real machine and checks what it changes, which events it sends and
 * whether it finishes. The usual path is to add the action to state "S" with its reset values, set
 * its fields, step the engine, and read the active state, the received events or the target
 * object. Cases that compare several settings build a new engine for each, so that clocks and
 * recorded events start from zero.
 */
#include "platform/fsm/stock_actions.h"

#include <gtest/gtest.h>

#include "fsm_fixture.h"

namespace platform::testing {
namespace {

// Since "S" is the first state added, the machine starts in it without being told to.
class StockActions : public FsmFixture {
protected:
    // A stock action with its reset values, in state "S" (the start state).
    template <class T>
    T& add(std::string_view state = "S") {
        T& a = fsm.addState(std::string(state)).addAction<T>();
        a.reset();
        return a;
    }
    // Needs "S" to exist, so an action must be added first. The target is copied into the
    // transition and moved only afterwards, when the state of that name is created.
    void goesTo(std::string event, std::string target) {
        fsm.findState("S")->addTransition(std::move(event), target);
        fsm.addState(std::move(target));
    }
};

TEST_F(StockActions, SetOnceOrEveryFrame) {
    for (bool everyFrame : {false, true}) {
        Engine e;
        SceneObject& o = e.createObject("O");
        auto& m = o.addComponent<StateMachine>("M");
        FsmVariable& n = *m.addVariable("n", 0);
        auto& set = m.addState("S").addAction<SetInt>();
        set.reset();
        set.variable.bind(n);
        set.value = 5;
        set.everyFrame = everyFrame;
        e.step();
        EXPECT_EQ(*n.as<int>(), 5);
        EXPECT_EQ(set.finished(), !everyFrame);
        // Overwriting the variable between frames shows whether the action writes again: with
        // everyFrame it returns to 5, otherwise the 1 stays.
        m.setVariable("n", 1);
        e.step();
        EXPECT_EQ(*n.as<int>(), everyFrame ? 5 : 1) << everyFrame;
    }
}

TEST_F(StockActions, SetBoolAndSetFloatIntoANoneVariableDoNothing) {
    auto& b = add<SetBool>();
    auto& f = add<SetFloat>();
    b.value = true;
    f.value = 2.0f;
    engine.step();
    EXPECT_TRUE(b.finished());
    EXPECT_TRUE(f.finished());
    EXPECT_TRUE(b.variable.isNone());
    // Two actions finish, but the event belongs to the state and is sent once, after both are
    // done.
    EXPECT_EQ(fsm.receivedCount("FINISHED"), 1);
}

TEST_F(StockActions, BoolTestSendsByValue) {
    FsmVariable& seen = *fsm.addVariable("seen", false);
    auto& test = add<BoolTest>();
    test.boolVariable.bind(seen);
    test.isTrue = "SEEN";
    test.everyFrame = true;
    goesTo("SEEN", "Chase");
    engine.stepFrames(2);
    EXPECT_EQ(fsm.activeStateName(), "S");
    EXPECT_EQ(fsm.receivedCount(), 0);  // isFalse unset: nothing sent
    // The test runs every frame, so the change is noticed in the next step without entering the
    // state again.
    fsm.setVariable("seen", true);
    engine.step();
    EXPECT_EQ(fsm.activeStateName(), "Chase");
    // A new action has no event set and complains; one event is enough to satisfy the check.
    EXPECT_EQ(BoolTest().errorCheck(), "The action sends no event.");
    EXPECT_EQ(test.errorCheck(), "");
}

TEST(StockIntCompare, SendsOneOfThreeEvents) {
    struct Case {
        int a, b;
        const char* expected;
    };
    for (const Case& c : {Case{1, 2, "less"}, Case{2, 2, "equal"}, Case{3, 2, "greater"}}) {
        Engine e;
        auto& m = e.createObject("O").addComponent<StateMachine>("M");
        auto& cmp = m.addState("S").addAction<IntCompare>();
        cmp.reset();
        cmp.integer1 = c.a;
        cmp.integer2 = c.b;
        cmp.equal = "equal";
        cmp.lessThan = "less";
        cmp.greaterThan = "greater";
        e.step();
        // Without everyFrame the comparison is made once and the action finishes, which adds
        // FINISHED after the result.
        ASSERT_EQ(m.receivedEvents().size(), 2u) << c.a;  // the result, then FINISHED
        EXPECT_EQ(m.receivedEvents()[0].name, c.expected);
        EXPECT_EQ(m.receivedEvents()[1].name, "FINISHED");
    }
}

TEST_F(StockActions, WaitCountsGameOrRealTime) {
    auto& wait = add<Wait>();
    wait.time = 0.5f;
    wait.finishEvent = "timeUp";
    goesTo("timeUp", "Next");
    // 29 frames of 1/60 s make about 0.483 seconds, just short of the 0.5; two more make about
    // 0.517. Frame 30 falls right on the limit, where rounding could decide, so it is not checked.
    engine.stepFrames(29);
    EXPECT_EQ(fsm.activeStateName(), "S");
    engine.stepFrames(2);
    EXPECT_EQ(fsm.activeStateName(), "Next");
    EXPECT_TRUE(wait.finished());

    // With the clock stopped only a real-time wait ends.
    for (bool realTime : {false, true}) {
        Engine e;
        e.time().timeScale = 0;
        auto& m = e.createObject("O").addComponent<StateMachine>("M");
        auto& w = m.addState("S").addAction<Wait>();
        w.reset();
        w.time = 1.0f;
        w.realTime = realTime;
        // Slightly more than the 1 second wait passes in real time, while game time stands still
        // at a scale of 0.
        e.stepSeconds(1.1);
        EXPECT_EQ(w.finished(), realTime);
        EXPECT_EQ(m.receivedCount("FINISHED"), realTime ? 1 : 0);
    }
}

TEST_F(StockActions, WaitOfZeroFinishesAtEnter) {
    auto& wait = add<Wait>();
    wait.time = 0.0f;
    goesTo("FINISHED", "Next");
    engine.step();
    EXPECT_EQ(fsm.activeStateName(), "Next");
}

TEST_F(StockActions, MoveByVectorMovesPerSecondAndNeverFinishes) {
    SceneObject& box = engine.createObject("Box");
    auto& move = add<MoveByVector>();
    move.gameObject.setObject(&box);
    move.vector = Vec3(1, 0, -2);
    // 60 frames of 1/60 s are one second, so the distance equals the vector itself. The tolerance
    // allows for the rounding of 60 small additions.
    engine.stepFrames(60);
    EXPECT_NEAR(box.position().x, 1.0f, 1e-4f);
    EXPECT_NEAR(box.position().z, -2.0f, 1e-4f);
    EXPECT_FALSE(move.finished());
    // With another object set as the target, the owner must stay where it is.
    EXPECT_EQ(owner.position(), Vec3(0.0f));
}

TEST_F(StockActions, SendEventToObjectReachesTheNamedMachine) {
    SceneObject& gm = engine.createObject("GameManager");
    auto& hint = gm.addComponent<StateMachine>("HintSystem");
    auto& send = add<SendEventToObject>();
    send.gameObject.setObject(&gm);
    send.fsmName = "HintSystem";
    send.event = "adcomplete";
    auto& wrong = add<SendEventToObject>();
    wrong.gameObject.setObject(&gm);
    wrong.fsmName = std::string("Continuesystem");  // not on that object: nothing is sent
    wrong.event = "x";
    engine.step();
    EXPECT_EQ(hint.receivedCount("adcomplete"), 1);
    // The total shows that the event "x", addressed to a machine that is not there, did not end up
    // in this one.
    EXPECT_EQ(hint.receivedCount(), 1);
    EXPECT_TRUE(send.finished());
}

TEST_F(StockActions, SetNavDestinationDrivesTheAgent) {
    auto& nav = add<SetNavDestination>();
    nav.destination = Vec3(0, 0, 7);
    engine.step();
    EXPECT_EQ(logged("Missing component: NavAgent on: Enemy"), 1);

    auto& agent = owner.addComponent<NavAgent>();
    nav.speed = 2.0f;
    fsm.findState("S")->addTransition("again", "S");
    // The first entry found no agent and only logged that. Entering the state again repeats the
    // lookup, which now finds the component and hands over destination and speed.
    fsm.sendEvent("again");
    EXPECT_TRUE(agent.hasDestination);
    EXPECT_EQ(agent.destination, Vec3(0, 0, 7));
    EXPECT_EQ(agent.speed, 2.0f);
}

TEST_F(StockActions, LogTextWritesAnInfoLine) {
    FsmVariable& line = *fsm.addVariable("line", std::string("hello"));
    // The text comes from the bound variable, and the line is logged as it stands, with no prefix.
    add<LogText>().text.bind(line);
    engine.step();
    ASSERT_EQ(engine.log().lines().size(), 1u);
    EXPECT_EQ(engine.log().lines()[0].text, "hello");
    EXPECT_EQ(engine.log().lines()[0].level, LogLevel::Info);
}

}  // namespace
}  // namespace platform::testing
