/*
 * Steps an agent straight towards its destination each frame, unless navigation drives it or is
 * active, and keeps it listed in NavAgents from enable to disable.
 */
#include "platform/render/nav_agent.h"

namespace platform {

float NavAgent::remainingDistance() const {
    if (!hasDestination) return 0.0f;
    // Measured afresh when not navigated, so a moved destination counts before the next update().
    return navigated ? remaining_ : glm::length(destination - object().position());
}

void NavAgent::onEnable() { engine().system<NavAgents>().add(*this); }
void NavAgent::onDisable() { engine().system<NavAgents>().remove(*this); }

void NavAgent::update() {
    if (navigated || engine().system<NavAgents>().navigationActive) return;
    pathPending = false;
    if (!hasDestination) return;
    SceneObject& o = object();
    Vec3 pos = o.position();
    Vec3 toGo = destination - pos;
    float dist = glm::length(toGo);
    float step = speed * static_cast<float>(engine().time().deltaTime);
    // Snapping within one step prevents overshoot: at speed 3.5 and 0.1 s, any distance up to 0.35
    // arrives. The epsilon keeps the division below off zero.
    if (dist <= step || dist <= kNormalizeEpsilon) {
        o.setPosition(destination);
        velocity = Vec3(0.0f);
        hasDestination = false;
        remaining_ = 0;
        return;
    }
    // A paused game (step 0) keeps the velocity the agent walks with, as it has not arrived.
    Vec3 dir = toGo / dist;
    velocity = speed > 0 ? dir * speed : Vec3(0.0f);
    if (step > 0) o.setPosition(pos + dir * step);
    remaining_ = dist - std::max(step, 0.0f);
}

}  // namespace platform
