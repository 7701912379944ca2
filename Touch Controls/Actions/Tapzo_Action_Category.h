#pragma once
// The editor category of the touch-input actions.
#include <string_view>

namespace Tapzo {

class Tapzo_Action_Category {
public:
    static constexpr std::string_view CategoryName = "Tapzo.Touch";
};

}  // namespace Tapzo
