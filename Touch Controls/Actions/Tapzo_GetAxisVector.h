#pragma once
// Builds a world-space direction from a horizontal and a vertical axis, mapped onto a world plane and, with
// `relativeTo`, turned with that object (typically the camera): on XZ, "up" on the stick follows the object's
// view direction flattened onto the ground and "right" its right side on the ground.
#include <array>

#include "Touch Controls/Actions/Tapzo_Action_Category.h"
#include "platform/fsm/fsm.h"

namespace Tapzo {

class Tapzo_GetAxisVector : public platform::StateAction {
    PLATFORM_ACTION(Tapzo_GetAxisVector)
public:
    static constexpr std::string_view kCategory = Tapzo_Action_Category::CategoryName;

    enum class AxisPlane { XZ = 0, XY = 1, YZ = 2 };

    platform::StringVar horizontalAxis;
    platform::StringVar verticalAxis;
    platform::FloatVar multiplier;
    AxisPlane mapToPlane = AxisPlane::XZ;
    platform::ObjectVar relativeTo;
    platform::Vector3Var storeVector;
    platform::FloatVar storeMagnitude;

    template <class V>
    void params(V& p) {
        p("horizontalAxis", horizontalAxis);
        p("verticalAxis", verticalAxis);
        p("multiplier", multiplier);
        p("mapToPlane", mapToPlane).required();
        p("relativeTo", relativeTo);
        p("storeVector", storeVector).required();
        p("storeMagnitude", storeMagnitude);
    }

    // Leaves `relativeTo` as it is.
    void reset() override;
    void update() override;
};

}  // namespace Tapzo

template <>
struct platform::EnumNames<Tapzo::Tapzo_GetAxisVector::AxisPlane> {
    static constexpr std::array<EnumName, 3> values{{{"XZ", 0}, {"XY", 1}, {"YZ", 2}}};
};
