#pragma once
// A navigation agent. The headless world has no navigation mesh: with a destination the agent walks straight
// towards it at `speed` units per second of game time, once per frame, and its velocity is that motion
// (zero once it has arrived). Without a destination the velocity is whatever was set; it is reported but does
// not move the object, so a test can give a standing agent a velocity to observe.
#include "platform/core/object.h"

namespace platform {

class NavAgent : public Component {
    PLATFORM_COMPONENT(NavAgent)
public:
    Vec3 velocity{0.0f};
    Vec3 destination{0.0f};
    float speed = 3.5f;
    bool hasDestination = false;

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
    }

    void setDestination(Vec3 target) {
        destination = target;
        hasDestination = true;
    }
    // Drops the destination and stands still.
    void resetPath() {
        hasDestination = false;
        velocity = Vec3(0.0f);
    }
    // Straight-line distance to the destination; 0 without one.
    float remainingDistance() const;

    void update() override;
};

}  // namespace platform
