#pragma once
// Tests whether an object is active in the scene (it and all its parents), stores the result and sends
// `trueEvent` or `falseEvent`. No object: nothing is stored or sent.
#include <string_view>

#include "platform/fsm/fsm.h"

class ObjectHasActive : public platform::StateAction {
    PLATFORM_ACTION(ObjectHasActive)
public:
    static constexpr std::string_view kCategory = "GameObject";

    platform::OwnerOrObject gameObject;
    platform::EventRef trueEvent;
    platform::EventRef falseEvent;
    platform::BoolVar storeResult;
    bool everyFrame = false;

    template <class V>
    void params(V& p) {
        p("gameObject", gameObject).required();
        p("trueEvent", trueEvent);
        p("falseEvent", falseEvent);
        p("storeResult", storeResult).tooltip("Store the result in a bool variable.");
        p("everyFrame", everyFrame).tooltip("Repeat every frame.");
    }

    void reset() override;
    void enter() override;
    void update() override;

private:
    void test();
};
