#pragma once
// The state-machine component: named typed variables, states holding ordered actions and transitions by
// event name, transitions from any state, and a start state entered when the component starts.
//
// Events. sendEvent(name) takes the active state's transition for that name, else a global one; an event
// with no transition changes nothing. Every event is recorded (name, frame, game time), with or without a
// transition, and so is every state change. A state change runs, synchronously inside the call that caused
// it: exit of every entered action of the old state (finished or not, in order), then enter of the new
// state's actions in order. When an action's enter leaves the state, the remaining actions of that state
// are not entered; when an action's update leaves it, the remaining actions get no update this frame.
// Events sent from exit hooks are recorded but change no state. At most kMaxStateChangesPerFrame state
// changes happen in one frame; further events that frame are dropped with an error line (a loop of events).
//
// FINISHED. The built-in event "FINISHED" is sent once per entry of a state, when every action of the active
// state has finished: right after the state's enter pass when all of them finished there (a state without
// actions finishes at once), else after the machine's hook pass (per-frame, physics-step or after-updates)
// in which the last one finished. An action finished from a routine is noticed after the next such pass.
//
// Lifecycle. Build states and variables before the component starts (or at any time, between hooks).
// At its start hook the machine preprocesses every action of every state, then enters the start state (the
// first state when none was named). An inactive object keeps its machine's state; its hooks and routines stop.
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/object.h"
#include "platform/fsm/state_action.h"
#include "platform/fsm/variables.h"

namespace platform {

inline constexpr std::string_view kFinishedEvent = "FINISHED";

struct Transition {
    std::string event;
    std::string target;  // state name
};

class State {
public:
    State(StateMachine& machine, std::string name) : machine_(&machine), name_(std::move(name)) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    const std::string& name() const { return name_; }
    StateMachine& machine() const { return *machine_; }

    // Appends an action (actions run in the order added). Added to a running machine, it is preprocessed
    // at once; it is entered with the state's next entry.
    StateAction& addAction(std::unique_ptr<StateAction> action);
    template <class T, class... Args>
    T& addAction(Args&&... args) {
        static_assert(std::is_base_of_v<StateAction, T>);
        return static_cast<T&>(addAction(std::make_unique<T>(std::forward<Args>(args)...)));
    }
    std::span<const std::unique_ptr<StateAction>> actions() const { return actions_; }

    // A later transition for the same event replaces the earlier one.
    void addTransition(std::string event, std::string target);
    const std::vector<Transition>& transitions() const { return transitions_; }
    // Target state name for the event, or nullptr.
    const std::string* transitionFor(std::string_view event) const;

private:
    friend class StateMachine;
    StateMachine* machine_;
    std::string name_;
    std::vector<std::unique_ptr<StateAction>> actions_;
    std::vector<Transition> transitions_;
};

struct ReceivedEvent {
    std::string_view name;  // stays valid for the machine's life
    int64_t frame = 0;
    double time = 0;  // game time
};

struct StateChange {
    std::string_view from;  // "" for the start state's entry
    std::string_view to;
    std::string_view event;  // "" for the start state's entry
    int64_t frame = 0;
    double time = 0;
};

class StateMachine : public Component {
    PLATFORM_COMPONENT(StateMachine)

public:
    static constexpr int kMaxStateChangesPerFrame = 100;

    StateMachine() = default;
    explicit StateMachine(std::string name) : name_(std::move(name)) {}
    ~StateMachine() override;

    // The machine of that name on the object (the first one), or nullptr.
    static StateMachine* find(SceneObject& object, std::string_view name);

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    // ---- building ----
    // A state name is unique: adding an existing name returns that state.
    State& addState(std::string name);
    State* findState(std::string_view name) const;
    std::span<const std::unique_ptr<State>> states() const { return states_; }
    // The state entered at start; unset or unknown: the first state.
    void setStartState(std::string name) { startState_ = std::move(name); }
    const std::string& startStateName() const { return startState_; }
    // A later global transition for the same event replaces the earlier one.
    void addGlobalTransition(std::string event, std::string target);
    const std::vector<Transition>& globalTransitions() const { return global_; }

    // ---- variables ----
    // Adds a variable with its initial value (its type is that of the value). A name already in use
    // returns nullptr and changes nothing.
    FsmVariable* addVariable(std::string name, FsmVariable::Value initial);
    FsmVariable* variable(std::string_view name) const;
    std::span<const std::unique_ptr<FsmVariable>> variables() const { return variables_; }
    // Typed shortcuts: nullptr when missing or of another type.
    template <class T>
    T* variableAs(std::string_view name) const {
        auto* v = variable(name);
        return v ? v->as<T>() : nullptr;
    }
    // Sets a variable by name; false when it is missing or of another type.
    bool setVariable(std::string_view name, FsmVariable::Value value);

    // ---- running ----
    // Before start the event is only recorded.
    void sendEvent(std::string_view event);
    State* activeState() const { return active_; }
    // "" before start.
    std::string_view activeStateName() const;
    bool running() const { return running_; }

    // The first kMaxRecorded events received, in order (receivedCount() counts every one), and the first
    // kMaxRecorded state changes: a bound on memory for long runs.
    static constexpr size_t kMaxRecorded = 100000;
    const std::vector<ReceivedEvent>& receivedEvents() const { return received_; }
    int receivedCount(std::string_view event) const;
    int receivedCount() const { return totalReceived_; }
    const std::vector<StateChange>& stateChanges() const { return changes_; }

    void requestFixedUpdates() { fixedRequested_ = true; }
    void requestLateUpdates() { lateRequested_ = true; }
    bool fixedUpdatesRequested() const { return fixedRequested_; }
    bool lateUpdatesRequested() const { return lateRequested_; }

    // Every action's errorCheck(), as "State/ActionType: message" lines; empty when all are fine.
    std::vector<std::string> errorCheck() const;
    // Debug drawing of the active state's entered actions.
    void drawDebug();

    // Component hooks.
    void start() override;
    void update() override;
    void fixedUpdate() override;
    void lateUpdate() override;

private:
    friend class State;
    friend class StateAction;

    enum class Pass { Update, Fixed, Late };
    void actionAdded(State& state, StateAction& action);
    void preprocessAction(StateAction& action);
    void runPass(Pass pass);
    void changeState(State& target, std::string_view event);
    void enterState(State& state);
    void exitState(State& state);
    void checkFinished();
    size_t intern(std::string_view event);  // index into counts_

    struct EventCount {
        std::string_view name;
        int count = 0;
    };

    std::string name_;
    std::string startState_;
    std::vector<std::unique_ptr<State>> states_;
    std::vector<Transition> global_;
    std::vector<std::unique_ptr<FsmVariable>> variables_;

    State* active_ = nullptr;
    uint64_t epoch_ = 0;  // grows with every state change
    bool running_ = false;
    bool exiting_ = false;
    bool finishedSent_ = false;  // FINISHED already sent for this entry of the active state
    bool fixedRequested_ = false;
    bool lateRequested_ = false;
    int64_t changeFrame_ = -1;
    int changesThisFrame_ = 0;

    std::deque<std::string> names_;  // interned event names (stable storage)
    std::vector<EventCount> counts_;
    std::vector<ReceivedEvent> received_;
    int totalReceived_ = 0;
    std::vector<StateChange> changes_;
};

}  // namespace platform
