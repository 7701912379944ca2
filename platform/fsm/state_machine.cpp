/*
 * Runs the machine as a synchronous event interpreter: sendEvent records an event, picks a
 * transition and calls changeState, which exits the old state's actions and enters the new state's
 * before the send returns. Hooks may send again inside that call, so state changes nest. The
 * counter epoch_, raised by each change, lets the loops in enterState and runPass notice that
 * their state was left and stop. A pass that runs to its end calls checkFinished, which sends
 * FINISHED through the same sendEvent path. Until start() has set running_ and entered a state,
 * events are recorded but move nothing.
 */
#include "platform/fsm/state_machine.h"

#include "platform/core/engine.h"

namespace platform {

// ---- State ----

StateAction& State::addAction(std::unique_ptr<StateAction> action) {
    StateAction& a = *action;
    // The back pointers must be set before actionAdded, because on a running machine that calls
    // preprocess() at once, and the hook may use machine().
    a.machine_ = machine_;
    a.state_ = this;
    actions_.push_back(std::move(action));
    machine_->actionAdded(*this, a);
    return a;
}

void State::addTransition(std::string event, std::string target) {
    for (auto& t : transitions_)
        if (t.event == event) {
            t.target = std::move(target);
            return;
        }
    transitions_.push_back({std::move(event), std::move(target)});
}

// The result points into transitions_, so it holds only until a transition is added or replaced.
const std::string* State::transitionFor(std::string_view event) const {
    for (auto& t : transitions_)
        if (t.event == event) return &t.target;
    return nullptr;
}

// ---- StateMachine ----

StateMachine::~StateMachine() = default;

StateMachine* StateMachine::find(SceneObject& object, std::string_view name) {
    for (auto& c : object.components())
        if (auto* m = dynamic_cast<StateMachine*>(c.get()))
            if (m->name_ == name) return m;
    return nullptr;
}

State& StateMachine::addState(std::string name) {
    if (State* s = findState(name)) return *s;
    states_.push_back(std::make_unique<State>(*this, std::move(name)));
    return *states_.back();
}

State* StateMachine::findState(std::string_view name) const {
    for (auto& s : states_)
        if (s->name_ == name) return s.get();
    return nullptr;
}

void StateMachine::addGlobalTransition(std::string event, std::string target) {
    for (auto& t : global_)
        if (t.event == event) {
            t.target = std::move(target);
            return;
        }
    global_.push_back({std::move(event), std::move(target)});
}

// Variables are held by unique_ptr, so the returned pointer stays valid when later additions grow
// the vector.
FsmVariable* StateMachine::addVariable(std::string name, FsmVariable::Value initial) {
    if (variable(name)) return nullptr;
    variables_.push_back(std::make_unique<FsmVariable>(std::move(name), std::move(initial)));
    return variables_.back().get();
}

FsmVariable* StateMachine::variable(std::string_view name) const {
    for (auto& v : variables_)
        if (v->name() == name) return v.get();
    return nullptr;
}

bool StateMachine::setVariable(std::string_view name, FsmVariable::Value value) {
    FsmVariable* v = variable(name);
    return v && v->assign(std::move(value));
}

std::string_view StateMachine::activeStateName() const {
    return active_ ? std::string_view(active_->name_) : std::string_view();
}

int StateMachine::receivedCount(std::string_view event) const {
    for (auto& c : counts_)
        if (c.name == event) return c.count;
    return 0;
}

// Stores each distinct name once. A deque's emplace_back leaves existing elements in place, so the
// views in counts_, received_ and changes_ stay valid; a growing vector could move short strings
// and leave those views dangling.
size_t StateMachine::intern(std::string_view event) {
    for (size_t i = 0; i < counts_.size(); ++i)
        if (counts_[i].name == event) return i;
    names_.emplace_back(event);
    counts_.push_back({names_.back(), 0});
    return counts_.size() - 1;
}

void StateMachine::sendEvent(std::string_view event) {
    if (event.empty()) return;
    EventCount& entry = counts_[intern(event)];
    // From here on the interned name is used, not the caller's text, since the view is kept in the
    // records after this call.
    const std::string_view name = entry.name;
    const Time& t = engine().time();
    ++entry.count;
    ++totalReceived_;
    if (received_.size() < kMaxRecorded) received_.push_back({name, t.frameCount, t.time});

    // Exit hooks may send events, but a state that is being left takes no transition.
    if (!running_ || !active_ || exiting_) return;
    const std::string* target = active_->transitionFor(name);
    if (!target)
        for (auto& g : global_)
            if (g.event == name) {
                target = &g.target;
                break;
            }
    if (!target) return;
    // A transition of the active state that names an unknown state ends here with an error; the
    // global transitions are not tried instead.
    State* next = findState(*target);
    if (!next) {
        engine().log().error("StateMachine \"" + name_ + "\" on " + object().name() + ": event \"" + std::string(name) +
                             "\" leads to the unknown state \"" + *target + "\"");
        return;
    }
    if (changeFrame_ != t.frameCount) {
        changeFrame_ = t.frameCount;
        changesThisFrame_ = 0;
    }
    // The 100th change of a frame finds 99 and runs. The 101st finds 100, logs and raises the
    // counter to 101, so further ones that frame are dropped without another line.
    if (changesThisFrame_ >= kMaxStateChangesPerFrame) {
        if (changesThisFrame_ == kMaxStateChangesPerFrame)
            engine().log().error("StateMachine \"" + name_ + "\" on " + object().name() + ": more than " +
                                 std::to_string(kMaxStateChangesPerFrame) +
                                 " state changes in one frame; events dropped until the next frame (\"" +
                                 std::string(name) + "\" in state \"" + active_->name_ + "\")");
        ++changesThisFrame_;
        return;
    }
    ++changesThisFrame_;
    changeState(*next, name);
}

void StateMachine::changeState(State& target, std::string_view event) {
    State* from = active_;
    if (from) exitState(*from);
    // The epoch grows before any enter hook runs, so outer loops still working on the old state
    // see the difference once the hook returns. The change is also recorded before enterState,
    // which keeps nested changes in the order they happened. A transition to the same state takes
    // this path too and exits and re-enters it.
    ++epoch_;
    active_ = &target;
    finishedSent_ = false;
    const Time& t = engine().time();
    if (changes_.size() < kMaxRecorded)
        changes_.push_back(
            {from ? std::string_view(from->name_) : std::string_view(), target.name_, event, t.frameCount, t.time});
    enterState(target);
}

void StateMachine::exitState(State& state) {
    exiting_ = true;
    // Indexing with the size read anew tolerates a hook that adds actions and reallocates the
    // vector. Actions that were never entered, because an earlier enter left the state, get no
    // exit.
    for (size_t i = 0; i < state.actions_.size(); ++i) {
        StateAction& a = *state.actions_[i];
        if (!a.entered_) continue;
        a.entered_ = false;
        a.exit();
    }
    exiting_ = false;
}

void StateMachine::enterState(State& state) {
    // If the epoch is 5 here and the first action's enter sends an event that changes state, it is
    // 6 afterwards. The nested enterState has then already handled the new state, so this call
    // must not go on to checkFinished.
    const uint64_t epoch = epoch_;
    for (size_t i = 0; i < state.actions_.size(); ++i) {
        StateAction& a = *state.actions_[i];
        a.finished_ = false;
        a.entered_ = true;
        a.enter();
        // The action's enter left the state: the rest of it is never entered.
        if (epoch_ != epoch) return;
    }
    checkFinished();
}

void StateMachine::checkFinished() {
    if (!active_ || finishedSent_) return;
    for (auto& a : active_->actions_)
        if (a->entered_ && !a->finished_) return;
    // Set before the send, because the event may change state and changeState clears the flag for
    // the new entry. Setting it afterwards would mark the new state's FINISHED as already sent.
    finishedSent_ = true;
    sendEvent(kFinishedEvent);
}

void StateMachine::actionAdded(State&, StateAction& action) {
    if (running_) preprocessAction(action);
}

void StateMachine::preprocessAction(StateAction& action) {
    if (action.preprocessed_) return;
    action.preprocessed_ = true;
    action.preprocess();
}

void StateMachine::start() {
    if (running_) return;
    // Set first, so that an action added by a preprocess() hook is preprocessed at once;
    // preprocessed_ keeps the loop below from doing it twice. Events sent by those hooks are only
    // recorded, as no state is active yet.
    running_ = true;
    for (size_t s = 0; s < states_.size(); ++s)
        for (size_t i = 0; i < states_[s]->actions_.size(); ++i) preprocessAction(*states_[s]->actions_[i]);
    State* first = findState(startState_);
    if (!first && !states_.empty()) first = states_.front().get();
    if (first) changeState(*first, {});
}

void StateMachine::runPass(Pass pass) {
    if (!running_ || !active_) return;
    if (pass == Pass::Fixed && !fixedRequested_) return;
    if (pass == Pass::Late && !lateRequested_) return;
    State& state = *active_;
    const uint64_t epoch = epoch_;
    for (size_t i = 0; i < state.actions_.size(); ++i) {
        StateAction& a = *state.actions_[i];
        if (!a.entered_ || a.finished_) continue;
        switch (pass) {
            case Pass::Update: a.update(); break;
            case Pass::Fixed: a.fixedUpdate(); break;
            case Pass::Late: a.lateUpdate(); break;
        }
        // A state change inside the hook: the old state's remaining actions sit this pass out, and the new
        // state's actions start with the next pass.
        if (epoch_ != epoch) return;
    }
    checkFinished();
}

void StateMachine::update() { runPass(Pass::Update); }
void StateMachine::fixedUpdate() { runPass(Pass::Fixed); }
void StateMachine::lateUpdate() { runPass(Pass::Late); }

void StateMachine::drawDebug() {
    if (!active_) return;
    for (size_t i = 0; i < active_->actions_.size(); ++i)
        if (active_->actions_[i]->entered_) active_->actions_[i]->drawDebug();
}

std::vector<std::string> StateMachine::errorCheck() const {
    std::vector<std::string> out;
    for (auto& s : states_)
        for (auto& a : s->actions_) {
            // A BoolTest without events in a state named Idle gives "Idle/BoolTest: The action
            // sends no event."
            std::string msg = a->errorCheck();
            if (!msg.empty()) out.push_back(s->name_ + "/" + std::string(a->typeName()) + ": " + msg);
        }
    return out;
}

}  // namespace platform
