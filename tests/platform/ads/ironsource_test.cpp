/*
 * Checks LevelPlay initialisation and the life of an interstitial: load, show, close, failure and
 * destruction. Tests script the mediation network, initialise it, then compare the recorded
 * callbacks with the state AdNetworks reports. State such as readiness and the ad on screen
 * changes with the call itself, while the tests step at least one frame before expecting its
 * callback. A load needs finished initialisation, and a show needs a loaded ad and a free screen.
 */
#include "ads_fixture.h"

namespace platform::ads::testing {
namespace {

using ironsource::AdError;
using ironsource::AdInfo;
using ironsource::InterstitialAd;
using ironsource::LevelPlay;

class Mediation : public AdsTest {
protected:
    // Stays empty unless the test calls subscribeInit() before Init.
    Strings init;
    void subscribeInit() {
        LevelPlay::OnInitSuccess().subscribe(owner,
                                             [this](const ironsource::Configuration&) { init.push_back("success"); });
        LevelPlay::OnInitFailed().subscribe(
            owner, [this](const ironsource::InitError& e) { init.push_back("failed: " + e.errorMessage); });
    }
    // Failure entries keep the network's message, so a test can tell a load refused before
    // initialisation from one with no fill.
    std::shared_ptr<Strings> watch(InterstitialAd& ad) {
        auto seen = std::make_shared<Strings>();
        ad.OnAdLoaded.subscribe(owner, [seen](const AdInfo&) { seen->push_back("loaded"); });
        ad.OnAdLoadFailed.subscribe(owner,
                                    [seen](const AdError& e) { seen->push_back("load failed: " + e.errorMessage); });
        ad.OnAdDisplayed.subscribe(owner, [seen](const AdInfo&) { seen->push_back("displayed"); });
        ad.OnAdDisplayFailed.subscribe(
            owner, [seen](const AdInfo&, const AdError& e) { seen->push_back("display failed: " + e.errorMessage); });
        ad.OnAdClosed.subscribe(owner, [seen](const AdInfo&) { seen->push_back("closed"); });
        return seen;
    }
    // Call it after configure(), so that the script is in place. Its callers script no init time
    // and rely on the default answer coming within 30 frames.
    void initialise() {
        LevelPlay::Init("85460dcd");
        seconds(0.5);
        ASSERT_TRUE(net.mediationInitialized());
    }
};

TEST_F(Mediation, InitialisationOutcomes) {
    struct Case {
        const char* config;
        // The exact frame in which the answer must arrive, or -1 when none may come. At 60 frames
        // a second, 0.5 s gives 30 and 0.2 s gives 12.
        int frames;
        const char* result;  // "" : no answer
    };
    const Case cases[] = {
        {R"({"init": 0.5})", 30, "success"},
        {R"({})", 30, "success"},
        {R"({"init": 0.2, "initFails": true})", 12, "failed: Init failed - server error"},
        {R"({"init": null})", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        // A fresh engine for each case keeps one case's initialisation from carrying into the
        // next.
        Engine e;
        AdNetworks& n = e.system<AdNetworks>();
        n.configure(parseAdsConfig(nlohmann::json::parse(std::string(R"({"mediation": )") + c.config + "}")));
        Owner o;
        Strings got;
        LevelPlay::OnInitSuccess().subscribe(o, [&](const ironsource::Configuration&) { got.push_back("success"); });
        LevelPlay::OnInitFailed().subscribe(
            o, [&](const ironsource::InitError& err) { got.push_back("failed: " + err.errorMessage); });
        LevelPlay::Init("85460dcd", "");
        if (c.frames < 0) {
            // 1200 frames are 20 s, far beyond the longest answer time in the table.
            e.stepFrames(1200);
            EXPECT_TRUE(got.empty());
            continue;
        }
        // Stops one frame short, so an early answer fails as well as a late one: for 0.5 s,
        // nothing after 29 frames and the result on the 30th.
        e.stepFrames(c.frames - 1);
        EXPECT_TRUE(got.empty());
        e.stepFrames(1);
        EXPECT_EQ(got, (Strings{c.result}));
        EXPECT_EQ(n.mediationInitialized(), std::string(c.result) == "success");
    }
}

// A missing key is reported through the failure event, not by the call itself.
TEST_F(Mediation, InitWithoutAppKeyFails) {
    subscribeInit();
    LevelPlay::Init("");
    frames(1);
    EXPECT_EQ(init, (Strings{"failed: Init failed - appKey is missing"}));
}

TEST_F(Mediation, InterstitialLoadShowAndClose) {
    configure(R"({"mediation": {"interstitial": {"load": 0.5, "show": {"close": 2}}}})");
    initialise();
    auto ad = InterstitialAd::Create("ls-inter");
    auto seen = watch(*ad);
    EXPECT_FALSE(ad->IsAdReady());
    ad->LoadAd();
    seconds(0.5);
    EXPECT_TRUE(ad->IsAdReady());
    ad->ShowAd();
    // Showing uses up the loaded ad at once and puts it on screen; only the "displayed" callback
    // waits for the frame below.
    EXPECT_FALSE(ad->IsAdReady());
    EXPECT_EQ(net.onScreenName(), "interstitial");
    EXPECT_EQ(net.onScreenNetwork(), Network::IronSource);
    frames(1);
    EXPECT_EQ(*seen, (Strings{"loaded", "displayed"}));
    seconds(2);
    EXPECT_EQ(*seen, (Strings{"loaded", "displayed", "closed"}));
    EXPECT_EQ(net.onScreenName(), "none");

    ad->ShowAd();  // shown once per load
    frames(1);
    EXPECT_EQ(seen->back(), "display failed: Show Fail - No ads to show");
}

TEST_F(Mediation, InterstitialClosedByThePlayerAndFailingToDisplay) {
    // The first load takes the entry that never closes by itself, the second the one that fails to
    // open, both on the same ad object.
    configure(
        R"({"mediation": {"interstitial": [{"show": {"close": null}}, {"show": {"failToOpen": "Show Fail - Timeout"}}]}})");
    initialise();
    auto ad = InterstitialAd::Create("ls-inter");
    auto seen = watch(*ad);
    ad->LoadAd();
    seconds(0.5);
    ad->ShowAd();
    seconds(10);
    // True means an ad was there to close, so it did stay up through the 10 s.
    EXPECT_TRUE(net.closeFullScreenAd());
    frames(1);
    EXPECT_EQ(seen->back(), "closed");

    ad->LoadAd();
    seconds(0.5);
    ad->ShowAd();
    frames(1);
    EXPECT_EQ(seen->back(), "display failed: Show Fail - Timeout");
    EXPECT_EQ(net.onScreenName(), "none");
}

TEST_F(Mediation, InterstitialLoadFailuresAndNeverAnswering) {
    configure(R"({"mediation": {"init": 1, "interstitial": [{"fail": "No Fill"}, {"never": true}]}})");
    LevelPlay::Init("85460dcd");
    auto ad = InterstitialAd::Create("ls-inter");
    auto seen = watch(*ad);
    ad->LoadAd();
    frames(1);
    EXPECT_EQ(*seen, (Strings{"load failed: Load failed - LevelPlay is not initialized"}));
    seconds(1);
    // The refused load above did not use up a list entry: this one still gets "No Fill", and the
    // next gets the entry that never answers.
    ad->LoadAd();
    seconds(0.5);
    EXPECT_EQ(seen->back(), "load failed: No Fill");
    ad->LoadAd();
    seconds(30);
    // Still the two failures from before, after 30 s without an answer.
    EXPECT_EQ(seen->size(), 2u);
    EXPECT_FALSE(ad->IsAdReady());
}

TEST_F(Mediation, DestroyedInterstitialIsSilent) {
    configure(R"({"mediation": {"interstitial": {"show": {"close": 1}}}})");
    initialise();
    auto ad = InterstitialAd::Create("ls-inter");
    auto seen = watch(*ad);
    ad->LoadAd();
    seconds(0.5);
    ad->ShowAd();
    // Destroyed in the frame it was shown: the screen is freed at once, and both the pending
    // "displayed" and the close due at 1 s are dropped.
    ad->DestroyAd();
    EXPECT_EQ(net.onScreenName(), "none");
    seconds(2);
    EXPECT_EQ(*seen, (Strings{"loaded"}));
    EXPECT_FALSE(ad->IsAdReady());
}

TEST_F(Mediation, AdMobAndMediationShareTheScreen) {
    // The AdMob ad never closes by itself, so it still holds the screen when the mediation ad
    // tries to show.
    configure(R"({"admob": {"interstitial": {"show": {"close": null}}}})");
    initialise();
    std::shared_ptr<admob::InterstitialAd> admobAd;
    admob::InterstitialAd::Load(
        "u", admob::AdRequest{}, owner,
        [&](std::shared_ptr<admob::InterstitialAd> a, const std::optional<admob::LoadAdError>&) { admobAd = a; });
    auto ad = InterstitialAd::Create("ls-inter");
    auto seen = watch(*ad);
    ad->LoadAd();
    // Both loads run on default timing and must be answered within these 30 frames, since admobAd
    // is used next.
    seconds(0.5);
    admobAd->Show();
    ad->ShowAd();
    frames(1);
    EXPECT_EQ(seen->back(), "display failed: Show Fail - Another ad is showing");
    EXPECT_EQ(net.onScreenNetwork(), Network::AdMob);
}

}  // namespace
}  // namespace platform::ads::testing
