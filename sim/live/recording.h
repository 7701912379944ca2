#pragma once
// A played session written back as a scenario that replays it exactly: the scenario's scenes and set-up,
// the ad outcomes every request took as explicit lists, and each input as a step at the frame it took
// effect in.
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/ads/ad_config.h"
#include "platform/ads/ad_networks.h"
#include "sim/json_file.h"

namespace sim::live {

// One outcome in the scenario file's form; keys the network's format does not read are left out.
Json outcomeJson(const platform::ads::AdOutcome& o, platform::ads::Network network, platform::ads::AdFormat format);

// The "ads" section: `base`'s initialisation settings and, for every format that was asked for, the
// outcomes its requests took, in order (the last one repeats, as scripted lists do).
Json adsSection(const platform::ads::AdsConfig& base, const std::vector<platform::ads::AdNetworks::Taken>& taken);

struct Session {
    Json setup;                                 // the played scenario's keys other than scenes, ads and steps
    std::vector<std::filesystem::path> scenes;  // absolute
    Json ads;
    std::vector<Json> steps;  // each with its "frame"
};

// The scenario, in the order a person writes one (scenes, set-up, ads, steps; each step's "frame" first);
// scene paths relative to `folder`, or absolute when it is empty (a download: where it will be kept is
// not known).
nlohmann::ordered_json sessionScenario(const Session& s, const std::filesystem::path& folder);

}  // namespace sim::live
