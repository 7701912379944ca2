/*
 * Implements the defaults, the work and the authoring checks of the stock actions, and registers
 * them. The machine drives them through their hooks: those built on EveryFrameAction put their
 * work in act(), while the rest finish themselves or, like MoveByVector, run until their state is
 * left. Parameters are read when the work is done, not stored at enter.
 */
#include "platform/fsm/stock_actions.h"

#include "platform/fsm/motion_actions.h"

#include "platform/fsm/action_registry.h"
#include "platform/fsm/state_machine.h"

namespace platform {

// ---- BoolTest ----

void BoolTest::reset() {
    boolVariable.setNone();
    isTrue.clear();
    isFalse.clear();
    everyFrame = false;
}
void BoolTest::act() { sendEvent(boolVariable.value() ? isTrue : isFalse); }
std::string BoolTest::errorCheck() {
    return isTrue.isSet() || isFalse.isSet() ? std::string() : std::string("The action sends no event.");
}

// ---- IntCompare ----

void IntCompare::reset() {
    integer1 = 0;
    integer2 = 0;
    equal.clear();
    lessThan.clear();
    greaterThan.clear();
    everyFrame = false;
}
void IntCompare::act() {
    const int a = integer1.value(), b = integer2.value();
    // Exactly one event is chosen: 3 against 5 picks lessThan. If that one is unset, nothing is
    // sent.
    sendEvent(a == b ? equal : a < b ? lessThan : greaterThan);
}
std::string IntCompare::errorCheck() {
    return equal.isSet() || lessThan.isSet() || greaterThan.isSet() ? std::string()
                                                                    : std::string("The action sends no event.");
}

// ---- Wait ----

void Wait::reset() {
    time = 1.0f;
    finishEvent.clear();
    realTime = false;
}
void Wait::done() {
    // Finishing must come first, since the send may leave this state and even enter it again; a
    // later finish() would then end the new wait.
    finish();
    sendEvent(finishEvent);
}
void Wait::enter() {
    // The same action object serves every entry of its state, so the clock restarts here.
    elapsed_ = 0;
    startTime_ = engine().time().unscaledTime;
    if (time.value() <= 0) done();
}
void Wait::update() {
    const Time& t = engine().time();
    // Real time is measured from enter, so it also covers frames without an update; game time is
    // the sum of the updates that ran. Waiting 1.0 with steps of 0.4 gives 0.4, 0.8, 1.2 and ends
    // on the third update.
    if (realTime)
        elapsed_ = t.unscaledTime - startTime_;
    else
        elapsed_ += t.deltaTime;
    if (elapsed_ >= time.value()) done();
}

// ---- MoveByVector ----

void MoveByVector::reset() {
    gameObject.setOwner();
    vector = Vec3(0.0f);
}
void MoveByVector::update() {
    SceneObject* o = resolve(gameObject);
    // The object is resolved anew each frame, so a missing one only skips this frame's move.
    if (!o) return;
    const float dt = static_cast<float>(engine().time().deltaTime);
    o->setPosition(o->position() + vector.value() * dt);
}

// ---- SendEventToObject ----

void SendEventToObject::reset() {
    gameObject.setOwner();
    fsmName = std::string();
    event.clear();
}
void SendEventToObject::enter() {
    // Finished before the send, because the target may be this very machine and the event may
    // leave this state. It also covers the early returns below.
    finish();
    if (!event.isSet()) return;
    SceneObject* o = resolve(gameObject);
    if (!o) return;
    if (StateMachine* m = StateMachine::find(*o, fsmName.value())) m->sendEvent(event.name());
}
std::string SendEventToObject::errorCheck() {
    return event.isSet() ? std::string() : std::string("The action sends no event.");
}

// ---- SetNavDestination ----

void SetNavDestination::reset() {
    gameObject.setOwner();
    destination.setNone();
    speed.setNone();
    everyFrame = false;
}
void SetNavDestination::act() {
    // With everyFrame, a missing agent is looked up again on each update, so one added later is
    // picked up.
    NavAgent* agent = lookUp(gameObject);
    if (!agent) return;
    if (!speed.isNone()) agent->speed = speed.value();
    agent->setDestination(destination.value());
}

// ---- LogText ----

void LogText::reset() { text = std::string(); }
void LogText::enter() {
    engine().log().info(text.value());
    finish();
}

void registerStockActions(ActionRegistry& registry) {
    registry.add<SetBool>();
    registry.add<SetInt>();
    registry.add<SetFloat>();
    registry.add<BoolTest>();
    registry.add<IntCompare>();
    registry.add<Wait>();
    registry.add<MoveByVector>();
    registry.add<SendEventToObject>();
    registry.add<SetNavDestination>();
    registry.add<LogText>();
    registerMotionActions(registry);
}

}  // namespace platform
