// Engine core under faults: routines whose component dies mid-wait, waits while the time scale is 0, and
// Refs held elsewhere to objects that die in each of the ways an object can die.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/core/engine.h"

using namespace platform;

namespace {

struct Host : Component {
    PLATFORM_COMPONENT(Host)
};

// Counts the destruction of the routine's frame: its locals go exactly once, when the routine is dropped.
struct FrameGuard {
    int* destroyed;
    ~FrameGuard() { ++*destroyed; }
};

RoutineWait waitOf(WaitKind kind, double seconds) {
    switch (kind) {
        case WaitKind::NextFrame: return nextFrame();
        case WaitKind::EndOfFrame: return endOfFrame();
        case WaitKind::GameSeconds: return waitSeconds(seconds);
        default: return waitRealSeconds(seconds);
    }
}

Routine waitForever(WaitKind kind, double seconds, int* resumes, int* destroyed) {
    FrameGuard guard{destroyed};
    for (;;) {
        co_await waitOf(kind, seconds);
        ++*resumes;
    }
}

// Requests its own object's removal, then waits; the wait must never end.
Routine destroySelfThenWait(SceneObject* self, WaitKind kind, int* resumes, int* destroyed) {
    FrameGuard guard{destroyed};
    self->destroy();
    for (;;) {
        co_await waitOf(kind, 0.25);
        ++*resumes;
    }
}

const char* kindName(WaitKind k) {
    switch (k) {
        case WaitKind::NextFrame: return "next frame";
        case WaitKind::EndOfFrame: return "end of frame";
        case WaitKind::GameSeconds: return "game seconds";
        default: return "real seconds";
    }
}

constexpr WaitKind kKinds[] = {WaitKind::NextFrame, WaitKind::EndOfFrame, WaitKind::GameSeconds, WaitKind::RealSeconds};

}  // namespace

TEST(RoutineFaults, AComponentDestroyedMidWaitNeverResumesAndLeavesNothing) {
    // How the routine's component dies, between frames, while its routine is waiting.
    struct Way {
        const char* name;
        std::function<void(Engine&, SceneObject& parent, SceneObject& host)> kill;
    } ways[] = {
        {"destroy at the end of the frame", [](Engine&, SceneObject&, SceneObject& h) { h.destroy(); }},
        {"destroy at once", [](Engine& e, SceneObject&, SceneObject& h) { e.destroyImmediate(h); }},
        {"parent destroyed", [](Engine&, SceneObject& p, SceneObject&) { p.destroy(); }},
        {"scene unloaded", [](Engine& e, SceneObject&, SceneObject&) { e.loadScene(1); }},
    };
    for (const Way& way : ways)
        for (WaitKind kind : kKinds) {
            SCOPED_TRACE(std::string(way.name) + ", " + kindName(kind));
            int resumes = 0, destroyed = 0;
            {
                Engine e;
                e.addScene(0, "Room", [](Engine& en, const SceneInfo&) {
                    en.createObject("host", &en.createObject("parent")).addComponent<Host>();
                });
                e.addScene(1, "Hall", [](Engine&, const SceneInfo&) {});
                e.loadScene(0);
                e.step();
                SceneObject* host = e.findPath("parent/host");
                ASSERT_NE(host, nullptr);
                host->getComponent<Host>()->startRoutine(waitForever(kind, 0.25, &resumes, &destroyed));
                e.stepFrames(40);  // mid-wait: the seconds waits have resumed a few times
                ASSERT_GT(resumes, 0);

                way.kill(e, *host->parent(), *host);
                e.step();  // the removal takes effect by the end of this frame
                const int atDeath = resumes;
                EXPECT_EQ(destroyed, 1) << "the routine's frame must go with its component";
                EXPECT_EQ(e.routineCount(), 0);
                e.stepSeconds(2);
                EXPECT_EQ(resumes, atDeath);
            }
            EXPECT_EQ(destroyed, 1) << "the engine's teardown must not destroy the frame again";
        }
}

TEST(RoutineFaults, ARoutineThatDestroysItsOwnObjectNeverResumes) {
    for (WaitKind kind : kKinds) {
        SCOPED_TRACE(kindName(kind));
        int resumes = 0, destroyed = 0;
        {
            Engine e;
            auto& o = e.createObject("self");
            auto& h = o.addComponent<Host>();
            e.step();
            h.startRoutine(destroySelfThenWait(&o, kind, &resumes, &destroyed));
            e.step();
            // A wait that ends within this frame may resume once: the object goes only at the frame's end.
            const int atDeath = resumes;
            EXPECT_LE(atDeath, 1);
            EXPECT_EQ(destroyed, 1);
            e.stepSeconds(2);
            EXPECT_EQ(resumes, atDeath);
            EXPECT_EQ(e.routineCount(), 0);
        }
        EXPECT_EQ(destroyed, 1);
    }
}

