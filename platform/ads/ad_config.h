#pragma once
// What the simulated ad networks answer: one scripted outcome per load request and format, taken in order,
// the last one repeating. Read from a scenario's "ads" section by parseAdsConfig, or built in code by tests.
// All times are seconds of real time (they run on while the game's time scale is 0).
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/ads/ad_format.h"

namespace platform::ads {

struct RewardOutcome {
    std::string type = "coins";
    double amount = 1;
    double at = 2.0;  // seconds after the ad opened
};

// The content of a loaded native ad.
struct NativeContent {
    std::string headline = "Sample headline";
    std::string advertiser = "Sample advertiser";
    std::string body = "Sample body text";
    std::string callToAction = "Install";
    bool icon = true;
    int images = 1;
    // View roles whose registration answers failure: "icon", "adChoices", "headline", "advertiser", "body",
    // "callToAction", "images".
    std::vector<std::string> registerFails;
};

struct AdOutcome {
    enum class Answer { Load, Fail, Never };
    Answer answer = Answer::Load;
    double after = 0.5;       // seconds until the load answers (success or failure)
    std::string failMessage;  // Answer::Fail

    // Full-screen formats, when shown.
    std::optional<std::string> failToOpen;  // set: the show fails with this message
    std::optional<double> close = 3.0;      // the player closes the ad after this long; none: stays up
    // Rewarded: the reward earned `at` seconds after opening; none: closed before any reward.
    std::optional<RewardOutcome> reward = RewardOutcome{};

    // A paid event right after a successful load.
    std::optional<int64_t> paid;
    std::string currency = "USD";

    // Native.
    NativeContent ad;
    // Impression after the registered views have been on screen this long without a break; none: never.
    std::optional<double> impression = 1.0;
};

// Empty: every request gets the default outcome.
using Outcomes = std::vector<AdOutcome>;

struct AdMobConfig {
    std::optional<double> init = 0.5;  // none: initialisation never answers
    Outcomes banner, mrec, interstitial, rewarded, appOpen, native;

    // That format's list; AdMob serves every format.
    Outcomes* outcomes(AdFormat f);
    const Outcomes* outcomes(AdFormat f) const { return const_cast<AdMobConfig*>(this)->outcomes(f); }
};

struct MediationConfig {
    std::optional<double> init = 0.5;  // none: initialisation never answers
    bool initFails = false;
    Outcomes banner, interstitial;

    // That format's list; null for the formats the mediation does not serve.
    Outcomes* outcomes(AdFormat f);
    const Outcomes* outcomes(AdFormat f) const { return const_cast<MediationConfig*>(this)->outcomes(f); }
};

struct AdsConfig {
    AdMobConfig admob;
    MediationConfig mediation;
};

// A bad "ads" section: what() is "<path>: <problem>", e.g. "ads.admob.banner[1].fail: expected a string".
class AdsConfigError : public std::runtime_error {
public:
    AdsConfigError(std::string path, const std::string& problem)
        : std::runtime_error(path + ": " + problem), path_(std::move(path)) {}
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Reads a scenario's "ads" object; `path` names it in error messages. Unknown keys and values of the wrong
// kind are errors. Throws AdsConfigError.
AdsConfig parseAdsConfig(const nlohmann::json& ads, std::string_view path = "ads");

}  // namespace platform::ads
