/*
 * Runs the world frame by frame: step() walks the fixed phases, and loads, starts, updates,
 * routines and removals take effect at their places in that walk. objects_ owns the scene objects
 * and, through them, their components. The other object and component lists hold plain pointers,
 * so destruction goes in two stages: destroyTree() runs the hooks and marks the dead, then
 * dropDead() clears the lists before any memory goes. Requests such as loadScene() and
 * requestDestroy() only record work for a later phase. Hooks may call back into the engine at
 * nearly every point, which is why loops use indices, copies or Refs and why flags are set before
 * the hook they guard.
 */
#include "platform/core/engine.h"

#include <algorithm>
#include <cassert>
#include <exception>

namespace platform {

namespace {
// One pointer per thread: an engine constructed on one thread is not the current one on another
// until step() runs there.
thread_local Engine* g_current = nullptr;
// Clock comparisons tolerate the rounding of summed frame durations.
constexpr double kClockEpsilon = 1e-9;
}  // namespace

// ---- routines: promise hooks ----

void Routine::promise_type::unhandled_exception() {
    // Exceptions never cross a frame hook: the routine ends and the failure is logged.
    if (Engine* e = Engine::currentOrNull()) {
        // The rethrow is the way to reach the exception's type; something not derived from
        // std::exception has no what(), so it gets the bare message.
        try {
            throw;
        } catch (const std::exception& ex) {
            e->log().error(std::string("Routine failed: ") + ex.what());
        } catch (...) {
            e->log().error("Routine failed");
        }
    }
}

namespace detail {
// Writes into the promise what resumeRoutines() later compares. A wait of 2 game seconds asked for
// at time 10 gives wakeAt 12, on the scaled clock, so it stands still while timeScale is 0;
// RealSeconds uses the unscaled clock and goes on. The other kinds leave wakeAt alone and depend
// on frame and phase.
void suspendFor(Routine::Handle h, WaitKind kind, double seconds) {
    Engine& e = Engine::current();
    auto& p = h.promise();
    p.wait = kind;
    p.requestFrame = e.time().frameCount;
    p.requestPhase = e.phase();
    if (kind == WaitKind::GameSeconds) p.wakeAt = e.time().time + seconds;
    if (kind == WaitKind::RealSeconds) p.wakeAt = e.time().unscaledTime + seconds;
}
}  // namespace detail

// ---- Engine ----

Engine::Engine() {
    // Engines nest: the destructor makes the previous one current again, which works out when they
    // end in reverse order of construction.
    previous_ = g_current;
    g_current = this;
    // The persistent scene takes id 1 and the untitled one id 2; id 0 is left to mean an invalid
    // scene.
    persistent_ = {nextSceneId_++, -1, "Persistent"};
    // Until a scene is loaded, objects live in an untitled scene.
    loaded_.push_back({nextSceneId_++, -1, "Untitled"});
    log_.setStamp([this](LogLine& l) {
        l.frame = time_.frameCount;
        l.gameTime = time_.time;
        l.realTime = time_.unscaledTime;
    });
}

Engine::~Engine() {
    // Objects go first (their removal hooks may still talk to systems), then routines, then systems.
    // Root by root in creation order; objects that hooks create meanwhile go in the next round.
    while (!objects_.empty()) {
        // Refs, because the hooks of one root may destroy another root of the same round.
        std::vector<Ref<SceneObject>> roots;
        for (auto& o : objects_)
            if (!o->parent_ && o->alive()) roots.emplace_back(o.get());
        // If objects remain but none is a live root, the first one is taken so that the round
        // still has something to destroy.
        const bool noRoot = roots.empty();
        if (noRoot) roots.emplace_back(objects_.front().get());
        // A root that a hook has put under a parent meanwhile is skipped; it goes with that parent
        // or in a later round.
        for (auto& r : roots)
            if (r && (noRoot || !r->parent_)) destroyTree(*r);
        dropDead();
    }
    // Entries marked removed had their coroutine frame destroyed already, and destroying it twice
    // is undefined behaviour.
    for (auto& r : routines_)
        if (!r.removed) r.handle.destroy();
    routines_.clear();
    while (!systems_.empty()) systems_.pop_back();
    g_current = previous_;
}

// Needs a live engine on this thread. Code that may run without one uses currentOrNull(), as
// unhandled_exception() does.
Engine& Engine::current() {
    assert(g_current && "no engine is running");
    return *g_current;
}
Engine* Engine::currentOrNull() { return g_current; }

void Engine::stepSeconds(double seconds) {
    // With frames of 1/60, 0.05 seconds take three steps; without the tolerance a sum rounded just
    // below the target would cost a fourth. Zero or negative seconds step nothing. The frame
    // duration must be above zero for the clock to reach the target.
    double target = time_.unscaledTime + seconds;
    while (time_.unscaledTime + kClockEpsilon < target) step();
}

void Engine::step() {
    // Hooks run inside this step must find this engine through current(), even when another engine
    // was constructed later; the outer one is put back at the end.
    Engine* outer = g_current;
    g_current = this;

    phase_ = FramePhase::Clocks;
    time_.frameCount++;
    time_.renderedFrameCount++;
    time_.unscaledDeltaTime = frameDuration_;
    time_.unscaledTime += frameDuration_;
    time_.realtimeSinceStartup = time_.unscaledTime;
    time_.deltaTime = frameDuration_ * time_.timeScale;
    time_.time += time_.deltaTime;
    // Loops over systems go by index and read the size each time, because a hook may create a
    // system through system<T>() and make the vector reallocate.
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i].system->frameStart();

