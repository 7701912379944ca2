/*
 * Passes an action's requests on to the machine that runs it; without a machine, events and update
 * requests are dropped and a routine yields an empty handle.
 */
#include "platform/fsm/state_action.h"

#include "platform/fsm/state_machine.h"

namespace platform {

void StateAction::sendEvent(const EventRef& event) {
    if (event.isSet()) sendEvent(std::string_view(event.name()));
}

void StateAction::sendEvent(std::string_view name) {
    if (machine_ && !name.empty()) machine_->sendEvent(name);
}

RoutineHandle StateAction::startRoutine(Routine routine) {
    if (!machine_) return {};
    return machine_->startRoutine(std::move(routine));
}

void StateAction::requestFixedUpdates() {
    if (machine_) machine_->requestFixedUpdates();
}

void StateAction::requestLateUpdates() {
    if (machine_) machine_->requestLateUpdates();
}

// Unlike the requests above, this and engine() dereference the machine unchecked, so call them
// only once it is set.
SceneObject& StateAction::owner() const { return machine_->object(); }
Engine& StateAction::engine() const { return machine_->engine(); }

}  // namespace platform
