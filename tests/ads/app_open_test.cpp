// App-open ads: the 4-hour expiry on the local clock, the foreground returns and the start-up hand-off.
#include "ads_fixture.h"

namespace adtest {

using namespace platform;

namespace {

// Drives the manager's app-open ad through scripted network answers and checks the log, the ad on
// screen and the calls made to the network. Tests fill ads.admob.appOpen before start(), since the
// first request goes out during start-up. An ad ready early enough is shown over the loading
// screen, and its end takes that screen down; one that comes late waits for a return to the
// foreground. startWithLateAd and returnToForeground set up that second path, which the expiry
// cases follow with ads of different ages.
class AppOpen : public AdsFixture {
protected:
    // Networks up; an app-open ad loaded after the start-up window closed, so none was shown at launch.
    void startWithLateAd() {
        // The outcomes are used in order of request: the late ad first, then an ordinary one for
        // whatever reload the test provokes.
        ads.admob.appOpen = {loads(6.0), loads()};
        start();
        stepSeconds(8);
        // These assertions leave this helper but not the calling test, so after a failure here the
        // later failures in the test are only consequences.
        ASSERT_EQ(logged("App open ad loaded"), 1);
        ASSERT_FALSE(activeSelf("loadingforinitialize"));
    }
    // Each state change gets an engine step of its own, so the manager handles the background and
    // the return in separate frames.
    void returnToForeground() {
        net().setAppState(ads::AppState::Background);
        engine.step();
        net().setAppState(ads::AppState::Foreground);
        engine.step();
    }
};

struct ExpiryCase {
    const char* name;
    int64_t age;  // seconds of the local clock since the ad loaded
    bool shown;
};

// AppOpen takes no parameter, so the parameter interface is mixed in here and the plain TEST_F
// cases can go on using AppOpen.
class AppOpenExpiry : public AppOpen, public ::testing::WithParamInterface<ExpiryCase> {};

TEST_P(AppOpenExpiry, ForegroundShowsAnAdYoungerThanFourHours) {
    const ExpiryCase& c = GetParam();
    startWithLateAd();
    // Moves the local clock without stepping the engine, so the ad ages by hours while no frames
    // run and no start-up step can interfere.
    device().clock().advance(static_cast<double>(c.age));
    // Start-up has already requested an ad, so the checks below compare with this count and not
    // with a fixed number.
    const int loadsBefore = calls(Network::AdMob, "load", platform::ads::AdFormat::AppOpen);
    returnToForeground();
    EXPECT_EQ(logged("App State changed to : Background"), 1);
    EXPECT_EQ(logged("App State changed to : Foreground"), 1);
    if (c.shown) {
        EXPECT_EQ(logged("Showing app open ad."), 1);
        // The log line comes with the request to show; the ad is looked for on screen one step
        // later.
        engine.step();
        EXPECT_EQ(net().onScreen(), platform::ads::AdFormat::AppOpen);
        // Showing alone requests nothing; the next load follows when the ad closes, as the close
        // tests check.
        EXPECT_EQ(calls(Network::AdMob, "load", platform::ads::AdFormat::AppOpen), loadsBefore);
    } else {
        EXPECT_EQ(logged("App open ad is not ready yet."), 1);
        EXPECT_EQ(calls(Network::AdMob, "destroy", platform::ads::AdFormat::AppOpen),
                  1);  // the stale ad goes before the reload
        EXPECT_EQ(calls(Network::AdMob, "load", platform::ads::AdFormat::AppOpen), loadsBefore + 1);
        // The return that finds a stale ad starts a reload but does not show anything in its
        // place.
        engine.step();
        EXPECT_EQ(net().onScreen(), std::nullopt);
    }
}

// The limit is exclusive: 3 h 59 min is 14340 s and is shown, while exactly 4 h, 14400 s, already
// counts as expired.
INSTANTIATE_TEST_SUITE_P(Cases, AppOpenExpiry,
                         ::testing::Values(ExpiryCase{"ThreeHours59Minutes", 3 * 3600 + 59 * 60, true},
                                           ExpiryCase{"FourHours", 4 * 3600, false},
                                           ExpiryCase{"FiveHours", 5 * 3600, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppOpen, BackgroundOnlyLogs) {
    startWithLateAd();
    // Counts network calls of every kind, so a load, show or destroy caused by going to the
    // background would be noticed.
    const size_t asked = net().calls().size();
    net().setAppState(ads::AppState::Background);
    engine.step();
    EXPECT_EQ(logged("App State changed to : Background"), 1);
    EXPECT_EQ(net().calls().size(), asked);
}

// The counterpart of the start-up close below: an ad opened by a foreground return must not touch
// the loading screen or the music when it closes.
TEST_F(AppOpen, CloseAfterAForegroundReturnLeavesTheMenuAlone) {
    ads::AdOutcome paid = loads(6.0);
    paid.paid = 1200;
    ads.admob.appOpen = {paid, loads()};
    start();
    stepSeconds(8);
    EXPECT_EQ(logged("App open ad paid 1200 USD."), 1);
    // The loading screen is already down by now, so it is raised by hand; otherwise a close that
    // wrongly hid it would go unnoticed. The play count does the same job for the music.
    findAny("loadingforinitialize")->setActive(true);
    const int plays = music()->playCount();
    returnToForeground();
    engine.step();
    EXPECT_TRUE(manager().isShowingAppOpenAd);
    EXPECT_EQ(logged("App open ad full screen content opened."), 1);
    EXPECT_EQ(logged("App open ad recorded an impression."), 1);
    ASSERT_TRUE(net().closeFullScreenAd());
    engine.step();
    EXPECT_EQ(logged("App open ad full screen content closed."), 1);
    EXPECT_FALSE(manager().isShowingAppOpenAd);
    EXPECT_TRUE(activeSelf("loadingforinitialize"));
    EXPECT_EQ(music()->playCount(), plays);
    // One load from start-up and one from the close, so the next return has an ad to show.
    EXPECT_EQ(logged("Loading the app open ad."), 2);
}

TEST_F(AppOpen, StartUpAdClosedTakesTheLoadingScreenDownAndLoadsTheNext) {
    ads::AdOutcome held = loads();
    held.close = std::nullopt;  // up until the player closes it
    ads.admob.appOpen = {held, loads()};
    start();
    stepSeconds(5);
    Admanager& m = manager();
    EXPECT_EQ(net().onScreen(), platform::ads::AdFormat::AppOpen);
    EXPECT_TRUE(m.appopenShowed);
    EXPECT_TRUE(activeSelf("loadingforinitialize"));
    EXPECT_FALSE(music()->isPlaying());
    // Lets the start-up window run out with the ad still open, to show that the ad's close is what
    // ends the loading screen.
    stepSeconds(20);
    EXPECT_TRUE(activeSelf("loadingforinitialize")) << "the window's end does not take the screen down";
    net().closeFullScreenAd();
    engine.step();
    EXPECT_FALSE(activeSelf("loadingforinitialize"));
    EXPECT_TRUE(music()->isPlaying());
    EXPECT_FALSE(m.appopenShowed);
    EXPECT_EQ(logged("Loading the app open ad."), 2);
}

TEST_F(AppOpen, StartUpAdFailingToOpenTakesTheLoadingScreenDownAtOnce) {
    ads::AdOutcome broken = loads();
    broken.failToOpen = "Ad was already used";
    ads.admob.appOpen = {broken, loads()};
    start();
    Admanager& m = manager();
    // Stops in the very frame the flag is set, while the loading screen is still up. Stepping a
    // fixed time would run past the failure that the next step delivers.
    ASSERT_TRUE(stepUntil([&] { return m.appopenShowed; }, 5));
    EXPECT_TRUE(activeSelf("loadingforinitialize"));
    engine.step();
    const LogLine* failed = line("App open ad failed to open full screen content with error : Ad was already used");
    ASSERT_TRUE(failed) << dumpLog();
    EXPECT_EQ(failed->level, LogLevel::Error);
    EXPECT_FALSE(activeSelf("loadingforinitialize"));
    EXPECT_TRUE(music()->isPlaying());
    EXPECT_FALSE(m.appopenShowed);
    EXPECT_FALSE(m.isShowingAppOpenAd);
}

TEST_F(AppOpen, LoadFailureIsAnErrorAndTheNextForegroundLoadsAgain) {
    ads.admob.appOpen = {fails("No fill")};
    start();
    stepSeconds(2);
    const LogLine* failed = line("app open ad failed to load an ad with error : No fill");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->level, LogLevel::Error);
    EXPECT_FALSE(manager().appOpenAd);
    // Without an ad, the return takes the same path as with an expired one: it logs and loads
    // again. The total of two is the failed start-up load plus this one.
    returnToForeground();
    EXPECT_EQ(logged("App open ad is not ready yet."), 1);
    EXPECT_EQ(calls(Network::AdMob, "load", platform::ads::AdFormat::AppOpen), 2);
}

TEST_F(AppOpen, ForegroundBeforeAdMobInitialisedDoesNothing) {
    store().setInt("removeads", 1);
    start();
    // Taken straight after start(), with no time stepped, so the return arrives before any
    // initialisation could finish.
    const size_t asked = net().calls().size();
    returnToForeground();
    EXPECT_EQ(logged("App State changed to : Foreground"), 1);
    EXPECT_EQ(logged("App open ad is not ready yet."), 0);
    EXPECT_EQ(net().calls().size(), asked);
}

}  // namespace
}  // namespace adtest
