#pragma once
// Compares two floats and sends `equal`, `lessThan` or `greaterThan`, but only while the navigation agent of
// the machine's owner moves (its speed differs from exactly 0): a standing agent gives no event at all. The
// values are the action's own variables (the machine keeps the first one at the agent's speed).
//
// An owner without a NavAgent counts as an agent that stands still: no comparison and no event, with an error
// line at each enter that finds none.
#include <string>
#include <string_view>

#include "platform/fsm/fsm.h"
#include "platform/render/nav_agent.h"

class CompareAgentVelocityMagnitude : public platform::StateAction {
    PLATFORM_ACTION(CompareAgentVelocityMagnitude)
public:
    static constexpr std::string_view kCategory = "Logic";

    platform::FloatVar agentvelocity;
    platform::FloatVar comparefloat;
    platform::FloatVar tolerance;
    platform::EventRef equal;
    platform::EventRef lessThan;
    platform::EventRef greaterThan;
    bool everyFrame = false;

    template <class V>
    void params(V& p) {
        p("agentvelocity", agentvelocity).required();
        p("comparefloat", comparefloat).required();
        p("tolerance", tolerance).required().tooltip("Tolerance for the Equal test (almost equal).");
        p("equal", equal);
        p("lessThan", lessThan).tooltip("Event sent if Float 1 is less than Float 2");
        p("greaterThan", greaterThan).tooltip("Event sent if Float 1 is greater than Float 2");
        p("everyFrame", everyFrame)
            .tooltip(
                "Repeat every frame. Useful if the variables are changing and you're waiting for a particular "
                "result.");
    }

    // The owner's agent, looked up at enter.
    platform::Ref<platform::NavAgent> _agent;

    void reset() override;
    void enter() override;
    void update() override;
    std::string errorCheck() override;

    void DoCompare();
    bool agentMoves() const;
};
