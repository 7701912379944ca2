#pragma once
// Stores whether a named button is held (the engine's own first, then the touch controls').
#include "Touch Controls/Actions/Tapzo_Action_Category.h"
#include "platform/fsm/fsm.h"

namespace Tapzo {

class Tapzo_GetButton : public platform::StateAction {
    PLATFORM_ACTION(Tapzo_GetButton)
public:
    static constexpr std::string_view kCategory = Tapzo_Action_Category::CategoryName;

    platform::StringVar ButtonName;
    platform::BoolVar StoreResult;
    bool EveryFrame = true;

    template <class V>
    void params(V& p) {
        p("ButtonName", ButtonName).required();
        p("StoreResult", StoreResult).required();
        p("EveryFrame", EveryFrame);
    }

    void reset() override;
    void enter() override;
    void update() override;

private:
    void read();
};

}  // namespace Tapzo
