#pragma once
// The headless engine: the world of scene objects, scenes with build indices, the frame loop with its fixed
// physics step, both clocks, routines, the log and the engine's systems (physics, input, UI, ad clients, ...).
// One frame, in order (FramePhase, frame_phase.h):
//   1. Clocks: time advances, counters grow          6. Routines: those waiting a frame or seconds resume
//   2. SceneLoad: requested scene loads take effect  7. AfterUpdates: hooks, then systems' after-updates
//   3. Physics: physics steps (zero or more)         8. Final: rendering data final; frame observers run
//   4. Input: input, UI events, ad callbacks         9. EndOfFrame: routines waiting for it resume
//   5. Updates: start hooks, then per-frame hooks   10. Removal: requested removals are destroyed
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/object.h"
#include "platform/core/routine.h"

namespace platform {

class Engine;

struct Time {
    double time = 0;                  // game time since start-up (scaled)
    double deltaTime = 0;             // scaled frame delta; the fixed step inside a physics step
    double unscaledTime = 0;          // real time since start-up
    double realtimeSinceStartup = 0;  // same clock, kept under both names
    double unscaledDeltaTime = 0;
    double fixedDeltaTime = 0.02;
    double fixedTime = 0;  // game time of the last physics step
    double timeScale = 1;
    int64_t frameCount = 0;
    int64_t renderedFrameCount = 0;
    int targetFrameRate = -1;  // -1: the platform's default
    bool inFixedStep = false;
};

// The device screen in pixels, origin at the bottom left (a landscape phone by default).
struct Screen {
    int width = 1280;
    int height = 720;
    float aspect() const { return height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f; }
};

// A loaded scene, or an invalid one (buildIndex -1, id 0). Equal when they are the same load.
struct SceneInfo {
    int id = 0;
    int buildIndex = -1;
    std::string name;
    bool valid() const { return id != 0; }
    friend bool operator==(const SceneInfo& a, const SceneInfo& b) { return a.id == b.id; }
};

// An engine service with hooks at fixed points of the frame. Created on first use by Engine::system<T>(),
// destroyed with the engine in reverse order of creation.
class System {
public:
    explicit System(Engine& engine) : engine_(engine) {}
    virtual ~System() = default;
    Engine& engine() const { return engine_; }

    virtual void frameStart() {}        // FramePhase::Clocks, after the clocks moved
    virtual void physicsStep() {}       // FramePhase::Physics, before the components' physics-step hooks
    virtual void publishInput() {}      // FramePhase::Input: input, then UI events
    virtual void deliverCallbacks() {}  // FramePhase::Input, after input: queued ad-network callbacks
    virtual void afterLateUpdate() {}   // FramePhase::AfterUpdates, after the components' after-updates hooks
    virtual void frameFinal() {}        // FramePhase::Final
    virtual void objectDestroyed(SceneObject&) {}

private:
    Engine& engine_;
};

// Builds the objects of a scene; called when the scene's load takes effect. Hooks of the objects it makes
// run after it returns, in scene order.
using SceneBuilder = std::function<void(Engine&, const SceneInfo&)>;

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine the calling code runs in (the most recently constructed live one).
    static Engine& current();
    static Engine* currentOrNull();

    // ---- frame loop ----
    // Real seconds per frame (default 1/60).
    void setFrameDuration(double seconds) { frameDuration_ = seconds; }
    double frameDuration() const { return frameDuration_; }
    void step();
    void stepFrames(int n) {
        for (int i = 0; i < n; ++i) step();
    }
    // Steps until at least `seconds` of real time have passed.
    void stepSeconds(double seconds);
    // Called at FramePhase::Final of every frame (pictures, traces).
    void addFrameObserver(std::function<void()> f) { frameObservers_.push_back(std::move(f)); }
    // The phase running now; Idle between frames.
    FramePhase phase() const { return phase_; }

    Time& time() { return time_; }
    const Time& time() const { return time_; }
    Log& log() { return log_; }
    Screen& screen() { return screen_; }

    // ---- scenes ----
    void addScene(int buildIndex, std::string name, SceneBuilder builder);
    // Takes effect at FramePhase::SceneLoad of the next frame (or of this one, before it). Unknown index:
    // error log.
    void loadScene(int buildIndex);
    const SceneInfo& activeScene() const;
    // The loaded scene with that build index, or an invalid scene.
    SceneInfo sceneByBuildIndex(int buildIndex) const;
    const SceneInfo& persistentScene() const { return persistent_; }
    // Moves a root object (or the root of the given object) to the persistent scene.
    void keepAcrossLoads(SceneObject& object);

