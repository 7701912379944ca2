// The runner's tables of step kinds, gathered from their families (sim/steps/).
#include "sim/runner.h"
#include "sim/steps/families.h"

namespace sim {

namespace {

std::vector<ActionKind> makeActions() {
    std::vector<ActionKind> a;
    steps::addObjectActions(a);
    steps::addInputActions(a);
    steps::addAppActions(a);
    steps::addMachineActions(a);
    return a;
}

std::vector<CheckKind> makeChecks() {
    std::vector<CheckKind> k;
    steps::addLogAndMachineChecks(k);
    steps::addObjectChecks(k);
    steps::addAppChecks(k);
    return k;
}

}  // namespace

// The table is built on the first call and never changed afterwards, so the pointers that
// findActionKind returns into it stay valid for later steps.
const std::vector<ActionKind>& actionKinds() {
    static const std::vector<ActionKind> kinds = makeActions();
    return kinds;
}

const std::vector<CheckKind>& checkKinds() {
    static const std::vector<CheckKind> kinds = makeChecks();
    return kinds;
}

// Matches the whole name, case included, and the first entry wins if two share a name. Returns
// null for an unknown name, so the caller must test the result.
const ActionKind* findActionKind(std::string_view name) {
    for (auto& k : actionKinds())
        if (k.name == name) return &k;
    return nullptr;
}

// Works like findActionKind, on the table of checks.
const CheckKind* findCheckKind(std::string_view name) {
    for (auto& k : checkKinds())
        if (k.name == name) return &k;
    return nullptr;
}

}  // namespace sim