    phase_ = FramePhase::SceneLoad;
    applySceneLoad();

    phase_ = FramePhase::Physics;
    // Scaled time is saved up and spent in fixed steps. With frames of 1/60 and steps of 0.02, the
    // first frame saves 0.0167 and runs none; the second reaches 0.0333, runs one and keeps
    // 0.0133. A timeScale of 0 adds nothing, so physics stands still.
    physicsAccumulator_ += time_.deltaTime;
    const double frameDelta = time_.deltaTime;
    while (time_.fixedDeltaTime > 0 && physicsAccumulator_ + kClockEpsilon >= time_.fixedDeltaTime) {
        physicsAccumulator_ -= time_.fixedDeltaTime;
        time_.inFixedStep = true;
        // Hooks reading deltaTime inside a physics step see the fixed step; the frame's own value
        // returns after each step.
        time_.deltaTime = time_.fixedDeltaTime;
        time_.fixedTime += time_.fixedDeltaTime;
        for (size_t i = 0; i < systems_.size(); ++i) systems_[i].system->physicsStep();
        // The count is taken before the loop, so components registered by these hooks wait for the
        // next pass. The same holds for the update and late update loops.
        for (size_t i = 0, n = framed_.size(); i < n; ++i) {
            Component* c = framed_[i];
            if (c->started_ && c->alive() && c->object_->activeInHierarchy_) c->fixedUpdate();
        }
        time_.inFixedStep = false;
        time_.deltaTime = frameDelta;
    }

    phase_ = FramePhase::Input;
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i].system->publishInput();
    // A separate pass, so every system has published its input before the first callback is
    // delivered.
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i].system->deliverCallbacks();

    phase_ = FramePhase::Updates;
    // Starts come before updates: a component started here also gets its first update() in this
    // frame, while one queued during the updates waits for the next frame.
    runStarts();
    for (size_t i = 0, n = framed_.size(); i < n; ++i) {
        Component* c = framed_[i];
        if (c->started_ && c->alive() && c->object_->activeInHierarchy_) c->update();
    }

    phase_ = FramePhase::Routines;
    resumeRoutines(false);

    phase_ = FramePhase::AfterUpdates;
    for (size_t i = 0, n = framed_.size(); i < n; ++i) {
        Component* c = framed_[i];
        if (c->started_ && c->alive() && c->object_->activeInHierarchy_) c->lateUpdate();
    }
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i].system->afterLateUpdate();

    phase_ = FramePhase::Final;
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i].system->frameFinal();
    for (auto& f : frameObservers_) f();

    phase_ = FramePhase::EndOfFrame;
    resumeRoutines(true);

    phase_ = FramePhase::Removal;
    // Destruction cancels the routines of dead components, so the sweep comes second and can drop
    // those entries in the same frame.
    destroyRequested();
    sweepRoutines();
    phase_ = FramePhase::Idle;

    // If no engine was current before the call, this one stays current.
    g_current = outer ? outer : this;
}