    // ---- objects ----
    // A new root object in the active scene (while a scene is being built: in that scene).
    SceneObject& createObject(std::string name, SceneObject* parent = nullptr);
    // Every object, active or not, in creation order.
    const std::vector<std::unique_ptr<SceneObject>>& allObjects() const { return objects_; }
    // Active objects only.
    SceneObject* find(std::string_view name) const;
    SceneObject* findWithTag(std::string_view tag) const;
    int countActiveWithTag(std::string_view tag) const;
    // Path of names from a scene root: "Canvas/Joystick/Stick"; active or not. First match in load order.
    SceneObject* findPath(std::string_view path) const;
    template <class T>
    T* findComponent() const {
        for (auto* c : components_)
            if (c->alive() && c->object().activeInHierarchy())
                if (auto* t = dynamic_cast<T*>(c)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> findComponents() const {
        std::vector<T*> out;
        for (auto* c : components_)
            if (c->alive() && c->object().activeInHierarchy())
                if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
        return out;
    }
    // Destroys at once, hooks included; for scene unloads and teardown, never inside a loop over objects.
    void destroyImmediate(SceneObject& object);
    // The same for many objects, one after the other in the given order (those already gone are skipped), at
    // a cost that grows with their number rather than with its square.
    void destroyImmediate(std::span<const Ref<SceneObject>> objects);

    // ---- routines ----
    RoutineHandle startRoutine(Component& owner, Routine routine);
    void stopRoutine(RoutineHandle handle);
    void stopAllRoutines(const Component& owner);
    int routineCount() const;
    int routineCount(const Component& owner) const;

    // ---- systems ----
    template <class T>
    T& system() {
        auto key = std::type_index(typeid(T));
        for (auto& s : systems_)
            if (s.key == key) return static_cast<T&>(*s.system);
        auto owned = std::make_unique<T>(*this);
        T& ref = *owned;
        systems_.push_back({key, std::move(owned)});
        return ref;
    }
    template <class T>
    T* findSystem() const {
        auto key = std::type_index(typeid(T));
        for (auto& s : systems_)
            if (s.key == key) return static_cast<T*>(s.system.get());
        return nullptr;
    }

    // ---- internals used by SceneObject / Component ----
    void registerComponent(Component& c);
    void objectActivated(SceneObject& o);
    void objectDeactivated(SceneObject& o);
    void requestDestroy(SceneObject& o);
    void resumeRoutine(Routine::Handle h, WaitKind kind, double seconds);
    const SceneInfo& sceneById(int id) const;
    bool buildingScene() const { return building_ != nullptr; }

private:
    struct SceneDef {
        int buildIndex;
        std::string name;
        SceneBuilder builder;
    };
    struct SystemSlot {
        std::type_index key;
        std::unique_ptr<System> system;
    };
    struct RoutineEntry {
        uint64_t id;
        Component* owner;
        Routine::Handle handle;
        bool running = false;
        bool stopped = false;
        bool removed = false;
    };

    void applySceneLoad();
    void unloadScene(int sceneId);
    void runHooksFor(SceneObject& o);  // creation + enable for an object that became live and active
    void runStarts();
    void resumeRoutines(bool endOfFrame);
    void destroyRequested();
    void destroyNow(SceneObject& o);
    // destroyNow() in two halves, so that a batch of destructions compacts the engine's lists once: the hooks
    // and the marking of one subtree, then the removal of every dead entry from the lists.
    void destroyTree(SceneObject& root);
    void dropDead();
    void destroyBatch(std::span<const Ref<SceneObject>> roots);
    void runRoutine(size_t index);
    void sweepRoutines();
    void cancelRoutinesOf(const Component& owner);

    Time time_;
    Log log_;
    Screen screen_;
    double frameDuration_ = 1.0 / 60.0;
    double physicsAccumulator_ = 0;
    FramePhase phase_ = FramePhase::Idle;

    std::vector<SceneDef> sceneDefs_;
    std::vector<SceneInfo> loaded_;  // loaded scenes in load order (the last is the active one)
    SceneInfo persistent_;
    SceneInfo invalid_;
    int nextSceneId_ = 1;
    int pendingLoad_ = -1;
    const SceneInfo* building_ = nullptr;

    std::vector<std::unique_ptr<SceneObject>> objects_;
    std::vector<Component*> components_;  // creation order
    std::vector<Component*> framed_;      // those of components_ with frame hooks, in the same order
    std::vector<Component*> pendingStart_;
    std::vector<Component*> startBatch_;  // runStarts' working list, kept to allocate nothing per frame
    std::vector<SceneObject*> destroyQueue_;

    std::vector<RoutineEntry> routines_;
    uint64_t nextRoutineId_ = 1;
    bool routinesDirty_ = false;

    std::vector<SystemSlot> systems_;
    std::vector<std::function<void()>> frameObservers_;
    Engine* previous_ = nullptr;
};

inline Engine& engine() { return Engine::current(); }
inline Log& log() { return Engine::current().log(); }
inline Time& gameTime() { return Engine::current().time(); }

}  // namespace platform
