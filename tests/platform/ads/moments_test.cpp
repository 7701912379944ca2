// The networks keep what each ad went through, with times, for timelines.
#include "ads_fixture.h"

namespace platform::ads::testing {
namespace {

// "loaded banner #1 @0.5": kind, format, request and the time in frames of 1/60 s.
Strings momentLines(const AdNetworks& net) {
    Strings out;
    for (const auto& m : net.moments()) {
        std::string line = std::string(adMomentName(m.kind)) + " " + std::string(adFormatName(m.format));
        // Request 0 means the moment has no request number, as with onScreen and offScreen. A
        // failure of request 1 in frame 6 reads "failed banner #1 f6 No fill".
        if (m.request) line += " #" + std::to_string(m.request);
        line += " f" + std::to_string(m.frame);
        if (!m.text.empty()) line += " " + m.text;
        out.push_back(line);
    }
    return out;
}

// The first load fails after 0.1 s, in frame 6. The second is requested in frame 10 and loads 30
// frames later, in frame 40, where showing and payment are noted too. The 40 frames stepped end at
// frame 50, where Hide() is noted; Show() follows at 55.
TEST_F(AdsTest, BannerMomentsFromRequestToDestroy) {
    configure(R"({ "admob": { "banner": [ { "fail": "No fill", "after": 0.1 }, { "load": 0.5, "paid": 1200 } ] } })");
    auto view = admob::BannerView::Create("unit", admob::AdSize::Banner(), admob::AdPosition::Bottom);
    view->LoadAd(admob::AdRequest{});
    frames(10);
    view->LoadAd(admob::AdRequest{});
    frames(40);
    view->Hide();
    frames(5);
    view->Show();
    frames(5);
    // Destroying a visible banner is noted as offScreen.
    view->Destroy();
    EXPECT_EQ(momentLines(net),
              (Strings{"requested banner #1 f0", "failed banner #1 f6 No fill", "requested banner #2 f10",
                       "loaded banner #2 f40", "onScreen banner f40", "paid banner #2 f40 1200 USD",
                       "offScreen banner f50", "onScreen banner f55", "offScreen banner f60"}));
}

TEST_F(AdsTest, FullScreenMomentsOpenAndClose) {
    configure(R"({ "admob": { "interstitial": { "load": 0.1, "show": { "close": null } } } })");
    std::shared_ptr<admob::InterstitialAd> ad;
    admob::InterstitialAd::Load(
        "unit", admob::AdRequest{}, owner,
        [&](std::shared_ptr<admob::InterstitialAd> a, const std::optional<admob::LoadAdError>&) { ad = a; });
    // 0.1 s is exactly 6 frames, so the ad is there to be shown in frame 6.
    frames(6);
    ASSERT_TRUE(ad);
    ad->Show();
    frames(3);
    // Both closing moments are noted at once, in frame 9, without another step.
    net.closeFullScreenAd();
    EXPECT_EQ(momentLines(net),
              (Strings{"requested interstitial #1 f0", "loaded interstitial #1 f6", "onScreen interstitial f6",
                       "offScreen interstitial f9", "closed interstitial f9"}));
}

}  // namespace
}  // namespace platform::ads::testing
