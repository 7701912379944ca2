/*
 * Sorts one float against another into three outcomes, with the agent's real speed serving only as
 * the gate. Enter finds the agent that update goes on using.
 */
#include "actions/CompareAgentVelocityMagnitude.h"

#include <cmath>

#include "actions/action_place.h"

using namespace platform;

void CompareAgentVelocityMagnitude::reset() {
    agentvelocity = 0.0f;
    comparefloat = 0.0f;
    tolerance = 0.0f;
    equal.clear();
    lessThan.clear();
    greaterThan.clear();
    everyFrame = false;
}

// The speed tested here is not the value compared. Components so small that their squares
// underflow to 0 count as standing.
bool CompareAgentVelocityMagnitude::agentMoves() const {
    const NavAgent* agent = _agent.get();
    if (!agent) return false;
    const Vec3 u = agent->velocity;
    // Exact test; a NaN speed differs from 0 and so counts as moving.
    return std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z) != 0.0f;
}

// Equality is tested first, so the tolerance wins over the order: 5 against 5.5 is equal at
// tolerance 0.5 but less at 0.25.
void CompareAgentVelocityMagnitude::DoCompare() {
    const float a = agentvelocity.value();
    const float b = comparefloat.value();
    const float t = tolerance.value();
    if (std::fabs(a - b) <= t)
        sendEvent(equal);
    else if (a < b)
        sendEvent(lessThan);
    else if (a > b)
        sendEvent(greaterThan);
    // Otherwise a value is NaN: nothing is sent.
}

void CompareAgentVelocityMagnitude::enter() {
    _agent = owner().getComponent<NavAgent>();
    if (!_agent) engine().log().error(actionPlace(*this) + ": the owner has no NavAgent; nothing is compared");
    // Finishing does not return, so a single-shot action still makes its one comparison below.
    if (!everyFrame) finish();
    if (agentMoves()) DoCompare();
}

void CompareAgentVelocityMagnitude::update() {
    if (agentMoves()) DoCompare();
}

std::string CompareAgentVelocityMagnitude::errorCheck() {
    return equal.isSet() || lessThan.isSet() || greaterThan.isSet() ? std::string()
                                                                    : std::string("Action sends no events!");
}
