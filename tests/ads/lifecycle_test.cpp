// The manager's creation, start-up and removal: duplicates, the no-ads and no-network starts, the
// initialisation waits and their timing, CheckInitialization, the test mode and the lookup of inactive
// objects.
#include "ads_fixture.h"

namespace adtest {

using namespace platform;

namespace {

constexpr double kFrame = 1.0 / 60.0;

using Lifecycle = AdsFixture;

// ---- timing of the start-up wait ----

struct WaitCase {
    const char* name;
    std::optional<double> admobInit;
    std::optional<double> mediationInit;
    bool mediationFails;
    ads::AdOutcome appOpen;
    double phase1End;  // seconds after the start-up step
    double screenOff;
    bool appOpenShown;
};

ads::AdOutcome appOpenClosingAfter(double close) {
    ads::AdOutcome o = loads(0.5);
    o.close = close;
    return o;
}

class StartUpWait : public AdsFixture, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(StartUpWait, LoadingScreenGoesWithinTheWindow) {
    const WaitCase& c = GetParam();
    ads.admob.init = c.admobInit;
    ads.mediation.init = c.mediationInit;
    ads.mediation.initFails = c.mediationFails;
    ads.admob.appOpen = {c.appOpen};
    start();
    const double t0 = now();  // the start-up step ran in this frame
    ASSERT_TRUE(activeSelf("loadingforinitialize"));

    Admanager& m = manager();
    auto phase1 = stepUntil([&] { return m.Adsinitialization_comp; }, 20);
    ASSERT_TRUE(phase1) << dumpLog();
    EXPECT_GE(*phase1 - t0, c.phase1End - 1e-6);
    EXPECT_LE(*phase1 - t0, c.phase1End + kFrame + 1e-6);
    EXPECT_TRUE(activeSelf("loadingforinitialize"));

