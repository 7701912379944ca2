#pragma once
// A navigation agent. In a scene with a navigation mesh (platform/nav) the navigation system walks it along
// paths on the mesh inside the physics step, avoiding the other agents: `velocity`, `remainingDistance`,
// `pathStatus` and the object's position and heading are then the walk's. Elsewhere the agent walks
// straight towards its destination at `speed`, once per frame, and drops the destination on arrival; without
// a destination its velocity is whatever was set (reported, not integrated), so a test can give a standing
// agent a velocity to observe.
#include <array>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/core/object.h"

namespace platform {

enum class NavPathStatus : uint8_t {
    PathComplete,  // the destination (or the mesh point nearest to it) can be reached
    PathPartial,   // the destination lies on a part of the mesh that cannot be reached: the agent stands
    PathInvalid,   // no mesh anywhere near the destination, or the agent is not on a mesh
};

template <>
struct EnumNames<NavPathStatus> {
    static constexpr std::array<EnumName, 3> values{{{"PathComplete", 0}, {"PathPartial", 1}, {"PathInvalid", 2}}};
};

class NavAgent : public Component {
    PLATFORM_COMPONENT(NavAgent)
public:
    Vec3 velocity{0.0f};
    Vec3 destination{0.0f};
    float speed = 3.5f;             // top speed, units per second
    float acceleration = 8.0f;      // units per second squared (navigation mesh only)
    float angularSpeed = 120.0f;    // degrees per second the object turns towards its walk (navigation mesh only)
    float stoppingDistance = 0.0f;  // arrival: the walk ends this far from the destination
    bool hasDestination = false;
    NavPathStatus pathStatus = NavPathStatus::PathComplete;
    bool isOnNavMesh = false;  // the navigation system has placed this agent on its mesh
    bool pathPending = false;  // a new destination waits for its path (the next physics step plans it)

    // Engine-internal, kept by the navigation system: it drives this agent (a mesh exists), and the agent's
    // slot in its crowd (-1: none).
    bool navigated = false;
    int crowdSlot = -1;

    // A scene or a `set` step that gives a destination (a value other than the current one) also sets
    // hasDestination; a destination equal to the current value needs "hasDestination": true.
    template <class V>
    void fields(V& v) {
        v("velocity", velocity);
        const Vec3 before = destination;
        v("destination", destination);
        if (destination != before) hasDestination = true;
        v("speed", speed);
        v("hasDestination", hasDestination);
        v("acceleration", acceleration);
        v("angularSpeed", angularSpeed);
        v("stoppingDistance", stoppingDistance);
        v("remainingDistance", remaining_);
        v("pathStatus", pathStatus);
        v("isOnNavMesh", isOnNavMesh);
        v("pathPending", pathPending);
    }

    void setDestination(Vec3 target) {
        if (!hasDestination || target != destination) pathPending = true;
        destination = target;
        hasDestination = true;
    }
    // Drops the destination and stands still.
    void resetPath() {
        hasDestination = false;
        velocity = Vec3(0.0f);
    }
    // Along the path that is left (on a mesh), or the straight-line distance; 0 without a destination.
    float remainingDistance() const;
    // The navigation system's report of the path that is left.
    void setRemainingDistance(float d) { remaining_ = d; }

    void onEnable() override;
    void onDisable() override;
    void update() override;

private:
    float remaining_ = 0;
};

// The enabled agents in the order they were enabled (a removal moves the last one into the gap), for the
// navigation system to walk without searching the scene.
class NavAgents : public System {
public:
    using System::System;
    const std::vector<NavAgent*>& all() const { return agents_; }
    // Set while a navigation mesh is in use or about to be built: the agents then wait for the navigation
    // system instead of walking straight.
    bool navigationActive = false;
    void add(NavAgent& a) { agents_.push_back(&a); }
    void remove(NavAgent& a) {
        for (size_t i = 0; i < agents_.size(); ++i)
            if (agents_[i] == &a) {
                agents_[i] = agents_.back();
                agents_.pop_back();
                return;
            }
    }

private:
    std::vector<NavAgent*> agents_;
};

}  // namespace platform
