#pragma once
// Moves an object onto the world position of the machine's owner (rotation and scale untouched), in the
// per-frame pass or, with `lateUpdate`, in the after-updates pass, once or (with `everyFrame`) again and
// again:
//   everyFrame  lateUpdate   behaviour
//   false       false        one move at enter, then finish
//   true        false        a move in every update; never finishes
//   false       true         one move in the first after-updates hook, then finish
//   true        true         a move in every after-updates hook; never finishes
// A `gameObject` that names no object moves nothing; the action still finishes as the table says, and each
// enter that finds no object writes one error line.
#include <string_view>

#include "platform/fsm/fsm.h"

// The parameter `lateUpdate` would hide the after-updates hook of the same name, so the hook is overridden
// here and handed on under another name.
class SetPositionToSelfHooks : public platform::StateAction {
public:
    void lateUpdate() final { afterUpdates(); }

protected:
    virtual void afterUpdates() = 0;
};

class SetPositionToSelf : public SetPositionToSelfHooks {
    PLATFORM_ACTION(SetPositionToSelf)
public:
    static constexpr std::string_view kCategory = "Transform";

    platform::ObjectVar gameObject;
    bool everyFrame = false;
    bool lateUpdate = false;

    template <class V>
    void params(V& p) {
        p("gameObject", gameObject).required().tooltip("The Game Object to set position.");
        p("everyFrame", everyFrame).tooltip("Perform this action every frame. Useful if position is changing.");
        p("lateUpdate", lateUpdate);
    }

    void reset() override;
    void preprocess() override;
    void enter() override;
    void update() override;

protected:
    void afterUpdates() override;

private:
    void move();
    bool missingReported_ = false;
};
