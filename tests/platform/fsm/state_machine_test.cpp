/*
 * Drives the state machine through whole engine frames and direct events, and compares the order
 * of hook calls, the active state and the recorded history with exact expectations. Probes write
 * each hook call to the shared trace, and take() empties it so that a later check sees only new
 * calls. Events are handled inside sendEvent, so a state can change in the middle of a hook or an
 * update pass. When all actions of a state have finished, the machine sends itself FINISHED, which
 * may lead on to further states in the same frame.
 */
#include "platform/fsm/state_machine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fsm_fixture.h"

namespace platform::testing {
namespace {

using ::testing::ElementsAre;
using Strings = std::vector<std::string>;

TEST_F(FsmFixture, StartPreprocessesEverythingThenEntersTheStartState) {
    probe("Idle", "I");
    probe("Watch", "W1");
    probe("Watch", "W2");
    // "Idle" was added first and would be the fallback, so the start state has to be named here.
    fsm.setStartState("Watch");
    EXPECT_FALSE(fsm.running());
    engine.step();  // start hook, then the first update pass in the same frame
    EXPECT_EQ(fsm.activeStateName(), "Watch");
    // Preprocess covers the inactive state "Idle" too, and all of it comes before the first enter.
    // Within a state the actions run in the order they were added.
    EXPECT_EQ(take(), (Strings{"I.preprocess", "W1.preprocess", "W2.preprocess", "W1.enter", "W2.enter", "W1.update",
                               "W2.update"}));
    engine.step();
    EXPECT_EQ(take(), (Strings{"W1.update", "W2.update"}));
}

TEST_F(FsmFixture, UnknownOrUnsetStartStateFallsBackToTheFirst) {
    probe("First", "F");
    probe("Second", "S");
    // The name matches no state, so the machine starts in the one added first instead of staying
    // idle.
    fsm.setStartState("Nowhere");
    engine.step();
    EXPECT_EQ(fsm.activeStateName(), "First");
}

TEST_F(FsmFixture, FinishStopsUpdatesAndFinishedFollowsTheLastOne) {
    Probe& a = probe("Run", "A");
    Probe& b = probe("Run", "B");
    probe("Done", "D");
    fsm.setStartState("Run");
    fsm.findState("Run")->addTransition("FINISHED", "Done");
    a.onUpdate = [](Probe& p) { p.finish(); };  // frame 1
    b.onUpdate = [](Probe& p) {
        if (p.updates == 2) p.finish();
    };  // frame 2
    // After this frame A has finished but B has had one update of the two it needs, so the state
    // is not done and no FINISHED is sent.
    engine.step();
    EXPECT_EQ(fsm.activeStateName(), "Run");
    EXPECT_TRUE(a.finished());
    take();
    // A finished action still gets its exit hook. "Done" is entered after the update pass, so D
    // has no update in this frame.
    engine.step();
    // A is finished: no update; B finishes; FINISHED right after this update pass; exit for both.
    EXPECT_EQ(take(), (Strings{"B.update", "A.exit", "B.exit", "D.enter"}));
    EXPECT_EQ(fsm.activeStateName(), "Done");
    EXPECT_EQ(fsm.receivedCount("FINISHED"), 1);
    EXPECT_EQ(fsm.receivedEvents().back().frame, 2);
}

TEST_F(FsmFixture, AllFinishedAtEnterRaisesFinishedRightAfterEnter) {
    Probe& a = probe("Quick", "A");
    fsm.addState("Empty");
    probe("End", "E");
    a.onEnter = [](Probe& p) { p.finish(); };
    fsm.findState("Quick")->addTransition("FINISHED", "Empty");
    fsm.findState("Empty")->addTransition("FINISHED", "End");  // a state without actions finishes at once
    // One step covers the whole chain: A finishes in enter, FINISHED leads to "Empty", which
    // finishes at once, and a second FINISHED leads to "End". All this happens before the update
    // pass, so E is updated in the same frame.
    engine.step();
    EXPECT_EQ(fsm.activeStateName(), "End");
    EXPECT_EQ(take(), (Strings{"A.preprocess", "E.preprocess", "A.enter", "A.exit", "E.enter", "E.update"}));
    EXPECT_EQ(fsm.receivedCount("FINISHED"), 2);
}

TEST_F(FsmFixture, FinishedWithoutTransitionIsSentOncePerEntry) {
    Probe& a = probe("Run", "A");
    a.onEnter = [](Probe& p) { p.finish(); };
    a.onExit = [](Probe&) {};
    fsm.findState("Run")->addTransition("AGAIN", "Run");
    engine.stepFrames(3);
    // Nothing handles FINISHED here, so the machine stays in a finished state for three frames;
    // the event must not be repeated in each of them.
    EXPECT_EQ(fsm.receivedCount("FINISHED"), 1);
    fsm.sendEvent("AGAIN");  // self-transition: exit, enter again
    EXPECT_EQ(fsm.receivedCount("FINISHED"), 2);
    // The first entry at start counts as one change and the self-transition as the other.
    EXPECT_EQ(fsm.stateChanges().size(), 2u);
}

TEST_F(FsmFixture, EnterThatLeavesTheStateSkipsTheRestOfIt) {
    Probe& a = probe("Start", "A");
    probe("Start", "B");
    probe("Other", "O");
    fsm.findState("Start")->addTransition("GO", "Other");
    // The event is sent from inside A's own enter hook, so the hook goes on running after its
    // state has been left. B was never entered and therefore gets neither enter nor exit.
    a.onEnter = [this](Probe& p) {
        p.sendEvent("GO");
        // The machine changed state before the call returned.
        EXPECT_EQ(fsm.activeStateName(), "Other");
        EXPECT_FALSE(p.entered());
    };
    engine.step();
    EXPECT_EQ(take(),
              (Strings{"A.preprocess", "B.preprocess", "O.preprocess", "A.enter", "A.exit", "O.enter", "O.update"}));
}

TEST_F(FsmFixture, UpdateThatLeavesTheStateEndsThePass) {
    Probe& a = probe("Start", "A");
    probe("Start", "B");
    probe("Other", "O");
    fsm.findState("Start")->addTransition("GO", "Other");
    engine.step();
    take();
    // The hook is set after the first frame, so both actions have been entered and B's exit is due
    // when A leaves the state.
    a.onUpdate = [](Probe& p) { p.sendEvent(EventRef("GO")); };
    engine.step();
    // B gets no update in the old state; the new state's actions start with the next frame.
    EXPECT_EQ(take(), (Strings{"A.update", "A.exit", "B.exit", "O.enter"}));
    engine.step();
    EXPECT_EQ(take(), (Strings{"O.update"}));
}

TEST_F(FsmFixture, GlobalTransitionsApplyWhenTheStateHasNone) {
    probe("A", "A");
    probe("B", "B");
    probe("Offline", "X");
    fsm.findState("A")->addTransition("next", "B");
    fsm.findState("B")->addTransition("nonetwork", "A");  // the state's own transition wins
    fsm.addGlobalTransition("nonetwork", "Offline");
    engine.step();
    fsm.sendEvent("next");
    EXPECT_EQ(fsm.activeStateName(), "B");
    // In "B" the event follows the state's own transition to "A". "A" has none for it, so the same
    // event sent again takes the global one to "Offline".
    fsm.sendEvent("nonetwork");
    EXPECT_EQ(fsm.activeStateName(), "A");
    fsm.sendEvent("nonetwork");
    EXPECT_EQ(fsm.activeStateName(), "Offline");
    fsm.sendEvent("nothing-handles-this");
    EXPECT_EQ(fsm.activeStateName(), "Offline");
    // An event that no transition handles is still recorded.
    EXPECT_EQ(fsm.receivedCount("nothing-handles-this"), 1);
}

TEST_F(FsmFixture, TransitionToUnknownStateLogsAndStays) {
    probe("A", "A");
    fsm.findState("A")->addTransition("go", "Missing");
    // The target name is resolved only when the event arrives: the transition to a state that does
    // not exist was accepted above, and the machine starts normally.
    engine.step();
    fsm.sendEvent("go");
    EXPECT_EQ(fsm.activeStateName(), "A");
    EXPECT_EQ(logged("StateMachine \"Brain\" on Enemy: event \"go\" leads to the unknown state \"Missing\""), 1);
}

TEST_F(FsmFixture, EventLoopInOneFrameIsCutWithOneErrorLine) {
    // Neither state has actions, so each finishes on entry and sends the machine to the other;
    // without a limit per frame this step would never return.
    fsm.addState("Ping").addTransition("FINISHED", "Pong");
    fsm.addState("Pong").addTransition("FINISHED", "Ping");
    engine.step();
    ASSERT_EQ(engine.log().lines().size(), 1u);
    EXPECT_EQ(engine.log().lines()[0].level, LogLevel::Error);
    EXPECT_NE(engine.log().lines()[0].text.find("more than 100 state changes in one frame"), std::string::npos);
    // The entry into the start state is not charged to the limit, hence the extra 1.
    EXPECT_EQ(fsm.stateChanges().size(), 1u + StateMachine::kMaxStateChangesPerFrame);
    // The next frame may change state again.
    const auto before = fsm.stateChanges().size();
    engine.step();
    // One event sent by hand sets the loop going again. It gets a full new allowance and is cut
    // once more, which shows that the count starts afresh with the frame.
    fsm.sendEvent("FINISHED");
    EXPECT_EQ(fsm.stateChanges().size(), before + StateMachine::kMaxStateChangesPerFrame);
}

TEST_F(FsmFixture, EventsAndStateChangesAreRecordedWithFrameAndTime) {
    probe("A", "A");
    probe("B", "B");
    fsm.findState("A")->addTransition("go", "B");
    fsm.sendEvent("early");  // before start: recorded, no state to leave
    engine.stepFrames(3);
    fsm.sendEvent("go");
    // The machine is already in "B", which has no transition for "go": the event is recorded a
    // second time but adds no state change.
    fsm.sendEvent("go");
    fsm.sendEvent("");  // an empty name is no event
    ASSERT_EQ(fsm.receivedEvents().size(), 3u);
    EXPECT_EQ(fsm.receivedEvents()[0].name, "early");
    EXPECT_EQ(fsm.receivedEvents()[0].frame, 0);
    EXPECT_EQ(fsm.receivedEvents()[1].name, "go");
    EXPECT_EQ(fsm.receivedEvents()[1].frame, 3);
    EXPECT_DOUBLE_EQ(fsm.receivedEvents()[1].time, engine.time().time);
    EXPECT_EQ(fsm.receivedCount("go"), 2);
    EXPECT_EQ(fsm.receivedCount(), 3);
    EXPECT_EQ(fsm.receivedCount("never"), 0);
    ASSERT_EQ(fsm.stateChanges().size(), 2u);
    // The first change comes from no state, so its origin is an empty name.
    EXPECT_EQ(fsm.stateChanges()[0].from, "");
    EXPECT_EQ(fsm.stateChanges()[0].to, "A");
    EXPECT_EQ(fsm.stateChanges()[1].from, "A");
    EXPECT_EQ(fsm.stateChanges()[1].to, "B");
    EXPECT_EQ(fsm.stateChanges()[1].event, "go");
}

TEST_F(FsmFixture, EventsSentFromExitChangeNoState) {
    Probe& a = probe("A", "A");
    probe("B", "B");
    probe("C", "C");
    fsm.findState("A")->addTransition("go", "B");
    fsm.addGlobalTransition("sneak", "C");
    // The global transition to "C" could apply in any state, but "A" is already being left for "B"
    // when this event is sent. It is recorded and not followed.
    a.onExit = [](Probe& p) { p.sendEvent("sneak"); };
    engine.step();
    fsm.sendEvent("go");
    EXPECT_EQ(fsm.activeStateName(), "B");
    EXPECT_EQ(fsm.receivedCount("sneak"), 1);
}

struct HookCase {
    const char* name;
    bool askLate, askFixed;
    int lateExpected, fixedExpected;  // of the other action, over 3 frames of 1/60 s (fixed step 0.02 s)
};

class PreprocessFlags : public FsmFixture, public ::testing::WithParamInterface<HookCase> {};

TEST_P(PreprocessFlags, AreFlagsOfTheWholeMachine) {
    const HookCase& c = GetParam();
    Probe& asker = probe("S", "asker");
    Probe& other = probe("S", "other");
    Probe& elsewhere = probe("T", "elsewhere");  // asking from a state that is not active counts too
    // The request comes from "T", which is never entered, because preprocess runs for the actions
    // of all states at start. In the "late" case it is the only request, and the probes in "S"
    // still get their 3 late updates.
    elsewhere.onPreprocess = [c](Probe& p) {
        if (c.askLate) p.requestLateUpdates();
    };
    asker.onPreprocess = [c](Probe& p) {
        if (c.askFixed) p.requestFixedUpdates();
    };
    engine.stepFrames(3);
    EXPECT_EQ(other.lateUpdates, c.lateExpected);
    EXPECT_EQ(other.fixedUpdates, c.fixedExpected);
    EXPECT_EQ(asker.lateUpdates, c.lateExpected);
    EXPECT_EQ(fsm.lateUpdatesRequested(), c.askLate);
    EXPECT_EQ(fsm.fixedUpdatesRequested(), c.askFixed);
}

// 3 frames of 1/60 s hold 2 physics steps of 0.02 s; the first frame's step runs before the machine starts.
INSTANTIATE_TEST_SUITE_P(Fsm, PreprocessFlags,
                         ::testing::Values(HookCase{"none", false, false, 0, 0}, HookCase{"late", true, false, 3, 0},
                                           HookCase{"fixed", false, true, 0, 2}, HookCase{"both", true, true, 3, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FsmFixture, FinishedActionsGetNoLateOrFixedHooks) {
    Probe& a = probe("S", "A");
    Probe& b = probe("S", "B");
    a.onPreprocess = [](Probe& p) {
        p.requestLateUpdates();
        p.requestFixedUpdates();
    };
    // B finishes in enter while A goes on, so the state stays active and passes of each kind run,
    // from which B must be left out.
    b.onEnter = [](Probe& p) { p.finish(); };
    engine.stepFrames(4);
    EXPECT_GT(a.lateUpdates, 0);
    EXPECT_GT(a.fixedUpdates, 0);
    EXPECT_EQ(b.lateUpdates + b.fixedUpdates + b.updates, 0);
}

TEST_F(FsmFixture, FinishInLateUpdateRaisesFinishedAfterThatPass) {
    Probe& a = probe("S", "A");
    probe("T", "T");
    fsm.findState("S")->addTransition("FINISHED", "T");
    a.onPreprocess = [](Probe& p) { p.requestLateUpdates(); };
    a.onLate = [](Probe& p) { p.finish(); };
    // A single frame is enough: the late pass follows the update pass, A finishes in it, and
    // FINISHED is sent before the frame ends.
    engine.step();
    EXPECT_EQ(fsm.activeStateName(), "T");
    EXPECT_EQ(fsm.receivedEvents().back().frame, 1);
}

// Counts once when started and once for each frame after that, without end. The counter belongs to
// the caller and must stay alive for as long as the engine is stepped.
Routine countFrames(int* counter) {
    for (;;) {
        ++*counter;
        co_await nextFrame();
    }
}

TEST_F(FsmFixture, RoutinesOutliveTheActionAndItsState) {
    Probe& a = probe("A", "A");
    probe("B", "B");
    fsm.findState("A")->addTransition("FINISHED", "B");
    int frames = 0;
    // The action starts the routine and finishes at once, so its state is left in the same frame
    // in which the routine began.
    a.onEnter = [&frames](Probe& p) {
        EXPECT_TRUE(p.startRoutine(countFrames(&frames)));
        p.finish();
    };
    engine.step();
    EXPECT_EQ(fsm.activeStateName(), "B");
    EXPECT_EQ(frames, 1);  // its first step ran inside the enter hook
    // Three more frames bring the count from 1 to 4, although "A" has been left since the first.
    engine.stepFrames(3);
    EXPECT_EQ(frames, 4);
    // The routine is counted under the machine, not the action, which is why leaving the state
    // does not end it.
    EXPECT_EQ(engine.routineCount(fsm), 1);
}

TEST_F(FsmFixture, ActionAddedToARunningMachineIsPreprocessedAtOnce) {
    probe("S", "A");
    engine.step();
    take();
    // The machine did its preprocessing at start, so an action that comes later has to get the
    // hook when it is added. Its state is active but was entered without it.
    Probe& late = probe("S", "L");
    EXPECT_EQ(take(), (Strings{"L.preprocess"}));
    engine.step();
    EXPECT_EQ(late.updates, 0);  // entered with the state's next entry
}

TEST_F(FsmFixture, FindByNameAndVariables) {
    auto& second = owner.addComponent<StateMachine>("HintSystem");
    EXPECT_EQ(StateMachine::find(owner, "HintSystem"), &second);
    EXPECT_EQ(StateMachine::find(owner, "Brain"), &fsm);
    // The lookup is case-sensitive.
    EXPECT_EQ(StateMachine::find(owner, "brain"), nullptr);

    FsmVariable* status = fsm.addVariable("status", 0);
    ASSERT_NE(status, nullptr);
    // The refused addition leaves the existing int variable with its type and value.
    EXPECT_EQ(fsm.addVariable("status", 1.5f), nullptr);  // the name is taken
    EXPECT_EQ(status->type(), VarType::Int);
    EXPECT_TRUE(fsm.setVariable("status", 2));
    EXPECT_FALSE(fsm.setVariable("status", 2.0f));  // a variable keeps its type
    EXPECT_FALSE(fsm.setVariable("missing", 2));
    EXPECT_EQ(*fsm.variableAs<int>("status"), 2);
    // Asking for the wrong type gives null, not a converted value.
    EXPECT_EQ(fsm.variableAs<float>("status"), nullptr);
    EXPECT_EQ(status->toString(), "2");
    fsm.addVariable("target", Ref<SceneObject>(&owner));
    EXPECT_EQ(fsm.variable("target")->toString(), "Enemy");
    fsm.addVariable("dir", Vec3(1, 0, 0.5f));
    EXPECT_EQ(fsm.variable("dir")->toString(), "(1, 0, 0.5)");
}

// Returns a fixed complaint without state or action name, so the prefix checked below has to come
// from the machine.
struct Picky : StateAction {
    PLATFORM_ACTION(Picky)
    std::string errorCheck() override { return "needs a target"; }
};

TEST_F(FsmFixture, ErrorCheckNamesStateAndAction) {
    fsm.addState("Hunt").addAction<Picky>();
    probe("Hunt", "fine");
    // The probe in the same state reports nothing and must not add an entry.
    EXPECT_THAT(fsm.errorCheck(), ElementsAre("Hunt/Picky: needs a target"));
}

}  // namespace
}  // namespace platform::testing