TEST(RoutineFaults, RoutinesStillWaitingWhenTheEngineGoesAreDestroyedOnce) {
    int resumes = 0, destroyed = 0;
    {
        Engine e;
        auto& h = e.createObject("h").addComponent<Host>();
        for (WaitKind kind : kKinds) h.startRoutine(waitForever(kind, 0.25, &resumes, &destroyed));
        e.stepFrames(3);
    }
    EXPECT_EQ(destroyed, 4);
}

// The time scale drops to 0 in the middle of every kind of wait: game-time waits hold where they are and go
// on with what was left once time runs again; frame and real-time waits are not affected.
TEST(RoutineFaults, TimeScaleZeroHoldsGameTimeWaitsOnly) {
    struct Case {
        WaitKind kind;
        int framesAtZero;      // frames until the wait ends while the scale is 0; -1: it holds
        int framesAfterwards;  // a held wait: frames until it ends once the scale is back to 1
    } cases[] = {
        {WaitKind::NextFrame, 1, 0},
        {WaitKind::EndOfFrame, 1, 0},
        {WaitKind::RealSeconds, 20, 0},
        {WaitKind::GameSeconds, -1, 20},  // the 20 frames that were left, not a fresh half second
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kindName(c.kind));
        Engine e;
        auto& h = e.createObject("h").addComponent<Host>();
        int resumes = 0, destroyed = 0;
        const auto framesUntilResume = [&](int limit) {
            const int before = resumes;
            for (int f = 1; f <= limit; ++f) {
                e.step();
                if (resumes > before) return f;
            }
            return -1;
        };
        e.step();
        // A half-second wait, of which 10 frames pass at full speed.
        h.startRoutine(waitForever(c.kind, 0.5, &resumes, &destroyed));
        e.stepFrames(10);
        e.time().timeScale = 0;
        EXPECT_EQ(framesUntilResume(120), c.framesAtZero);
        if (c.framesAtZero >= 0) continue;
        e.time().timeScale = 1;
        EXPECT_EQ(framesUntilResume(120), c.framesAfterwards);
    }
}

namespace {

// Holds Refs to another object, its child and a component, and reads them every frame.
struct Holder : Component {
    PLATFORM_COMPONENT(Holder)
    Ref<SceneObject> object, child;
    Ref<Host> component;
    bool dead = false;  // set by the test once the target is gone
    bool sawAnyAfterDeath = false;
    void update() override {
        if (dead && (object || child || component)) sawAnyAfterDeath = true;
    }
};

}  // namespace

TEST(RefFaults, RefsToAnObjectThatDiedReadAbsentEverywhere) {
    struct Way {
        const char* name;
        std::function<void(Engine&, SceneObject& target)> kill;
    } ways[] = {
        {"destroy at once", [](Engine& e, SceneObject& t) { e.destroyImmediate(t); }},
        {"parent destroyed", [](Engine&, SceneObject& t) { t.parent()->destroy(); }},
        {"scene unloaded", [](Engine& e, SceneObject&) { e.loadScene(1); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        Engine e;
        e.addScene(0, "Room", [](Engine& en, const SceneInfo&) {
            auto& target = en.createObject("target", &en.createObject("parent"));
            target.addComponent<Host>();
            en.createObject("child", &target);
        });
        e.addScene(1, "Hall", [](Engine&, const SceneInfo&) {});
        e.loadScene(0);
        e.step();
        SceneObject* target = e.findPath("parent/target");
        ASSERT_NE(target, nullptr);
        // The holder lives on across the scene change, as a persistent object would.
        auto& holderObject = e.createObject("holder");
        e.keepAcrossLoads(holderObject);
        auto& holder = holderObject.addComponent<Holder>();
        holder.object = target;
        holder.child = target->find("child");
        holder.component = target->getComponent<Host>();
        ASSERT_TRUE(holder.object && holder.child && holder.component);
        e.step();

        way.kill(e, *target);
        e.step();
        holder.dead = true;
        EXPECT_FALSE(holder.object);
        EXPECT_FALSE(holder.child);
        EXPECT_FALSE(holder.component);
        EXPECT_EQ(holder.object.get(), nullptr);
        // New objects may take the dead ones' memory: the old Refs must still read absent.
        for (int i = 0; i < 8; ++i) e.createObject("target").addComponent<Host>();
        e.stepFrames(2);
        EXPECT_FALSE(holder.object);
        EXPECT_FALSE(holder.component);
        EXPECT_FALSE(holder.sawAnyAfterDeath);
    }
}

TEST(RefFaults, RefsHeldOutsideOutliveTheEngine) {
    Ref<SceneObject> object;
    Ref<Host> component;
    {
        Engine e;
        auto& o = e.createObject("o");
        component = &o.addComponent<Host>();
        object = &o;
        e.step();
        ASSERT_TRUE(object && component);
    }
    EXPECT_FALSE(object);
    EXPECT_FALSE(component);
    EXPECT_EQ(object.get(), nullptr);
}