    auto off = stepUntil([&] { return !activeSelf("loadingforinitialize"); }, 20);
    ASSERT_TRUE(off) << dumpLog();
    EXPECT_GE(*off - t0, c.screenOff - 1e-6) << dumpLog();
    EXPECT_LE(*off - t0, c.screenOff + 2 * kFrame + 1e-6) << dumpLog();
    ASSERT_TRUE(music());
    EXPECT_TRUE(music()->isPlaying());
    EXPECT_EQ(music()->playCount(), 1);
    EXPECT_EQ(logged("Showing app open ad."), c.appOpenShown ? 1 : 0) << dumpLog();
    EXPECT_FALSE(m.appopenShowed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartUpWait,
    ::testing::Values(
        // The 10 s timer of the first window closes the second one: 10 s, not 8 + 5.
        WaitCase{"AdMobAt8sNoAppOpen", 8.0, 1.0, false, fails(), 8.0, 10.0, false},
        WaitCase{"NeitherNetworkAnswers", std::nullopt, std::nullopt, false, loads(), 10.0, 15.0, false},
        WaitCase{"IronSourceFailsAtOnceAdMobAt2s", 2.0, 0.0, true, never(), 2.0, 7.0, false},
        // Both answer at 0.5 s: the second window is the full 5 s; an app-open ad that becomes available
        // after it has closed is not shown at start-up.
        WaitCase{"AppOpenReadyTooLate", 0.5, 0.5, false, loads(5.5), 0.5, 5.5, false},
        // Available 1 s in: shown over the loading screen, which goes when the player closes it 3 s later.
        WaitCase{"AppOpenShownThenClosed", 0.5, 0.5, false, appOpenClosingAfter(3.0), 0.5, 4.0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Lifecycle, NeitherNetworkAnswersThenCheckInitializationDoesNothing) {
    ads.admob.init = std::nullopt;
    ads.mediation.init = std::nullopt;
    start();
    stepSeconds(16);
    Admanager& m = manager();
    EXPECT_TRUE(m.Adsinitialization_comp);
    EXPECT_FALSE(m.admobinitilization_comp);
    const int admobInits = calls(Network::AdMob, "initialize");
    m.CheckInitialization();
    EXPECT_FALSE(activeSelf("loadingforinitialize"));
    EXPECT_EQ(calls(Network::AdMob, "initialize"), admobInits);
    EXPECT_EQ(engine.routineCount(m), 0);
}

TEST_F(Lifecycle, LateAdMobCompletionStillLoadsTheAds) {
    ads.admob.init = 12.0;
    start();
    stepSeconds(11);
    Admanager& m = manager();
    EXPECT_TRUE(m.Adsinitialization_comp);
    EXPECT_EQ(calls(Network::AdMob, "load", platform::ads::AdFormat::Interstitial), 0);
    stepSeconds(1.5);
    EXPECT_TRUE(m.admobinitilization_comp);
    EXPECT_EQ(calls(Network::AdMob, "load", platform::ads::AdFormat::Interstitial), 1);
    EXPECT_EQ(calls(Network::AdMob, "load", platform::ads::AdFormat::Rewarded), 1);
    EXPECT_EQ(calls(Network::AdMob, "load", platform::ads::AdFormat::AppOpen), 1);
    EXPECT_EQ(calls(Network::AdMob, "load", platform::ads::AdFormat::Mrec), 1);  // the menu is the active scene
}

// ---- start without ads or without network ----

struct QuickStartCase {
    const char* name;
    std::optional<int> removeads;
    Reachability network;
    bool noAds;
    bool initialises;
};

class QuickStart : public AdsFixture, public ::testing::WithParamInterface<QuickStartCase> {};

TEST_P(QuickStart, LoadingScreenGoesInTheFirstFrameUnlessTheNetworksInitialise) {
    const QuickStartCase& c = GetParam();
    if (c.removeads) store().setInt("removeads", *c.removeads);
    start(c.network);
    Admanager& m = manager();
    EXPECT_EQ(m.NOADs, c.noAds);
    EXPECT_EQ(activeSelf("loadingforinitialize"), c.initialises);
    EXPECT_EQ(music()->isPlaying(), !c.initialises);
    EXPECT_EQ(calls(Network::AdMob, "initialize"), c.initialises ? 1 : 0);
    EXPECT_EQ(calls(Network::IronSource, "initialize"), c.initialises ? 1 : 0);
    stepSeconds(20);
    EXPECT_EQ(m.Adsinitialization_comp, c.initialises);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuickStart,
    ::testing::Values(
        QuickStartCase{"AdsRemoved", 1, Reachability::ReachableViaLocalAreaNetwork, true, false},
        QuickStartCase{"OtherStoredValueKeepsAds", 2, Reachability::ReachableViaLocalAreaNetwork, false, true},
        QuickStartCase{"NothingStored", std::nullopt, Reachability::ReachableViaCarrierDataNetwork, false, true},
        QuickStartCase{"NoNetwork", std::nullopt, Reachability::NotReachable, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Lifecycle, NoNetworkAtLaunchThenCheckInitializationWithNetwork) {
    start(Reachability::NotReachable);
    Admanager& m = manager();
    EXPECT_FALSE(activeSelf("loadingforinitialize"));

    m.CheckInitialization();  // still offline: nothing
    EXPECT_FALSE(activeSelf("loadingforinitialize"));
    EXPECT_EQ(calls(Network::AdMob, "initialize"), 0);

    device().setReachability(Reachability::ReachableViaLocalAreaNetwork);
    stepSeconds(1);
    const double t0 = now();
    m.CheckInitialization();
    EXPECT_TRUE(activeSelf("loadingforinitialize"));
    EXPECT_EQ(calls(Network::AdMob, "initialize"), 1);
    EXPECT_EQ(calls(Network::IronSource, "initialize"), 1);

    // Both answer after 0.5 s; the AdMob interstitial is ready 0.5 s later and ends the wait.
    auto phase2 = stepUntil([&] { return m.Adsinitialization_comp; }, 5);
    ASSERT_TRUE(phase2);
    EXPECT_GE(calls(Network::AdMob, "load", platform::ads::AdFormat::Mrec), 1);
    EXPECT_EQ(logged("MREC Showed_Admob"), 1);  // the wait's request finds the view of the completion
    auto off = stepUntil([&] { return !activeSelf("loadingforinitialize"); }, 20);
    ASSERT_TRUE(off);
    EXPECT_NEAR(*off - t0, 1.0, 2 * kFrame) << dumpLog();
    EXPECT_EQ(music()->playCount(), 1);  // already playing since the first frame
}

TEST_F(Lifecycle, CheckInitializationShowsAnInactiveLoadingScreenAndWaitsForTheInterstitial) {
    ads.mediation.init = std::nullopt;  // keeps the start-up wait in its first window
    start(Reachability::NotReachable);
    device().setReachability(Reachability::ReachableViaLocalAreaNetwork);
    ads.admob.interstitial = {never()};
    net().configure(ads);
    Admanager& m = manager();
    const double t0 = now();
    m.CheckInitialization();
    // ironSource never answers: 10 s for the first window, then 5 s without an interstitial.
    auto off = stepUntil([&] { return !activeSelf("loadingforinitialize"); }, 20);
    ASSERT_TRUE(off);
    EXPECT_NEAR(*off - t0, 15.0, 2 * kFrame);
}

// ---- duplicates ----

TEST_F(Lifecycle, SecondMenuLoadBringsADuplicateThatRemovesItself) {
    start();
    stepSeconds(2);
    Ref<Admanager> first(&manager());
    ASSERT_TRUE(first->admobinitilization_comp);
    const int ironSourceLoads = calls(Network::IronSource, "load", platform::ads::AdFormat::Interstitial);
    load(1);
    EXPECT_TRUE(first) << "the manager survives the game scene's load";
    load(0);

    EXPECT_EQ(logged("Destoyed Duplicate"), 1);
    EXPECT_FALSE(activeSelf("loadingforinitialize"));
    ASSERT_TRUE(music());
    EXPECT_TRUE(music()->isPlaying());
    ASSERT_TRUE(first);
    EXPECT_EQ(managerCount(), 1);
    EXPECT_EQ(&manager(), first.get());
    EXPECT_TRUE(first->admobinitilization_comp);
    EXPECT_EQ(admob::AppStateEventNotifier::AppStateChanged().handlerCount(), 1);

    // The duplicate's own requests to the networks answer after it is gone: nobody hears them.
    stepSeconds(2);
    EXPECT_EQ(logged("Admob Initialization Complete"), 1);
    EXPECT_EQ(logged("IronSource Initialization Completed"), 1);
    EXPECT_EQ(calls(Network::IronSource, "load", platform::ads::AdFormat::Interstitial), ironSourceLoads);

    net().setAppState(ads::AppState::Background);
    engine.step();
    EXPECT_EQ(logged("App State changed to : Background"), 1);
}

TEST_F(Lifecycle, RemovalEndsTheSubscriptionAndDropsPendingAnswers) {
    ads.admob.init = 1.0;
    start();
    EXPECT_EQ(admob::AppStateEventNotifier::AppStateChanged().handlerCount(), 1);
    findAny("AdManager")->destroy();
    engine.step();
    EXPECT_EQ(managerCount(), 0);
    EXPECT_EQ(admob::AppStateEventNotifier::AppStateChanged().handlerCount(), 0);
    stepSeconds(2);
    EXPECT_EQ(logged("Admob Initialization Complete"), 0);
    EXPECT_EQ(logged("IronSource Initialization Completed"), 0);
    net().setAppState(ads::AppState::Background);
    engine.step();
    EXPECT_EQ(logged("App State changed to : Background"), 0);
}

// ---- the routines that CheckInitialization stops ----

TEST_F(Lifecycle, CheckInitializationStopsTheRunningWaitAndStartsAFreshWindow) {
    ads.admob.init = std::nullopt;
    ads.mediation.init = std::nullopt;
    start();
    stepSeconds(6);
    Admanager& m = manager();
    const double t0 = now();
    m.CheckInitialization();  // the start-up wait and its timer are stopped
    // Only the new wait's 10 s timer can end the first window now.
    auto phase1 = stepUntil([&] { return m.Adsinitialization_comp; }, 20);
    ASSERT_TRUE(phase1);
    EXPECT_NEAR(*phase1 - t0, 10.0, 2 * kFrame);
    EXPECT_EQ(calls(Network::AdMob, "initialize"), 2);
    EXPECT_EQ(calls(Network::IronSource, "initialize"), 2);
    EXPECT_EQ(ironsource::LevelPlay::OnInitSuccess().handlerCount(), 1);
}

// ---- settings and test mode ----

TEST_F(Lifecycle, TestModePutsTheSampleUnitsInPlaceAndLeavesTheMediationAlone) {
    sceneFields = [](Admanager& m) { m.admob_testmode = true; };
    start();
    Admanager& m = manager();
    EXPECT_EQ(m.appopen_adunitid, "ca-app-pub-3940256099942544/9257395921");
    EXPECT_EQ(m.banner_adunitid, "ca-app-pub-3940256099942544/6300978111");
    EXPECT_EQ(m.interstitial_adunitid, "ca-app-pub-3940256099942544/1033173712");
    EXPECT_EQ(m.rewarded_adunitid, "ca-app-pub-3940256099942544/5224354917");
    EXPECT_EQ(m.mrec_adunitid, "ca-app-pub-3940256099942544/6300978111");
    EXPECT_EQ(m.native_adunitid, "ca-app-pub-3940256099942544/2247696110");
    Admanager fresh;
    EXPECT_EQ(m.ironSource_appkey, fresh.ironSource_appkey);
    EXPECT_EQ(m.levelplay_banner_adUnitId, fresh.levelplay_banner_adUnitId);
    ASSERT_FALSE(net().calls().empty());
    EXPECT_EQ(net().calls().back().network, Network::IronSource);
    EXPECT_EQ(net().calls().back().unitId, fresh.ironSource_appkey);  // initialised with the settings' key
}

TEST_F(Lifecycle, SceneFieldsOverrideTheSettings) {
    sceneFields = [](Admanager& m) { m.banner_adunitid = "ca-app-pub-1111111111111111/2222222222"; };
    start();
    EXPECT_EQ(manager().banner_adunitid, "ca-app-pub-1111111111111111/2222222222");
    Admanager fresh;
    EXPECT_EQ(manager().interstitial_adunitid, fresh.interstitial_adunitid);
}

// ---- lookup of inactive objects ----

TEST_F(Lifecycle, FindInActiveObjectByNameTakesTheFirstVisibleMatchActiveOrNot) {
    start();
    SceneObject& hidden = engine.createObject("Screen");
    hidden.setHidden(true);
    SceneObject& inactive = engine.createObject("Screen");
    inactive.setActive(false);
    engine.createObject("Screen");
    engine.createObject("screen");
    EXPECT_EQ(manager().FindInActiveObjectByName("Screen"), &inactive);
    EXPECT_EQ(manager().FindInActiveObjectByName("Scree"), nullptr);
}

}  // namespace
}  // namespace adtest
