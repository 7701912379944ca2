#pragma once
// The axes a control moves along or reports (bit flags).
#include <array>
#include <cstdint>

#include "platform/core/fields.h"

namespace Tapzo {

enum class ControlMovementDirection : int32_t { Horizontal = 1, Vertical = 2, Both = 3 };

inline bool hasDirection(ControlMovementDirection set, ControlMovementDirection bit) {
    return (static_cast<int32_t>(set) & static_cast<int32_t>(bit)) != 0;
}

}  // namespace Tapzo

template <>
struct platform::EnumNames<Tapzo::ControlMovementDirection> {
    static constexpr std::array<EnumName, 3> values{{{"Horizontal", 1}, {"Vertical", 2}, {"Both", 3}}};
};