// ---- scenes ----

void Engine::addScene(int buildIndex, std::string name, SceneBuilder builder) {
    // An index already in use is overwritten in place, which keeps build indices unique.
    for (auto& d : sceneDefs_)
        if (d.buildIndex == buildIndex) {
            d.name = std::move(name);
            d.builder = std::move(builder);
            return;
        }
    sceneDefs_.push_back({buildIndex, std::move(name), std::move(builder)});
}

void Engine::loadScene(int buildIndex) {
    for (auto& d : sceneDefs_)
        if (d.buildIndex == buildIndex) {
            // Only one request is kept: the last valid call before the load phase wins, and an
            // unknown index leaves an earlier request standing.
            pendingLoad_ = buildIndex;
            return;
        }
    log_.error("Scene with build index " + std::to_string(buildIndex) + " couldn't be loaded: it is not in the build");
}

// The reference points into loaded_, so it must not be held across a scene load, which rebuilds
// that list.
const SceneInfo& Engine::activeScene() const { return loaded_.empty() ? invalid_ : loaded_.back(); }

SceneInfo Engine::sceneByBuildIndex(int buildIndex) const {
    for (auto& s : loaded_)
        if (s.buildIndex == buildIndex) return s;
    return invalid_;
}

const SceneInfo& Engine::sceneById(int id) const {
    if (id == persistent_.id) return persistent_;
    for (auto& s : loaded_)
        if (s.id == id) return s;
    return invalid_;
}

// Changing the root's id is enough, because unloadScene() selects roots only and the children
// follow their root.
void Engine::keepAcrossLoads(SceneObject& object) { object.root()->sceneId_ = persistent_.id; }

void Engine::applySceneLoad() {
    if (pendingLoad_ < 0) return;
    // The request is cleared first, so a loadScene() made by the builder or by a hook below
    // survives for the next frame.
    int index = std::exchange(pendingLoad_, -1);
    const SceneDef* def = nullptr;
    for (auto& d : sceneDefs_)
        if (d.buildIndex == index) def = &d;
    if (!def) return;

    // The old scenes stay in loaded_ until their objects are gone, so removal hooks still see the
    // old active scene.
    for (auto& s : std::vector<SceneInfo>(loaded_)) unloadScene(s.id);
    loaded_.clear();
    loaded_.push_back({nextSceneId_++, def->buildIndex, def->name});
    const SceneInfo scene = loaded_.back();

    size_t firstNew = objects_.size();
    // While building_ is set, createObject() puts objects into this scene and holds their hooks
    // back. It points to the local copy above, so it must be reset before this method returns.
    building_ = &scene;
    SceneBuilder builder = def->builder;  // the builder may replace scene definitions
    if (builder) builder(*this, scene);
    building_ = nullptr;

    // The scene is complete: creation and enable hooks in scene order.
    std::vector<SceneObject*> fresh;
    for (size_t i = firstNew; i < objects_.size(); ++i)
        if (!objects_[i]->hooksLive_) fresh.push_back(objects_[i].get());
    // All objects are made live before the first hook runs, so a component that a hook adds to a
    // later active object gets its own hooks at once in registerComponent().
    for (auto* o : fresh) o->hooksLive_ = true;
    for (auto* o : fresh) {
        Ref<SceneObject> alive(o);
        if (alive && o->activeInHierarchy_) runHooksFor(*o);
    }
}

void Engine::unloadScene(int sceneId) {
    std::vector<SceneObject*> roots;
    for (auto& o : objects_)
        if (!o->parent_ && o->sceneId_ == sceneId) roots.push_back(o.get());
    destroyBatch(std::vector<Ref<SceneObject>>(roots.begin(), roots.end()));
}

// ---- objects ----

SceneObject& Engine::createObject(std::string name, SceneObject* parent) {
    auto owned = std::unique_ptr<SceneObject>(new SceneObject(*this, std::move(name)));
    SceneObject& o = *owned;
    o.sceneId_ = building_ ? building_->id : activeScene().id;
    o.hooksLive_ = building_ == nullptr;
    objects_.push_back(std::move(owned));
    if (parent) o.setParent(parent, false);
    return o;
}

