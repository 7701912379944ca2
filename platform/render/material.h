#pragma once
// A material is an asset shared by reference between renderers and state-machine variables; scenes declare
// them by name with a colour.
#include <memory>
#include <string>

#include "platform/core/math.h"

namespace platform {

struct Material {
    std::string name;
    Color color{1, 1, 1, 1};
};

using MaterialRef = std::shared_ptr<Material>;

}  // namespace platform
