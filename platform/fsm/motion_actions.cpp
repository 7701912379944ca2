/*
 * Moves characters under gravity, stores positions, watches navigation agents and writes variables
 * of other machines, as actions driven by enter() and their per-frame hooks. Parameters are read
 * on each run, so a bound variable changed elsewhere takes effect the next time the action runs. A
 * missing target object or component moves, stores and sends nothing.
 */
#include "platform/fsm/motion_actions.h"

#include <cmath>

#include "platform/core/engine.h"
#include "platform/fsm/action_registry.h"
#include "platform/fsm/state_machine.h"

namespace platform {

// ---- MoveCharacter ----

void MoveCharacter::reset() {
    gameObject.setOwner();
    vector.setNone();
    speed = 1.0f;
    space = Space::World;
    gravity = 9.81f;
}
void MoveCharacter::enter() { fallSpeed_ = 0; }
void MoveCharacter::update() {
    CharacterController* controller = lookUp(gameObject);
    if (!controller) return;
    const float dt = static_cast<float>(engine().time().deltaTime);
    Vec3 v = vector.value() * speed.value();
    if (space == Space::Camera) {
        // Kept between frames to spare the tag search. With no camera found, the vector stays in
        // world space.
        if (!camera_) camera_ = Ref<SceneObject>(engine().findWithTag("MainCamera"));
        if (SceneObject* cam = camera_.get()) {
            Vec3 f = cam->rotation() * Vec3(0, 0, 1);
            f.y = 0;
            f = normalizedOrZero(f);
            // A camera looking straight down has forward (0, -1, 0), which flattens to zero; its
            // up vector, flattened by the (1, 0, 1) factor, gives the heading instead.
            if (f == Vec3(0.0f)) f = normalizedOrZero(cam->rotation() * Vec3(0, 1, 0) * Vec3(1, 0, 1));
            const Vec3 right(f.z, 0.0f, -f.x);  // a quarter turn clockwise seen from above
            v = right * v.x + Vec3(0, v.y, 0) + f * v.z;
        }
    }
    // A grounded character is still pressed onto the ground, so that it stays grounded standing and follows the
    // ground down slopes.
    constexpr float kGroundPress = 1.0f;
    // Units per second: at gravity 9.81 and frames of 0.02 s it reads about 0.196, then 0.392.
    // Grounding zeroes it, so the next fall starts from rest.
    fallSpeed_ = controller->isGrounded ? 0.0f : fallSpeed_ + gravity.value() * dt;
    v.y -= fallSpeed_ + (controller->isGrounded && gravity.value() > 0 ? kGroundPress : 0.0f);
    controller->Move(v * dt);
}

// ---- GetPosition ----

void GetPosition::reset() {
    gameObject.setOwner();
    storeVector.setNone();
    everyFrame = false;
}
void GetPosition::act() {
    if (SceneObject* o = resolve(gameObject)) storeVector.set(o->position());
}

// ---- NavArrival ----

void NavArrival::reset() {
    gameObject.setOwner();
    distance.setNone();
    storeRemaining.setNone();
    arrived.clear();
    unreachable.clear();
}
void NavArrival::check() {
    NavAgent* agent = lookUp(gameObject);
    if (!agent || !agent->hasDestination || agent->pathPending) return;
    const float left = agent->remainingDistance();
    storeRemaining.set(left);
    if (agent->pathStatus != NavPathStatus::PathComplete) {
        // Finished before the event goes out, so the action is already done when the machine
        // reacts.
        finish();
        sendEvent(unreachable);
        return;
    }
    // A constant 0 is not none: it asks for the whole path to be walked.
    const float enough = distance.isNone() ? agent->stoppingDistance : distance.value();
    if (left <= enough) {
        finish();
        sendEvent(arrived);
    }
}
void NavArrival::enter() { check(); }
void NavArrival::update() { check(); }
std::string NavArrival::errorCheck() {
    return arrived.isSet() || unreachable.isSet() ? std::string() : std::string("The action sends no event.");
}

// ---- SetFsmBool / SetFsmInt ----

template <class T>
void SetFsmVariableAction<T>::reset() {
    gameObject.setOwner();
    fsmName = std::string();
    variableName = std::string();
    setValue = T{};
    everyFrame = false;
}
template <class T>
void SetFsmVariableAction<T>::enter() {
    // Cleared ahead of the base call, so each enter can log a failure once more.
    reported_ = false;
    EveryFrameAction::enter();
}
template <class T>
void SetFsmVariableAction<T>::act() {
    SceneObject* o = resolve(gameObject);
    const std::string& fsm = fsmName.value();
    const std::string& name = variableName.value();
    // Looked up on each run, so no pointer into the other machine's storage is kept between
    // frames.
    StateMachine* m = o ? StateMachine::find(*o, fsm) : nullptr;
    if (T* slot = m ? m->variableAs<T>(name) : nullptr) {
        *slot = setValue.value();
        return;
    }
    if (!reported_)
        engine().log().error(std::string(typeName()) + ": no " +
                             (m ? "variable \"" + name + "\" of that type in" : "machine") + " \"" + fsm + "\" on " +
                             (o ? "\"" + o->name() + "\"" : "no object"));
    reported_ = true;
}

// The member bodies live in this file, so a further type needs its instantiation here and an
// extern line in the header.
template class SetFsmVariableAction<bool>;
template class SetFsmVariableAction<int>;

void registerMotionActions(ActionRegistry& registry) {
    registry.add<SetFsmBool>();
    registry.add<SetFsmInt>();
    registry.add<MoveCharacter>();
    registry.add<GetPosition>();
    registry.add<NavArrival>();
}

}  // namespace platform