SceneObject* Engine::find(std::string_view name) const {
    for (auto& o : objects_)
        if (o->activeInHierarchy_ && o->name_ == name && o->alive()) return o.get();
    return nullptr;
}

SceneObject* Engine::findWithTag(std::string_view tag) const {
    for (auto& o : objects_)
        if (o->activeInHierarchy_ && o->tag_ == tag && o->alive()) return o.get();
    return nullptr;
}

int Engine::countActiveWithTag(std::string_view tag) const {
    int n = 0;
    for (auto& o : objects_)
        if (o->activeInHierarchy_ && o->tag_ == tag && o->alive()) ++n;
    return n;
}

SceneObject* Engine::findPath(std::string_view path) const {
    // "Canvas/Joystick/Stick" splits into the root name "Canvas" and the rest "Joystick/Stick".
    // When a root of that name lacks the rest, the search goes on to the next root with the same
    // name. A trailing slash leaves the rest empty and yields the root itself.
    size_t slash = path.find('/');
    std::string_view head = path.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    for (auto& o : objects_) {
        if (o->parent_ || o->name_ != head || !o->alive()) continue;
        if (rest.empty()) return o.get();
        if (SceneObject* found = o->find(rest)) return found;
    }
    return nullptr;
}

void Engine::registerComponent(Component& c) {
    components_.push_back(&c);
    if (c.frameHooks_) framed_.push_back(&c);
    SceneObject& o = c.object();
    // On an object that is inactive or still being built, the component is only listed;
    // runHooksFor() runs its hooks later.
    if (o.hooksLive_ && o.activeInHierarchy_) {
        // onCreate() may destroy the component or switch its object off, or off and on again; the
        // checks after it keep onEnable() from running on a dead component or twice.
        Ref<Component> alive(&c);
        c.created_ = true;
        c.onCreate();
        if (alive && o.activeInHierarchy_ && !c.enabledHookRan_) {
            c.enabledHookRan_ = true;
            c.onEnable();
            if (!c.started_) {
                pendingStart_.push_back(&c);
                c.startQueued_ = true;
            }
        }
    }
}

// Can be called repeatedly: created_ lets onCreate() run once in a lifetime, enabledHookRan_ lets
// onEnable() run once per activation. After each hook the object is checked again, since the hook
// may have destroyed or deactivated it.
void Engine::runHooksFor(SceneObject& o) {
    Ref<SceneObject> self(&o);
    for (size_t i = 0; i < o.components_.size(); ++i) {
        if (!self || !o.activeInHierarchy_) return;
        Component* c = o.components_[i].get();
        Ref<Component> alive(c);
        if (!c->created_) {
            c->created_ = true;
            c->onCreate();
        }
        if (alive && self && o.activeInHierarchy_ && !c->enabledHookRan_) {
            c->enabledHookRan_ = true;
            c->onEnable();
            // A component deactivated before its start stays in pendingStart_, so reactivating it
            // must not queue it a second time.
            if (!c->started_ && !c->startQueued_) {
                pendingStart_.push_back(c);
                c->startQueued_ = true;
            }
        }
    }
}

void Engine::objectActivated(SceneObject& o) { runHooksFor(o); }

void Engine::objectDeactivated(SceneObject& o) {
    for (size_t i = 0; i < o.components_.size(); ++i) {
        Component* c = o.components_[i].get();
        if (c->enabledHookRan_) {
            c->enabledHookRan_ = false;
            c->onDisable();
        }
        // Routines end for good here and do not come back on reactivation. started_ stays set, so
        // start() is not repeated either.
        stopAllRoutines(*c);
    }
}

void Engine::runStarts() {
    if (pendingStart_.empty()) return;
    // Swapped with a kept buffer: components on inactive objects wait in the list frame after frame, and a
    // fresh vector per frame would allocate in the steady state.
    startBatch_.clear();
    startBatch_.swap(pendingStart_);
    // The flag tells whether a component is in pendingStart_, which is empty now: hooks run by the starts
    // below may queue a component of the batch once more.
    for (Component* c : startBatch_) c->startQueued_ = false;
    for (Component* c : startBatch_) {
        // Entries of destroyed components were removed from the list when they died.
        if (c->started_) continue;
        // The start is put off, not dropped: the component returns to the list until its object is
        // active.
        if (!c->object_->activeInHierarchy_) {
            pendingStart_.push_back(c);
            c->startQueued_ = true;
            continue;
        }
        // Set before the call, so that a start() which switches its own object off and on does not
        // get queued again.
        c->started_ = true;
        c->start();
    }
    startBatch_.clear();
}

