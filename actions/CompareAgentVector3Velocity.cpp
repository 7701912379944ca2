/*
 * Gates a distance test on the agent's own velocity: enter looks the agent up, then enter and
 * update both ask agentMoves() before DoCompare() reads the two variables.
 */
#include "actions/CompareAgentVector3Velocity.h"

#include <cmath>

#include "actions/action_place.h"

using namespace platform;

void CompareAgentVector3Velocity::reset() {
    agentvelocity.setNone();
    vector2.setNone();
    tolerance = 0.0f;
    equal.clear();
    notEqual.clear();
    everyFrame = false;
}

// Works on the squared speed, so no root is needed: a speed of 0.001 gives 1e-6 and moves,
// 0.000001 gives 1e-12 and stands.
bool CompareAgentVector3Velocity::agentMoves() const {
    const NavAgent* agent = _agent.get();
    if (!agent) return false;
    const Vec3 u = agent->velocity;
    // A NaN velocity fails the comparison and counts as standing.
    return u.x * u.x + u.y * u.y + u.z * u.z >= kMovingSquare;
}

void CompareAgentVector3Velocity::DoCompare() {
    const Vec3 a = agentvelocity.value();
    const Vec3 b = vector2.value();
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A NaN distance is not above the tolerance, so it counts as equal.
    sendEvent(d > tolerance.value() ? notEqual : equal);
    // Stored after the event is sent; while the agent stands, this line is not reached and
    // Distance keeps its last value.
    Distance.set(d);
}

void CompareAgentVector3Velocity::enter() {
    _agent = owner().getComponent<NavAgent>();
    if (!_agent) engine().log().error(actionPlace(*this) + ": the owner has no NavAgent; nothing is compared");
    if (!everyFrame) finish();
    if (agentMoves()) DoCompare();
}

void CompareAgentVector3Velocity::update() {
    if (agentMoves()) DoCompare();
}

std::string CompareAgentVector3Velocity::errorCheck() {
    return equal.isSet() || notEqual.isSet() ? std::string() : std::string("Action sends no events!");
}
