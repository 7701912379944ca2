#pragma once
// The screen model's JSON form (docs/formats.md, "Screen JSON"). Numbers are rounded (world values to
// 0.1 mm, pixels to 0.01) so that the same run gives the same text byte for byte and a reader is not
// distracted by float noise.
#include <nlohmann/json.hpp>

#include "platform/screen/screen_model.h"

namespace platform::screen {

nlohmann::ordered_json toJson(const ScreenModel& model);

}  // namespace platform::screen