void Engine::requestDestroy(SceneObject& o) {
    // The flag keeps an object from entering the queue twice; until the Removal phase it stays in
    // the world.
    if (o.destroyRequested_) return;
    o.destroyRequested_ = true;
    destroyQueue_.push_back(&o);
}

void Engine::destroyRequested() {
    // Removal hooks may request further destructions; the loop handles those in the same frame.
    while (!destroyQueue_.empty()) {
        // If a parent and its child are both queued, the parent's tree takes the child along, and
        // the child's Ref lets destroyBatch() skip it.
        std::vector<Ref<SceneObject>> batch;
        for (auto* o : destroyQueue_) batch.emplace_back(o);
        destroyQueue_.clear();
        destroyBatch(batch);
    }
}

void Engine::destroyImmediate(SceneObject& object) { destroyNow(object); }

void Engine::destroyImmediate(std::span<const Ref<SceneObject>> objects) { destroyBatch(objects); }

void Engine::destroyNow(SceneObject& root) {
    destroyTree(root);
    dropDead();
}

void Engine::destroyBatch(std::span<const Ref<SceneObject>> roots) {
    // Until dropDead() the lists still hold the dead entries; every loop over them skips what is not alive.
    for (const auto& r : roots)
        if (r) destroyTree(*r);
    dropDead();
}

void Engine::destroyTree(SceneObject& root) {
    // Removal hooks first, over the whole subtree, while everything is still in place.
    std::vector<SceneObject*> subtree{&root};
    // The list grows while it is read by index, which gives parents before their children.
    for (size_t i = 0; i < subtree.size(); ++i)
        for (auto* ch : subtree[i]->children_) subtree.push_back(ch);
    for (auto* o : subtree) {
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            // onDisable() comes before onDestroy() and only for an enabled component. One whose
            // object was never active was not created, so it gets neither hook.
            if (c->enabledHookRan_) {
                c->enabledHookRan_ = false;
                c->onDisable();
            }
            if (c->created_) c->onDestroy();
        }
        for (size_t i = 0; i < systems_.size(); ++i) systems_[i].system->objectDestroyed(*o);
    }
    // Hooks may have added children; take the subtree again.
    subtree.assign(1, &root);
    for (size_t i = 0; i < subtree.size(); ++i)
        for (auto* ch : subtree[i]->children_) subtree.push_back(ch);
    for (auto* o : subtree) {
        for (auto& c : o->components_) {
            // A routine that is running right now is only flagged here; runRoutine() destroys its
            // frame once control is back there.
            cancelRoutinesOf(*c);
            c->markDead();
        }
        o->markDead();
    }
    // Only the link from the surviving parent has to be cut; links inside the subtree die with it.
    if (root.parent_) {
        auto& sib = root.parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), &root), sib.end());
        root.parent_ = nullptr;
    }
}

void Engine::dropDead() {
    // The pointer lists must be cleaned before objects_: their tests call alive() on components
    // and objects that the last line frees.
    std::erase_if(components_, [](Component* c) { return !c->alive(); });
    std::erase_if(framed_, [](Component* c) { return !c->alive(); });
    std::erase_if(pendingStart_, [](Component* c) { return !c->alive(); });
    std::erase_if(destroyQueue_, [](SceneObject* o) { return !o->alive(); });
    std::erase_if(objects_, [](const std::unique_ptr<SceneObject>& o) { return !o->alive(); });
}

// ---- routines ----

RoutineHandle Engine::startRoutine(Component& owner, Routine routine) {
    // From here the engine owns the coroutine frame, so each way out must either destroy it or
    // store it in routines_.
    Routine::Handle h = routine.release();
    if (!h) return {};
    if (!owner.alive() || !owner.object().activeInHierarchy()) {
        h.destroy();
        return {};
    }
    uint64_t id = nextRoutineId_++;
    routines_.push_back({id, &owner, h});
    // The first stretch runs before this method returns, so the handle may name a routine that has
    // already finished; stopping it then does nothing.
    runRoutine(routines_.size() - 1);
    return {id};
}

