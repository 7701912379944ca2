// Banners (AdMob with the ironSource stand-in and the retry chain in game time) and the medium rectangle.
#include "ads_fixture.h"

namespace adtest {

using namespace platform;

namespace {

using Banner = AdsFixture;

// Plays banner and medium-rectangle answers from AdMob and ironSource against the manager and
// checks its flags, log lines and network calls. Tests script the outcomes, start in the menu,
// step two seconds so the networks come up, and load scene 1 where a banner is meant to be
// visible. An AdMob banner failure brings in ironSource and starts a timed retry, which
// BannerRetry follows for each scene and with a pause; the remaining tests cover showing, hiding,
// forced hiding and removed ads.
ads::AdOutcome paying(int64_t amount) {
    ads::AdOutcome o = loads();
    o.paid = amount;
    return o;
}

// ---- the retry chain ----

struct RetryCase {
    const char* name;
    // Build index as set up by the fixture: 1 is the game scene, 0 the main menu.
    int scene;
    double pause;  // seconds of real time with the time scale at 0, right after the failure
    bool retries;  // a new AdMob request is made
};

class BannerRetry : public AdsFixture, public ::testing::WithParamInterface<RetryCase> {};

// Follows one failure through to the end of its retry routine. In the game scene the routine hides
// ironSource, destroys the AdMob view, waits a second and requests again; in the menu it ends
// after the minute without a request.
TEST_P(BannerRetry, AdMobFailureBringsIronSourceAndARetryAMinuteOfGameTimeLater) {
    const RetryCase& c = GetParam();
    // The one outcome also answers the retry, which is why the second request near the end of this
    // test fails as well.
    ads.admob.banner = {fails("No fill")};
    start();
    stepSeconds(2);
    if (c.scene == 1) load(1);
    Admanager& m = manager();
    m.Show_a_BannerAd();
    // Stops in the frame the routine starts, so failedAt is close enough to the failure for the
    // 0.05 s tolerance used below.
    ASSERT_TRUE(stepUntil([&] { return logged("rtry cortn started") == 1; }, 2)) << dumpLog();
    const double failedAt = now();
    EXPECT_TRUE(loggedInOrder({"BannerAd notLoaded_Admob : No fill", "rtry cortn started"}));
    EXPECT_TRUE(m.retryBannerRoutine);
    EXPECT_FALSE(m.banneradLoaded_admob);

    // ironSource steps in at once: shown at the bottom centre in the game scene, hidden elsewhere.
    ASSERT_TRUE(stepUntil([&] { return m.banneradLoaded_ironsource; }, 2)) << dumpLog();
    ASSERT_TRUE(m.bannerAd_iS);
    EXPECT_EQ(m.bannerAd_iS->GetConfig().position, ironsource::BannerPosition::BottomCenter);
    EXPECT_EQ(m.bannerAd_iS->GetConfig().size, ironsource::AdSize::Banner);
    EXPECT_EQ(net().bannerVisible(Network::IronSource), c.scene == 1);
    EXPECT_EQ(m.banneradhided_ironsource, c.scene != 1);

    // The pause steps real time with game time at a standstill. The routine waits in game time, so
    // the 30 s pause is added in full to its delay; the scale must go back to 1 or the retry would
    // not come.
    if (c.pause > 0) {
        engine.time().timeScale = 0;
        stepSeconds(c.pause);
        engine.time().timeScale = 1;
    }
    // Taken after the failed request, so the retry has to add exactly one load, or none in the
    // menu.
    const int admobLoads = calls(Network::AdMob, "load", platform::ads::AdFormat::Banner);
    ASSERT_TRUE(stepUntil([&] { return logged("rtry cortn finish") == 1; }, 100)) << dumpLog();
    EXPECT_EQ(logged("des called"), c.retries ? 1 : 0);
    EXPECT_EQ(logged("ad called"), c.retries ? 1 : 0);
    if (c.retries) {
        // Without a pause the destroy comes at 60 s and the new request at 61 s; with the 30 s
        // pause they come at 90 s and 91 s.
        EXPECT_NEAR(loggedAt("des called") - failedAt, 60 + c.pause, 0.05);
        EXPECT_NEAR(loggedAt("ad called") - failedAt, 61 + c.pause, 0.05);
        EXPECT_TRUE(loggedInOrder({"BannerAd hide_ironSource", "des called", "ad called", "rtry cortn finish"}))
            << dumpLog();
        EXPECT_EQ(calls(Network::AdMob, "load", platform::ads::AdFormat::Banner), admobLoads + 1);
        // The new request fails too: the hidden ironSource banner comes back and another retry starts.
        ASSERT_TRUE(stepUntil([&] { return logged("rtry cortn started") == 2; }, 2)) << dumpLog();
        EXPECT_TRUE(m.retryBannerRoutine);
        // The ironSource banner hidden for the retry is looked for one step after the second
        // failure has been handled.
        engine.step();
        EXPECT_TRUE(net().bannerVisible(Network::IronSource));
    } else {
        // In the menu the routine finishes at 60 s, without the extra second between destroy and
        // request, and clears its handle so that a later failure finds no routine running.
        EXPECT_NEAR(loggedAt("rtry cortn finish") - failedAt, 60 + c.pause, 0.05);
        EXPECT_EQ(calls(Network::AdMob, "load", platform::ads::AdFormat::Banner), admobLoads);
        EXPECT_FALSE(m.retryBannerRoutine);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BannerRetry,
                         ::testing::Values(RetryCase{"GameScene", 1, 0, true},
                                           RetryCase{"GameSceneWhilePaused", 1, 30, true},
                                           RetryCase{"MainMenu", 0, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The two seconds stepped after the request end long before AdMob's own retry at 60 s, so a second
// ironSource load in that time could only be a retry of its own.
TEST_F(Banner, IronSourceFailureIsLoggedAndNotRetried) {
    ads.admob.banner = {fails("No fill")};
    ads.mediation.banner = {fails("No ads to show")};
    start();
    stepSeconds(2);
    load(1);
    manager().Show_a_BannerAd();
    stepSeconds(2);
    EXPECT_TRUE(
        loggedInOrder({"BannerAd notLoaded_ironSource : No ads to show", "Adsources Not Filled Adrequest_bannerAd"}))
        << dumpLog();
    EXPECT_EQ(calls(Network::IronSource, "load", platform::ads::AdFormat::Banner), 1);
}

// ---- show, hide, force-hide ----

TEST_F(Banner, LoadedBannerIsVisibleInTheGameSceneAndPaid) {
    // The amount is logged exactly as the network reports it, with no conversion: 1200 in, "1200"
    // in the line.
    ads.admob.banner = {paying(1200)};
    start();
    stepSeconds(2);
    load(1);
    Admanager& m = manager();
    m.Show_a_BannerAd();
    stepSeconds(1);
    EXPECT_TRUE(m.banneradLoaded_admob);
    EXPECT_FALSE(m.banneradhided_admob);
    EXPECT_TRUE(net().bannerVisible(Network::AdMob));
    EXPECT_EQ(logged("BannerAd paid_Admob : 1200"), 1);
    ASSERT_TRUE(m.bannerView);
    EXPECT_EQ(m.bannerView->GetPosition(), admob::AdPosition::Bottom);
    EXPECT_EQ(m.bannerView->GetAdSize().AdType(), admob::AdSize::Type::AnchoredAdaptive);
    // The adaptive size is requested for the full screen width, so the expected value is read from
    // the engine and not written as a number.
    EXPECT_EQ(m.bannerView->GetAdSize().Width(), engine.screen().width);

    // Showing again while visible destroys the view and loads a new one; the flags wait for its answer.
    m.Show_a_BannerAd();
    EXPECT_EQ(calls(Network::AdMob, "destroy", platform::ads::AdFormat::Banner), 1);
    EXPECT_EQ(calls(Network::AdMob, "create", platform::ads::AdFormat::Banner), 2);
    EXPECT_TRUE(m.banneradLoaded_admob);

    // No step runs between these calls, so hide, show and destroy act on the second view while its
    // answer is still pending.
    m.HideBannerAdByCheck();
    EXPECT_EQ(logged("BannerAd Hided_Admob"), 1);
    m.ShowBannerByCheck();
    EXPECT_EQ(logged("BannerAd Showed_Admob"), 1);
    m.DestroyBannerAd();
    EXPECT_EQ(logged("BannerAd Destroyed_Admob"), 1);
    EXPECT_FALSE(m.bannerView);
    EXPECT_FALSE(net().bannerExists(Network::AdMob));
}

// Forced hiding is a flag read when a banner loads or is about to be shown. Setting it leaves a
// visible banner alone, so the test needs a reload before the banner disappears.
TEST_F(Banner, ForcedHidingActsOnlyWhenABannerLoadsOrIsShown) {
    start();
    stepSeconds(2);
    load(1);
    Admanager& m = manager();
    m.Show_a_BannerAd();
    stepSeconds(1);
    ASSERT_TRUE(net().bannerVisible(Network::AdMob));

    m.SetForceHideBanner();
    EXPECT_TRUE(net().bannerVisible(Network::AdMob));  // nothing hidden at that moment
    m.Show_a_BannerAd();                               // reload: the new banner hides itself on load
    stepSeconds(1);
    EXPECT_TRUE(m.banneradhided_admob);
    EXPECT_FALSE(net().bannerVisible(Network::AdMob));

    // Loaded and hidden while forced: showing does nothing and says nothing.
    const size_t lines = logSize();
    const size_t asked = net().calls().size();
    m.Show_a_BannerAd();
    m.ShowBannerByCheck();
    EXPECT_EQ(logSize(), lines);
    EXPECT_EQ(net().calls().size(), asked);

    // After the flag is lifted the banner is shown by an explicit call, and it is the loaded,
    // hidden banner that returns.
    m.RemoveForceHideBaner();
    m.ShowBannerByCheck();
    EXPECT_TRUE(net().bannerVisible(Network::AdMob));
}

// Scene 1 is not loaded here, so the banner arrives in the menu, where the manager hides it as
// soon as it has loaded.
TEST_F(Banner, BannerLoadedOutsideTheGameSceneIsHidden) {
    start();
    stepSeconds(2);
    manager().Show_a_BannerAd();
    stepSeconds(1);
    EXPECT_TRUE(loggedInOrder({"BannerAd Loaded_Admob", "BannerAd Hided_Admob"}));
    EXPECT_FALSE(net().bannerVisible(Network::AdMob));
}

// No banner has been requested, so there is no view: each of the three calls must return without a
// log line.
TEST_F(Banner, NothingToDestroy) {
    start();
    stepSeconds(2);
    const size_t lines = logSize();
    manager().DestroyBannerAd();
    manager().HideBannerAdByCheck();
    manager().ShowBannerByCheck();
    EXPECT_EQ(logSize(), lines);
}

// ---- medium rectangle ----

TEST_F(Banner, MediumRectangleRequestedTwiceWhileLoadingIsLoadedOnce) {
    start();
    Admanager& m = manager();
    // Stops in the frame initialisation completes, while the menu's own request is still
    // unanswered. Stepping further would let it load and the overlap would not be tested.
    ASSERT_TRUE(stepUntil([&] { return m.admobinitilization_comp; }, 2));
    EXPECT_EQ(calls(Network::AdMob, "load", platform::ads::AdFormat::Mrec),
              1);  // the completion asks for it in the menu
    m.LoadMREC();
    EXPECT_EQ(calls(Network::AdMob, "load", platform::ads::AdFormat::Mrec), 1);
    // The second call takes the show path although the rectangle is still loading, so this line is
    // logged before the network has answered.
    EXPECT_EQ(logged("MREC Showed_Admob"), 1);
    stepSeconds(1);
    // The menu has not allowed it: hidden when it loads; a later request shows it.
    EXPECT_TRUE(loggedInOrder({"MREC Loaded_Admob", "MREC Hide_Admob"}));
    EXPECT_FALSE(net().mrecVisible());
    ASSERT_TRUE(m.MREC);
    EXPECT_EQ(m.MREC->GetPosition(), admob::AdPosition::TopLeft);
    EXPECT_TRUE(m.MREC->GetAdSize().IsMediumRectangle());
    // With the rectangle loaded but hidden, the same method makes it visible.
    m.LoadMREC();
    EXPECT_TRUE(net().mrecVisible());
    m.HideMREC();
    EXPECT_FALSE(net().mrecVisible());
    m.DestroyMREC();
    EXPECT_EQ(logged("MREC Destroyed_Admob"), 1);
    EXPECT_FALSE(net().mrecExists());
}

TEST_F(Banner, MediumRectangleAllowedByTheMenuStaysVisible) {
    // The hook runs while the menu scene is being built, so the flag is in place before the
    // rectangle is requested and loaded.
    sceneFields = [](Admanager& m) { m.allowMREC = true; };
    ads.admob.mrec = {paying(700)};
    start();
    stepSeconds(2);
    EXPECT_TRUE(net().mrecVisible());
    EXPECT_EQ(logged("MREC Hide_Admob"), 0);
    EXPECT_EQ(logged("MREC paid_Admob : 700"), 1);
}

TEST_F(Banner, MediumRectangleFailureDestroysItAndTheNextRequestLoadsAfresh) {
    // The first outcome answers the request made when initialisation completes, the second the
    // explicit one below.
    ads.admob.mrec = {fails("No fill"), loads()};
    start();
    stepSeconds(2);
    Admanager& m = manager();
    EXPECT_TRUE(loggedInOrder({"MREC notLoaded_Admob : No fill", "MREC Destroyed_Admob"}));
    EXPECT_FALSE(m.MREC);
    m.LoadMREC();
    // Two in total: the failed request from start-up and this one. Because the failure dropped the
    // handle, LoadMREC asks again instead of trying to show the old rectangle.
    EXPECT_EQ(calls(Network::AdMob, "load", platform::ads::AdFormat::Mrec), 2);
}

// With "removeads" stored before start(), the show and load requests must not reach AdMob, while
// hide, show and destroy have to cope with there being no ad at all.
TEST_F(Banner, AdsRemovedStopsRequestsButNotTheOtherOperations) {
    store().setInt("removeads", 1);
    start();
    Admanager& m = manager();
    m.Show_a_BannerAd();
    m.LoadMREC();
    m.ShowMREC();
    m.HideMREC();
    m.DestroyMREC();
    m.DestroyBannerAd();
    // The counts name no format, so they stand for banner and medium rectangle alike.
    EXPECT_EQ(calls(Network::AdMob, "create"), 0);
    EXPECT_EQ(calls(Network::AdMob, "load"), 0);
}

}  // namespace
}  // namespace adtest
