#pragma once
// The step kinds, by family; steps.cpp gathers them into the runner's two tables.
#include <vector>

#include "sim/runner.h"
#include "sim/steps/step_support.h"

namespace sim::steps {

// Touches, drags, mouse, keys, axes and buttons.
void addInputActions(std::vector<ActionKind>& a);
// Scene loads, component operations, field values, transforms, activation, agents, pictures.
void addObjectActions(std::vector<ActionKind>& a);
void addObjectChecks(std::vector<CheckKind>& k);
// The device, the ad networks and the game's clocks.
void addAppActions(std::vector<ActionKind>& a);
void addAppChecks(std::vector<CheckKind>& k);
// State-machine events and the log.
void addMachineActions(std::vector<ActionKind>& a);
void addLogAndMachineChecks(std::vector<CheckKind>& k);

// The "set" step's state-machine form ({ "object", "fsm", "var", "value" }); the field form is an object step.
bool isVariableSet(const Json& body);
void checkVariableSet(const Form& f);
void runVariableSet(const Step& s, Runner& r);

}  // namespace sim::steps
