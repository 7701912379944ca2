// Interstitials: the rotation between the two networks, the cool-down in real time and the fallbacks.
#include "ads_fixture.h"

namespace adtest {

using namespace platform;

namespace {

using Interstitial = AdsFixture;

// Both networks initialised and both interstitials loaded.
void startLoaded(AdsFixture& f) {
    f.start();
    f.stepSeconds(2);
}

std::optional<Network> shownBy(AdsFixture& f) {
    f.engine.step();  // the opened or displayed event
    return f.net().onScreenNetwork();
}

TEST_F(Interstitial, RotationOfThreeCallsWithTheCoolDownHoldingBackAdMob) {
    startLoaded(*this);
    Admanager& m = manager();
    ASSERT_TRUE(m.interstitialAd_admob && m.interstitialAd_iS && m.interstitialAd_iS->IsAdReady());

    struct Step {
        Network shown;
        int indexAfter;
        bool allowedAfterClose;
    };
    // AdMob; then ironSource on its own turn; then AdMob's turn refused during the cool-down goes to
    // ironSource and the index comes back to 0 for the next call.
    const Step steps[] = {{Network::AdMob, 1, false}, {Network::IronSource, 0, false}, {Network::IronSource, 0, false}};
    for (const Step& s : steps) {
        m.ShowInterstitialWithLoopMediation();
        EXPECT_EQ(shownBy(*this), s.shown) << dumpLog();
        EXPECT_EQ(m._currLoopNetwork, s.indexAfter);
        EXPECT_TRUE(m.isInterstitialShowing);
        stepSeconds(4);  // closed after 3 s, the next ad loaded 0.5 s later
        EXPECT_FALSE(m.isInterstitialShowing);
        EXPECT_EQ(m.allowInterstitial, s.allowedAfterClose);
        EXPECT_EQ(net().onScreen(), std::nullopt);
    }
    EXPECT_EQ(logged("InterstitialAd Closed_Admob"), 1);
    EXPECT_EQ(logged("InterstitialAd Closed_ironSource"), 2);
    EXPECT_EQ(calls(Network::AdMob, "load", platform::ads::AdFormat::Interstitial),
              2);  // reloaded right after its close
    EXPECT_EQ(calls(Network::IronSource, "load", platform::ads::AdFormat::Interstitial), 3);
}

TEST_F(Interstitial, CoolDownRunsInRealTimeAndTheFirstOneToEndLetsAdsThrough) {
    startLoaded(*this);
    Admanager& m = manager();
    m.Show_a_InterstitialAd();
    stepSeconds(4);
    ASSERT_FALSE(m.allowInterstitial);
    const double closedAt = loggedAt("InterstitialAd Closed_Admob");

    const size_t lines = logSize();
    m.Show_a_InterstitialAd();
    EXPECT_EQ(logSize(), lines + 1);
    EXPECT_EQ(engine.log().lines().back().text, "To Early For interstitialAD");
    EXPECT_EQ(net().onScreen(), std::nullopt);

    // A second close 30 s later starts a second cool-down; the first still ends 60 s after its close.
    stepSeconds(26);
    m.ShowInterstitialWithLoopMediation();  // index 0 during the cool-down: ironSource
    stepSeconds(4);
    ASSERT_EQ(logged("InterstitialAd Closed_ironSource"), 1);
    engine.time().timeScale = 0;  // paused: the cool-down still counts
    auto allowed = stepUntil([&] { return m.allowInterstitial; }, 60);
    ASSERT_TRUE(allowed);
    EXPECT_NEAR(*allowed - closedAt, 60, 0.05);
}

TEST_F(Interstitial, NothingReadyLogsThreeLinesAndLoadsBothAgain) {
    ads.admob.interstitial = {fails("No fill")};
    ads.mediation.interstitial = {fails("No fill")};
    startLoaded(*this);
    EXPECT_EQ(logged("interstitial ad failed to load_Admob an ad with error : No fill"), 1);
    ASSERT_TRUE(line("interstitial ad failed to load_Admob an ad with error : No fill"));
    EXPECT_EQ(line("interstitial ad failed to load_Admob an ad with error : No fill")->level, LogLevel::Error);
    EXPECT_EQ(logged("InterstitialAd notLoaded_ironSource : No fill"), 1);

    const size_t from = logSize();
    manager().Show_a_InterstitialAd();
    EXPECT_TRUE(loggedInOrder({"InterstitialAd is notReady_Admob.", "InterstitialAd notReady_ironSource",
                               "Adsources Not Filled Adrequest_interstitialAd"},
                              from));
    EXPECT_EQ(calls(Network::AdMob, "load", platform::ads::AdFormat::Interstitial), 2);
    EXPECT_EQ(calls(Network::IronSource, "load", platform::ads::AdFormat::Interstitial), 2);
}

TEST_F(Interstitial, AdMobFailingToOpenHandsOverToIronSource) {
    ads::AdOutcome broken = loads();
    broken.failToOpen = "Internal error";
    ads.admob.interstitial = {broken, loads()};
    startLoaded(*this);
    Admanager& m = manager();
    m.Show_a_InterstitialAd();
    engine.step();  // the failure to open; ironSource goes on screen in its place
    EXPECT_EQ(logged("InterstitialAd notShowed_Admob : Internal error"), 1);
    EXPECT_EQ(calls(Network::AdMob, "load", platform::ads::AdFormat::Interstitial), 2);
    EXPECT_EQ(net().onScreenNetwork(), Network::IronSource);
    EXPECT_TRUE(m.allowInterstitial);  // nothing closed yet
}

TEST_F(Interstitial, IronSourceDisplayFailureReloadsIt) {
    ads::AdOutcome broken = loads();
    broken.failToOpen = "Show Fail - Internal";
    ads.mediation.interstitial = {broken, loads()};
    startLoaded(*this);
    Admanager& m = manager();
    m._currLoopNetwork = 1;
    m.ShowInterstitialWithLoopMediation();
    stepSeconds(0.1);
    EXPECT_EQ(logged("InterstitialAd notShowed_ironSource : Show Fail - Internal"), 1);
    EXPECT_FALSE(m.isInterstitialShowing);
    EXPECT_EQ(calls(Network::IronSource, "load", platform::ads::AdFormat::Interstitial), 2);
    EXPECT_EQ(m._currLoopNetwork, 0);
}

TEST_F(Interstitial, AdsRemovedKeepsTheRotationWhereItWas) {
    startLoaded(*this);
    Admanager& m = manager();
    m.NOADs = true;
    m._currLoopNetwork = 1;
    m.ShowInterstitialWithLoopMediation();
    m.Show_a_InterstitialAd();
    EXPECT_EQ(m._currLoopNetwork, 1);
    EXPECT_EQ(calls(Network::AdMob, "show"), 0);
    EXPECT_EQ(calls(Network::IronSource, "show"), 0);
}

TEST_F(Interstitial, CheckInitializationDuringTheCoolDownStopsIt) {
    ads.mediation.init = std::nullopt;  // the start-up wait stays in its first window for 10 s
    start();
    stepSeconds(1.5);
    Admanager& m = manager();
    ASSERT_FALSE(m.Adsinitialization_comp);
    m.Show_a_InterstitialAd();
    stepSeconds(4);
    ASSERT_EQ(logged("InterstitialAd Closed_Admob"), 1);
    ASSERT_FALSE(m.allowInterstitial);
    m.CheckInitialization();
    stepSeconds(70);
    EXPECT_FALSE(m.allowInterstitial);
}

}  // namespace
}  // namespace adtest
