#pragma once
// Stores the value of a named axis (the engine's own first, then the touch controls'), scaled by
// `Multiplier` when it is set.
#include "Touch Controls/Actions/Tapzo_Action_Category.h"
#include "platform/fsm/fsm.h"

namespace Tapzo {

class Tapzo_GetAxis : public platform::StateAction {
    PLATFORM_ACTION(Tapzo_GetAxis)
public:
    static constexpr std::string_view kCategory = Tapzo_Action_Category::CategoryName;

    platform::StringVar AxisName;
    platform::FloatVar Multiplier;
    platform::FloatVar Store;
    bool EveryFrame = true;

    template <class V>
    void params(V& p) {
        p("AxisName", AxisName).required();
        p("Multiplier", Multiplier);
        p("Store", Store).required();
        p("EveryFrame", EveryFrame);
    }

    void reset() override;
    void enter() override;
    void update() override;

private:
    void read();
};

}  // namespace Tapzo
