#pragma once
// The base of every state-machine action, and the component-bound action.
//
// Hooks, called by the machine on the main thread:
//   reset()        writes the action's defaults, without using its machine (it may have none yet). The scene
//                  loader calls it after construction, before it applies the parameters a scene gives.
//                  Entering a state never calls it.
//   preprocess()   once, before the action first runs (when its machine starts, or when the action is added
//                  to a machine that already runs). May call requestFixedUpdates() / requestLateUpdates().
//   enter()        its state became active.
//   update()       every frame while the action is entered and not finished.
//   fixedUpdate()  every physics step, lateUpdate() after all per-frame updates: only while entered and not
//                  finished, and only when some action of the same machine asked for them (machine-wide).
//   exit()         its state is left; every entered action gets it, finished or not.
//   errorCheck()   authoring validation: a message, or the empty text when all is well.
//   drawDebug()    debug drawing of the editor view.
// Any hook may send events; the machine may change state before sendEvent returns, after which the action
// is no longer entered (hooks check `entered()` when they go on after a send).
#include <string>
#include <string_view>

#include "platform/core/engine.h"
#include "platform/core/object.h"
#include "platform/core/routine.h"
#include "platform/fsm/params.h"

namespace platform {

class StateMachine;
class State;

class StateAction {
public:
    StateAction() = default;
    StateAction(const StateAction&) = delete;
    StateAction& operator=(const StateAction&) = delete;
    virtual ~StateAction() = default;

    // The action's type name, as scenes spell it (PLATFORM_ACTION declares it).
    virtual std::string_view typeName() const = 0;
    // Visits the parameters declared by the action's params(V&) (PLATFORM_ACTION forwards it).
    virtual void visitParams(ParamVisitor&) {}

    virtual void reset() {}
    virtual void preprocess() {}
    virtual void enter() {}
    virtual void update() {}
    virtual void fixedUpdate() {}
    virtual void lateUpdate() {}
    virtual void exit() {}
    virtual std::string errorCheck() { return {}; }
    virtual void drawDebug() {}

    // ---- services ----
    // No further update, physics-step or after-updates hooks until the state is entered again; exit still
    // runs.
    void finish() { finished_ = true; }
    bool finished() const { return finished_; }
    // Entered and not yet exited.
    bool entered() const { return entered_; }

    // Sends an event to the action's own machine; an unset event sends nothing.
    void sendEvent(const EventRef& event);
    void sendEvent(std::string_view name);

    // Starts a routine on the machine's component: it keeps running after the action has finished and its
    // state has been left, and ends with that component (or when its object becomes inactive).
    RoutineHandle startRoutine(Routine routine);

    // Machine-wide requests; call them from preprocess().
    void requestFixedUpdates();
    void requestLateUpdates();

    // Valid once the action has been added to a machine's state.
    StateMachine& machine() const { return *machine_; }
    State& state() const { return *state_; }
    bool attached() const { return machine_ != nullptr; }
    // The machine's object.
    SceneObject& owner() const;
    Engine& engine() const;
    // The object a parameter names for this action's machine.
    SceneObject* resolve(const OwnerOrObject& target) const { return target.resolve(owner()); }

private:
    friend class StateMachine;
    friend class State;
    StateMachine* machine_ = nullptr;
    State* state_ = nullptr;
    bool finished_ = false;
    bool entered_ = false;
    bool preprocessed_ = false;
};

namespace detail {
template <class A>
void visitActionParams(A& action, ParamVisitor& visitor) {
    if constexpr (requires { action.params(visitor); }) action.params(visitor);
}
}  // namespace detail

// Declares the action's type name once: `PLATFORM_ACTION(WaitBool)` inside the class body, and forwards
// visitParams() to the action's public `template <class V> void params(V&)` when it has one. Optional static
// members that the registry reads: `static constexpr std::string_view kCategory = "...";` and
// `static constexpr std::string_view kDescription = "...";`.
#define PLATFORM_ACTION(Name)                                        \
public:                                                              \
    static constexpr std::string_view kTypeName = #Name;             \
    std::string_view typeName() const override { return kTypeName; } \
    void visitParams(::platform::ParamVisitor& visitor) override {   \
        ::platform::detail::visitActionParams(*this, visitor);       \
    }

// An action tied to one component kind T: finds T on its resolved object and caches object and component.
// It looks up again when the object changed or the cached component is gone (destroyed, or missing at the
// last look-up). A missing component logs, at error level,
//   "Missing component: " + T::kTypeName + " on: " + object name
// No object gives nullptr without a line.
template <class T>
class ComponentAction : public StateAction {
protected:
    T* lookUp(SceneObject* object) {
        if (!object) return nullptr;
        if (cachedObject_.get() != object || !cachedComponent_) {
            cachedObject_ = Ref<SceneObject>(object);
            cachedComponent_ = Ref<T>(object->getComponent<T>());
            if (!cachedComponent_)
                object->engine().log().error("Missing component: " + std::string(T::kTypeName) +
                                             " on: " + object->name());
        }
        return cachedComponent_.get();
    }
    T* lookUp(const OwnerOrObject& target) { return lookUp(resolve(target)); }

    SceneObject* cachedObject() const { return cachedObject_.get(); }
    T* cachedComponent() const { return cachedComponent_.get(); }

private:
    Ref<SceneObject> cachedObject_;
    Ref<T> cachedComponent_;
};

// The everyFrame pattern: the action's work, act(), runs at enter and the action finishes, or, with
// `everyFrame`, runs again in every update and the action never finishes by itself. Base is StateAction or
// a ComponentAction.
template <class Base = StateAction>
class EveryFrameAction : public Base {
public:
    bool everyFrame = false;

    void enter() override {
        act();
        if (!everyFrame) this->finish();
    }
    void update() override { act(); }

protected:
    virtual void act() = 0;
};

}  // namespace platform
