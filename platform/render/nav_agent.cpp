#include "platform/render/nav_agent.h"

#include "platform/core/engine.h"

namespace platform {

float NavAgent::remainingDistance() const {
    return hasDestination ? glm::length(destination - object().position()) : 0.0f;
}

void NavAgent::update() {
    if (!hasDestination) return;
    SceneObject& o = object();
    Vec3 pos = o.position();
    Vec3 toGo = destination - pos;
    float dist = glm::length(toGo);
    float step = speed * static_cast<float>(engine().time().deltaTime);
    if (dist <= step || dist <= kNormalizeEpsilon) {
        o.setPosition(destination);
        velocity = Vec3(0.0f);
        hasDestination = false;
        return;
    }
    // A paused game (step 0) keeps the velocity the agent walks with, as it has not arrived.
    Vec3 dir = toGo / dist;
    velocity = speed > 0 ? dir * speed : Vec3(0.0f);
    if (step > 0) o.setPosition(pos + dir * step);
}

}  // namespace platform
