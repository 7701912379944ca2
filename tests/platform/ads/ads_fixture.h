#pragma once
// A world with the simulated ad networks: an engine stepping 60 frames a second, an owner for callbacks,
// and the networks scripted from a JSON text in the scenario's "ads" form.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/ads/ad_networks.h"
#include "platform/ads/admob.h"
#include "platform/ads/ironsource.h"
#include "platform/core/engine.h"

namespace platform::ads::testing {

struct Owner : Tracked {};

class AdsTest : public ::testing::Test {
protected:
    Engine engine;
    AdNetworks& net = engine.system<AdNetworks>();
    Owner owner;

    void configure(const std::string& json) { net.configure(parseAdsConfig(nlohmann::json::parse(json))); }
    void frames(int n) { engine.stepFrames(n); }
    // Whole frames of 1/60 s: 30 frames are 0.5 s.
    void seconds(double s) { engine.stepFrames(static_cast<int>(s * 60.0 + 0.5)); }
};

// Records the events of one AdMob full-screen ad, in order, as short words.
template <class Ad>
std::shared_ptr<std::vector<std::string>> watch(Ad& ad, const Tracked& owner) {
    auto seen = std::make_shared<std::vector<std::string>>();
    ad.OnAdFullScreenContentOpened.subscribe(owner, [seen] { seen->push_back("opened"); });
    ad.OnAdFullScreenContentClosed.subscribe(owner, [seen] { seen->push_back("closed"); });
    ad.OnAdFullScreenContentFailed.subscribe(
        owner, [seen](const admob::AdError& e) { seen->push_back("failed: " + e.GetMessage()); });
    ad.OnAdImpressionRecorded.subscribe(owner, [seen] { seen->push_back("impression"); });
    ad.OnAdPaid.subscribe(owner, [seen](const admob::AdValue& v) {
        seen->push_back("paid " + std::to_string(v.value) + " " + v.currencyCode);
    });
    return seen;
}

using Strings = std::vector<std::string>;

}  // namespace platform::ads::testing
