#pragma once
// Watches a named button's up edge every frame: sends `SendEvent` in the frame the edge is seen and stores
// the edge (true in that frame, false in every other). Never finishes by itself.
#include "Touch Controls/Actions/Tapzo_Action_Category.h"
#include "platform/fsm/fsm.h"

namespace Tapzo {

class Tapzo_GetButtonUp : public platform::StateAction {
    PLATFORM_ACTION(Tapzo_GetButtonUp)
public:
    static constexpr std::string_view kCategory = Tapzo_Action_Category::CategoryName;

    platform::StringVar ButtonName;
    platform::EventRef SendEvent;
    platform::BoolVar StoreResult;

    template <class V>
    void params(V& p) {
        p("ButtonName", ButtonName).required();
        p("SendEvent", SendEvent);
        p("StoreResult", StoreResult);
    }

    void reset() override;
    void update() override;
};

}  // namespace Tapzo