void Engine::runRoutine(size_t index) {
    Routine::Handle h = routines_[index].handle;
    routines_[index].running = true;
    // Clears the old request: None never comes due, so a past wait cannot resume the routine
    // again.
    h.promise().wait = WaitKind::None;
    h.resume();
    // The vector may have grown inside the step; the index still names this entry.
    RoutineEntry& e = routines_[index];
    e.running = false;
    // A routine stopped during its own step could not be destroyed then, so it is done here. The
    // entry stays, marked removed, because erasing it would shift the indices in use by outer
    // calls.
    if (h.done() || e.stopped) {
        h.destroy();
        e.removed = true;
        routinesDirty_ = true;
    }
}

void Engine::resumeRoutines(bool endOfFrame) {
    // Routines started by a resumed one are appended and visited in this same pass, but the frame
    // comparison holds their frame and time waits back until a later frame.
    for (size_t i = 0; i < routines_.size(); ++i) {
        RoutineEntry& e = routines_[i];
        if (e.removed || e.stopped || e.running) continue;
        auto& p = e.handle.promise();
        bool due = false;
        switch (p.wait) {
            case WaitKind::NextFrame: due = !endOfFrame && time_.frameCount > p.requestFrame; break;
            case WaitKind::GameSeconds:
                // Even a wait of zero seconds lasts until the next frame.
                due = !endOfFrame && time_.frameCount > p.requestFrame && time_.time + kClockEpsilon >= p.wakeAt;
                break;
            case WaitKind::RealSeconds:
                due =
                    !endOfFrame && time_.frameCount > p.requestFrame && time_.unscaledTime + kClockEpsilon >= p.wakeAt;
                break;
            case WaitKind::EndOfFrame:
                // Asked for in an earlier phase, it resumes in the same frame; asked for during
                // EndOfFrame itself, it waits for the next one, so a routine looping on this wait
                // runs once per frame.
                due = endOfFrame && (time_.frameCount > p.requestFrame || p.requestPhase < FramePhase::EndOfFrame);
                break;
            case WaitKind::None: break;
        }
        if (due) runRoutine(i);
    }
}

void Engine::stopRoutine(RoutineHandle handle) {
    if (!handle) return;
    for (auto& e : routines_) {
        if (e.id != handle.id || e.removed) continue;
        // A running coroutine may be stopping itself, and its frame cannot be destroyed under it;
        // the flag leaves that to runRoutine().
        if (e.running) {
            e.stopped = true;
        } else {
            e.handle.destroy();
            e.removed = true;
            routinesDirty_ = true;
        }
        return;
    }
}

void Engine::stopAllRoutines(const Component& owner) { cancelRoutinesOf(owner); }

void Engine::cancelRoutinesOf(const Component& owner) {
    for (auto& e : routines_) {
        if (e.owner != &owner || e.removed) continue;
        if (e.running) {
            e.stopped = true;
        } else {
            e.handle.destroy();
            e.removed = true;
            routinesDirty_ = true;
        }
    }
}

void Engine::sweepRoutines() {
    if (!routinesDirty_) return;
    // Erasing moves entries, while runRoutine() finds its entry again by index. If a routine is
    // itself stepping the engine, the sweep is put off, and the dirty flag stays set for a later
    // frame.
    bool anyRunning = std::any_of(routines_.begin(), routines_.end(), [](auto& e) { return e.running; });
    if (anyRunning) return;
    std::erase_if(routines_, [](const RoutineEntry& e) { return e.removed; });
    routinesDirty_ = false;
}

int Engine::routineCount() const {
    int n = 0;
    // A stopped routine no longer counts, even while its last step is still running.
    for (auto& e : routines_)
        if (!e.removed && !e.stopped) ++n;
    return n;
}

int Engine::routineCount(const Component& owner) const {
    int n = 0;
    for (auto& e : routines_)
        if (e.owner == &owner && !e.removed && !e.stopped) ++n;
    return n;
}

}  // namespace platform
