/*
 * Drives a small engine frame by frame and checks what runs, in what order and when: component
 * hooks, physics steps, destruction, activation, routines, scene loads and log lines. Probes
 * append the hooks they receive to a journal, a vector owned by the test, which is then compared
 * with the exact list wanted. Clearing the journal between steps narrows a comparison to one
 * frame. Destroying an object and loading a scene are requests carried out inside step(), so their
 * effects are checked after a step.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/engine.h"

using namespace platform;

namespace {

// Records every hook it receives into a shared journal.
struct Probe : Component {
    PLATFORM_COMPONENT(Probe)
    std::vector<std::string>* journal = nullptr;
    std::string id;
    Probe() = default;
    Probe(std::vector<std::string>* j, std::string name) : journal(j), id(std::move(name)) {}
    // Entries read as id, colon, hook, for example "a:start". Without a journal the probe stays
    // silent.
    void note(const char* what) {
        if (journal) journal->push_back(id + ":" + what);
    }
    void onCreate() override { note("create"); }
    void onEnable() override { note("enable"); }
    void onDisable() override { note("disable"); }
    void start() override { note("start"); }
    void update() override { note("update"); }
    void fixedUpdate() override { note("fixed"); }
    void lateUpdate() override { note("late"); }
    void onDestroy() override { note("destroy"); }
};

struct RoutineHost : Component {
    PLATFORM_COMPONENT(RoutineHost)
};

// Adds the comparison result as 0 or 1, so the count is that of exact matches and an empty journal
// gives 0.
int countOf(const std::vector<std::string>& j, const std::string& s) {
    int n = 0;
    for (auto& x : j) n += x == s;
    return n;
}

struct Fixed : Component {
    PLATFORM_COMPONENT(Fixed)
    double seen = -1;
    // Keeps the delta that was current inside the latest physics step; -1 would mean that no step
    // reached this component.
    void fixedUpdate() override { seen = engine().time().deltaTime; }
};

// Requests the removal of its target and at once reads the reference again, to show that the
// request alone does not empty it.
struct Killer : Component {
    PLATFORM_COMPONENT(Killer)
    Ref<SceneObject> target;
    bool sawAliveAfterRequest = false;
    void update() override {
        // Once the target is gone the reference reads false, and this return keeps the recorded
        // answer from being overwritten in later frames.
        if (!target) return;
        target->destroy();
        sawAliveAfterRequest = static_cast<bool>(target);
    }
};

}  // namespace

TEST(Engine, FrameOrderWithinOneFrame) {
    std::vector<std::string> j;  // outlives the engine, whose teardown still runs hooks
    Engine e;
    e.time().fixedDeltaTime = 1.0 / 60.0;  // exactly one physics step per frame
    e.createObject("a").addComponent<Probe>(&j, "a");
    // Both hooks have run before any step: adding a component to an active object creates and
    // enables it inside the call.
    EXPECT_EQ(j, (std::vector<std::string>{"a:create", "a:enable"}));
    j.clear();
    e.step();
    // Physics runs before start, so the first frame has no physics hook; start precedes the first update.
    EXPECT_EQ(j, (std::vector<std::string>{"a:start", "a:update", "a:late"}));
    j.clear();
    e.step();
    EXPECT_EQ(j, (std::vector<std::string>{"a:fixed", "a:update", "a:late"}));
}

TEST(Engine, PhysicsStepsPerFrameFollowTheAccumulator) {
    std::vector<std::string> j;  // outlives the engine, whose teardown still runs hooks
    Engine e;
    // The physics step is left at its default of 0.02 s, on which the expected counts below
    // depend.
    e.createObject("a").addComponent<Probe>(&j, "a");
    e.setFrameDuration(0.01);
    e.step();  // start; 0.01 s accumulated
    struct Case {
        double frame;
        int expected;
    } cases[] = {{0.01, 1}, {0.01, 0}, {0.05, 3}, {0.0, 0}, {0.015, 0}, {0.005, 1}};
    // The cases share one engine and depend on their order, because time left over by one frame
    // carries into the next. From 0.01 s, a frame of 0.01 makes 0.02 and gives one step; the next
    // 0.01 gives none; 0.05 more makes 0.06 and gives three; 0.015 gives none until 0.005
    // completes another 0.02.
    for (auto c : cases) {
        j.clear();
        e.setFrameDuration(c.frame);
        e.step();
        EXPECT_EQ(countOf(j, "a:fixed"), c.expected) << "frame of " << c.frame;
    }
}

TEST(Engine, InsideAPhysicsStepTheDeltaIsTheFixedStep) {
    Engine e;
    auto& f = e.createObject("a").addComponent<Fixed>();
    e.setFrameDuration(0.05);
    // Two frames are needed, since the component is not yet started when physics runs in the first
    // one. In the second, inside a step, it sees the fixed 0.02.
    e.stepFrames(2);
    EXPECT_DOUBLE_EQ(f.seen, 0.02);
    // After the frame the delta is the frame's own again, so the fixed value does not leak out of
    // the physics phase.
    EXPECT_DOUBLE_EQ(e.time().deltaTime, 0.05);
}

TEST(Engine, DestroyTakesEffectAtTheEndOfTheFrameAndRefsReadAbsent) {
    std::vector<std::string> j;  // outlives the engine, whose teardown still runs hooks
    Engine e;
    auto& obj = e.createObject("victim");
    auto& child = e.createObject("child", &obj);
    auto& p = child.addComponent<Probe>(&j, "c");
    // Taken while both are alive. The references must turn false on removal, which a plain pointer
    // could not do.
    Ref<SceneObject> ro(&obj);
    Ref<Probe> rp(&p);
    // Lets the child start now, so that its start hook stays out of the frame examined below.
    e.step();

    auto& k = e.createObject("killer").addComponent<Killer>();
    k.target = ro;
    j.clear();
    e.step();  // killer starts and requests removal in its update
    EXPECT_TRUE(k.sawAliveAfterRequest);
    // The probe sits on a child of the destroyed object, so both references going false shows that
    // removal takes the whole subtree.
    EXPECT_FALSE(ro);
    EXPECT_FALSE(rp);
    EXPECT_EQ(e.find("child"), nullptr);
    // The child still had its frame: update and late hooks ran before removal.
    std::erase(j, "c:fixed");
    // The physics hook was dropped from the journal because it depends on the accumulator and not
    // on destruction. Here it does occur: two frames of 1/60 s make 0.033 s, enough for one 0.02 s
    // step.
    EXPECT_EQ(j, (std::vector<std::string>{"c:update", "c:late", "c:disable", "c:destroy"}));
}

TEST(Engine, ActivationRunsCreationOnceAndEnableEachTime) {
    std::vector<std::string> j;  // outlives the engine, whose teardown still runs hooks
    Engine e;
    auto& parent = e.createObject("parent");
    // The parent has to be inactive before the child gets its probe, or creation would run inside
    // addComponent.
    parent.setActive(false);
    auto& child = e.createObject("child", &parent);
    child.addComponent<Probe>(&j, "c");
    EXPECT_TRUE(j.empty());
    // The child's own flag stays true; what makes it inactive is the parent alone.
    EXPECT_TRUE(child.activeSelf());
    EXPECT_FALSE(child.activeInHierarchy());
    parent.setActive(true);
    parent.setActive(false);
    parent.setActive(true);
    // Creation waited for the first activation and was not repeated by the second. No start
    // appears, because start belongs to a frame and none was stepped.
    EXPECT_EQ(j, (std::vector<std::string>{"c:create", "c:enable", "c:disable", "c:enable"}));
}

TEST(Engine, FindSeesActiveObjectsOnlyWhileTheListingSeesAll) {
    Engine e;
    // The inactive object takes the same name and comes first, so find must pass over it to reach
    // y.
    e.createObject("x").setActive(false);
    auto& y = e.createObject("x");
    y.setTag("Enemy");
    EXPECT_EQ(e.find("x"), &y);
    EXPECT_EQ(e.countActiveWithTag("Enemy"), 1);
    ASSERT_EQ(e.allObjects().size(), 2u);
    EXPECT_FALSE(e.allObjects()[0]->activeSelf());
}

// ---- routines ----

namespace {
// Writes 1 before the wait and 2 after it, so the caller can tell a routine that is waiting from
// one that has resumed. The seconds matter only to the two timed kinds. The pointed-to int must
// still exist whenever the routine resumes.
Routine waitThenMark(int* step, WaitKind kind, double seconds) {
    *step = 1;
    switch (kind) {
        case WaitKind::NextFrame: co_await nextFrame(); break;
        case WaitKind::EndOfFrame: co_await endOfFrame(); break;
        case WaitKind::GameSeconds: co_await waitSeconds(seconds); break;
        case WaitKind::RealSeconds: co_await waitRealSeconds(seconds); break;
        default: break;
    }
    *step = 2;
}
struct Host : Component {
    PLATFORM_COMPONENT(Host)
    std::vector<std::string> order;
    int* step = nullptr;
    void update() override {
        // The count is already 2 during the second frame, so the routine starts there, in the
        // update phase. It sets the step to 1 at once and then waits for the end of that same
        // frame.
        if (engine().time().frameCount == 2) startRoutine(waitThenMark(step, WaitKind::EndOfFrame, 0));
    }
    // Notes the step value as the late hook sees it, so the step pointer must be set before the
    // first frame.
    void lateUpdate() override { order.push_back("late" + std::to_string(*step)); }
};

struct Counter : Component {
    PLATFORM_COMPONENT(Counter)
    int* out = nullptr;
    // Needs its pointer before the hook runs. The scene test sets it after addComponent returns,
    // which works because hooks of a scene under construction are held back until its builder is
    // done.
    void onCreate() override { *out = static_cast<int>(engine().allObjects().size()); }
};
}  // namespace

TEST(Routines, FirstStepRunsInsideTheStartingCall) {
    Engine e;
    auto& host = e.createObject("h").addComponent<RoutineHost>();
    int step = 0;
    host.startRoutine(waitThenMark(&step, WaitKind::NextFrame, 0));
    EXPECT_EQ(step, 1);
    e.step();
    EXPECT_EQ(step, 2);
}

// A wait of 1 s at the default 1/60 s per frame takes 60 frames. Game time follows the scale: at 2
// it needs 30 frames, at 0 it stands still and the wait does not end. Real time ignores the scale.
TEST(Routines, WaitsInGameAndRealTime) {
    struct Case {
        WaitKind kind;
        double timeScale;
        int framesUntilDone;  // -1: never within the run
    } cases[] = {
        {WaitKind::GameSeconds, 1, 60}, {WaitKind::RealSeconds, 1, 60}, {WaitKind::GameSeconds, 0, -1},
        {WaitKind::RealSeconds, 0, 60}, {WaitKind::GameSeconds, 2, 30},
    };
    for (auto c : cases) {
        Engine e;
        e.time().timeScale = c.timeScale;
        auto& host = e.createObject("h").addComponent<RoutineHost>();
        int step = 0;
        host.startRoutine(waitThenMark(&step, c.kind, 1.0));
        int done = -1;
        // Stops at the first frame that finds the routine finished. The limit of 200 leaves ample
        // room beyond the longest wait of 60, so a result still at -1 means the clock did not
        // advance.
        for (int f = 1; f <= 200 && done < 0; ++f) {
            e.step();
            if (step == 2) done = f;
        }
        EXPECT_EQ(done, c.framesUntilDone) << "kind " << static_cast<int>(c.kind) << " scale " << c.timeScale;
    }
}

TEST(Routines, EndOfFrameResumesAfterLateUpdatesOfTheSameFrame) {
    Engine e;
    int step = 0;
    auto& h = e.createObject("h").addComponent<Host>();
    h.step = &step;
    // The first frame logs "late0". The second starts the routine, logs "late1" and resumes the
    // routine after that, leaving the step at 2.
    e.stepFrames(2);
    EXPECT_EQ(step, 2);
    EXPECT_EQ(h.order.back(), "late1");  // the late hook saw the routine still waiting
}

TEST(Routines, StopByHandleAndStopAll) {
    Engine e;
    auto& host = e.createObject("h").addComponent<RoutineHost>();
    int a = 0, b = 0, c = 0;
    auto ha = host.startRoutine(waitThenMark(&a, WaitKind::NextFrame, 0));
    host.startRoutine(waitThenMark(&b, WaitKind::NextFrame, 0));
    host.startRoutine(waitThenMark(&c, WaitKind::GameSeconds, 0.5));
    host.stopRoutine(ha);
    host.stopRoutine(ha);  // stopping twice is harmless
    e.step();
    // The stopped routine keeps its first mark, while its neighbour on the same component resumed
    // as usual: stopping by handle touches one routine.
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    host.stopAllRoutines();
    // Runs well past the 0.5 s wait, so c would have become 2 had it survived.
    e.stepSeconds(1);
    EXPECT_EQ(c, 1);
    EXPECT_EQ(e.routineCount(), 0);
}

TEST(Routines, DieWithTheirComponentAndWhenTheObjectGoesInactive) {
    Engine e;
    auto& o1 = e.createObject("h1");
    auto& h1 = o1.addComponent<RoutineHost>();
    auto& o2 = e.createObject("h2");
    auto& h2 = o2.addComponent<RoutineHost>();
    int a = 0, b = 0;
    h1.startRoutine(waitThenMark(&a, WaitKind::RealSeconds, 0.5));
    h2.startRoutine(waitThenMark(&b, WaitKind::RealSeconds, 0.5));
    o1.destroy();
    // Both routines end here by different ways: the first with its object, the second because its
    // object goes inactive.
    o2.setActive(false);
    e.stepSeconds(1);
    // Activating the object again must not revive the routine, so a further second is run to catch
    // a late resumption.
    o2.setActive(true);
    e.stepSeconds(1);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(e.routineCount(), 0);
}

namespace {
struct SelfStopper : Component {
    PLATFORM_COMPONENT(SelfStopper)
    RoutineHandle handle;
    std::vector<int> steps;
    // The first step runs inside startRoutine, before its result has been assigned to the handle.
    // The stop therefore has to come after the first wait, when the handle is set.
    Routine body() {
        steps.push_back(1);
        co_await nextFrame();
        stopRoutine(handle);  // stops itself: the current step still runs to its end
        steps.push_back(2);
        co_await nextFrame();
        steps.push_back(3);  // never reached
    }
};
}  // namespace

TEST(Routines, ARoutineThatStopsItselfFinishesItsStepAndNeverResumes) {
    Engine e;
    auto& s = e.createObject("s").addComponent<SelfStopper>();
    s.handle = s.startRoutine(s.body());
    // The second mark is made in the first of these frames. The others give a third mark the
    // chance to appear.
    e.stepFrames(4);
    EXPECT_EQ(s.steps, (std::vector<int>{1, 2}));
}

// ---- scenes ----

TEST(Scenes, LoadReplacesObjectsButKeepsPersistentOnes) {
    std::vector<std::string> j;  // outlives the engine, whose teardown still runs hooks
    Engine e;
    e.addScene(0, "Menu", [&](Engine& en, const SceneInfo&) {
        auto& keep = en.createObject("Keeper");
        keep.addComponent<Probe>(&j, "keep");
        en.createObject("MenuOnly");
    });
    e.addScene(1, "Game", [&](Engine& en, const SceneInfo&) { en.createObject("GameOnly"); });
    // The load is carried out by the step that follows; until then the old scene stays in place.
    e.loadScene(0);
    e.step();
    EXPECT_EQ(e.activeScene().buildIndex, 0);
    SceneObject* keeper = e.find("Keeper");
    ASSERT_NE(keeper, nullptr);
    // Moves the object to the persistent scene, which the next load does not replace. Its sibling
    // stays in the menu scene and goes with it.
    e.keepAcrossLoads(*keeper);
    EXPECT_EQ(keeper->scene(), e.persistentScene());

    e.loadScene(1);
    e.step();
    EXPECT_EQ(e.activeScene().buildIndex, 1);
    EXPECT_EQ(e.find("MenuOnly"), nullptr);
    EXPECT_NE(e.find("GameOnly"), nullptr);
    // The same address and no destroy hook show that the object was kept and not rebuilt.
    EXPECT_EQ(e.find("Keeper"), keeper);
    EXPECT_EQ(countOf(j, "keep:destroy"), 0);
    EXPECT_FALSE(e.sceneByBuildIndex(0).valid());
    EXPECT_EQ(e.sceneByBuildIndex(1), e.activeScene());
}

TEST(Scenes, HooksOfANewSceneRunAfterItIsCompleteInSceneOrder) {
    std::vector<std::string> j;  // outlives the engine, whose teardown still runs hooks
    Engine e;
    int seenObjectsAtCreate = -1;
    e.addScene(0, "S", [&](Engine& en, const SceneInfo&) {
        en.createObject("a").addComponent<Probe>(&j, "a");
        en.createObject("counter").addComponent<Counter>().out = &seenObjectsAtCreate;
        en.createObject("b").addComponent<Probe>(&j, "b");
    });
    e.loadScene(0);
    e.step();
    EXPECT_EQ(seenObjectsAtCreate, 3);  // the whole scene existed when the first hook ran
    EXPECT_EQ(j[0], "a:create");
    // Index 1 is left to the enable hook of a: a component is created and enabled before the next
    // one is created.
    EXPECT_EQ(j[2], "b:create");
}

// While a scene goes, root by root, the removal hooks of one root meet the roots already gone as absent and
// may destroy roots still to come, which then run their hooks once, at that moment.
struct Undertaker : Component {
    PLATFORM_COMPONENT(Undertaker)
    std::vector<std::string>* journal = nullptr;
    Ref<SceneObject> victim;
    void onDestroy() override {
        // Written before the victim is destroyed, so this entry comes ahead of the victim's own
        // hooks. The search yields the first probe still present.
        journal->push_back(std::string("undertaker sees ") +
                           (engine().findComponent<Probe>() ? engine().findComponent<Probe>()->id : "none"));
        if (victim) engine().destroyImmediate(*victim);
    }
};

TEST(Scenes, UnloadRunsRemovalHooksRootByRootInSceneOrder) {
    std::vector<std::string> j;
    Engine e;
    e.addScene(0, "Many", [&](Engine& en, const SceneInfo&) {
        en.createObject("first").addComponent<Probe>(&j, "first");
        auto& u = en.createObject("undertaker").addComponent<Undertaker>();
        en.createObject("middle").addComponent<Probe>(&j, "middle");
        SceneObject& last = en.createObject("last");
        last.addComponent<Probe>(&j, "last");
        // A child of the last root, so it goes together with that root and not in a turn of its
        // own.
        en.createObject("child", &last).addComponent<Probe>(&j, "child");
        u.journal = &j;
        u.victim = &last;
    });
    e.addScene(1, "Empty", [](Engine&, const SceneInfo&) {});
    e.loadScene(0);
    e.step();
    // Drops the entries made while loading, leaving the journal to the unload.
    j.clear();
    e.loadScene(1);
    e.step();
    // The first root is gone when the undertaker looks, so it finds middle. It then destroys last
    // with its child on the spot, and the unload goes on to middle without running their hooks
    // again.
    const std::vector<std::string> expected = {"first:disable", "first:destroy",  "undertaker sees middle",
                                               "last:disable",  "last:destroy",   "child:disable",
                                               "child:destroy", "middle:disable", "middle:destroy"};
    EXPECT_EQ(j, expected);
    EXPECT_EQ(e.allObjects().size(), 0u);
    EXPECT_EQ(e.findComponent<Probe>(), nullptr);
}

TEST(Scenes, ReloadingTheSameSceneMakesANewUnequalScene) {
    Engine e;
    e.addScene(0, "S", [](Engine& en, const SceneInfo&) { en.createObject("o"); });
    e.loadScene(0);
    e.step();
    // A copy, so it still describes the first load after the second has replaced the active scene.
    // Equality must tell the two loads apart although their build index is the same.
    SceneInfo first = e.activeScene();
    e.loadScene(0);
    e.step();
    EXPECT_FALSE(first == e.activeScene());
    EXPECT_EQ(e.activeScene().buildIndex, 0);
}

TEST(Scenes, UnknownBuildIndexIsLoggedNotLoaded) {
    Engine e;
    e.loadScene(7);
    e.step();
    // Exactly one line is wanted, and asserting it also guards the index below.
    ASSERT_EQ(e.log().lines().size(), 1u);
    EXPECT_EQ(e.log().lines()[0].level, LogLevel::Error);
}

TEST(Log, LinesCarryFrameAndClocks) {
    Engine e;
    // At half speed three frames of 1/60 s give 0.05 s of real time but 0.025 s of game time, so a
    // mix-up of the clocks would show.
    e.time().timeScale = 0.5;
    e.stepFrames(3);
    e.log().info("hello");
    const auto& l = e.log().lines().back();
    EXPECT_EQ(l.frame, 3);
    EXPECT_NEAR(l.realTime, 3.0 / 60.0, 1e-12);
    EXPECT_NEAR(l.gameTime, 1.5 / 60.0, 1e-12);
}
