#pragma once
// Compares two vectors within a tolerance and sends `equal` or `notEqual`, but only while the navigation
// agent of the machine's owner moves: a standing agent gives no event at all. The vectors are the action's own
// variables (the machine keeps them current with the agent's velocity); `Distance` receives their distance.
//
// An owner without a NavAgent counts as an agent that stands still: no comparison and no event, with an error
// line at each enter that finds none.
#include <string>
#include <string_view>

#include "platform/fsm/fsm.h"
#include "platform/render/nav_agent.h"

class CompareAgentVector3Velocity : public platform::StateAction {
    PLATFORM_ACTION(CompareAgentVector3Velocity)
public:
    static constexpr std::string_view kCategory = "Logic";
    // The engine's test that a vector differs from zero: its square length reaches the square of 1e-5.
    static constexpr float kMovingSquare = 9.9999994e-11f;

    platform::Vector3Var agentvelocity;
    platform::Vector3Var vector2;
    platform::FloatVar Distance;
    platform::FloatVar tolerance;
    platform::EventRef equal;
    platform::EventRef notEqual;
    bool everyFrame = false;

    template <class V>
    void params(V& p) {
        p("agentvelocity", agentvelocity).required();
        p("vector2", vector2).required();
        p("Distance", Distance);
        p("tolerance", tolerance).required().tooltip("Tolerance for the Equal test (almost equal).");
        p("equal", equal);
        p("notEqual", notEqual);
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
