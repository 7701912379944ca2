#pragma once
// Sends `sendEvent` at the end of the frame of its first update, and finishes then. Each update starts an
// end-of-frame routine on the machine; as the first one finishes the action, normally only one is started.
// The routine does not look at the state: if the state was left later in that frame, the action is still
// finished and the event still goes to the machine, in whatever state it is then.
#include <string_view>

#include "platform/fsm/fsm.h"

class NextFrameEvent2 : public platform::StateAction {
    PLATFORM_ACTION(NextFrameEvent2)
public:
    static constexpr std::string_view kCategory = "StateMachine";
    static constexpr std::string_view kDescription =
        "Sends an Event in the next frame. Useful if you want to loop states every frame.";

    platform::EventRef sendEvent;

    template <class V>
    void params(V& p) {
        p("sendEvent", sendEvent).required().tooltip("The Event to send.");
    }

    void reset() override;
    void update() override;

private:
    // Runs on the machine's component, which owns this action: the action outlives the routine.
    platform::Routine sendAtEndOfFrame();
};
