// Rewarded videos: the buttons and their texts, the reward delivery to the game's machines, the
// no-network path and the request that has to initialise the networks first.
#include "ads_fixture.h"

namespace adtest {

using namespace platform;

namespace {

// One step at 60 frames a second. Timing checks allow two or three of these, about 0.03 to 0.05 s,
// for events seen at the next step.
constexpr double kFrame = 1.0 / 60.0;

class Rewarded : public AdsFixture {
protected:
    // Networks up, the game scene loaded.
    void startInGame() {
        start();
        stepSeconds(2);
        load(1);
    }
    // Both buttons must agree in text and state: false stands for a request in progress, true for
    // idle. The two leading spaces of the hint texts are part of the comparison.
    void expectButtons(bool ready) {
        EXPECT_EQ(label("continueRewardedButton"), ready ? "Continue" : "Loading...");
        EXPECT_EQ(label("getHintRewardedButton"), ready ? "  Get Hint" : "  Loading...");
        EXPECT_EQ(interactable("continueRewardedButton"), ready);
        EXPECT_EQ(interactable("getHintRewardedButton"), ready);
    }
    // Each machine must have got its own event exactly `n` times, so a missing and a doubled
    // delivery both fail.
    void expectDeliveries(int n) {
        EXPECT_EQ(received("Continuesystem", "rewardedvideocomplete"), n);
        EXPECT_EQ(received("HintSystem", "adcomplete"), n);
    }
};

// `close` is how many seconds the ad stays open; the last number in `reward` is when the reward
// falls due. A reward due after the close is not granted, and nullopt means the ad has none.
ads::AdOutcome rewardedAd(double close, std::optional<ads::RewardOutcome> reward) {
    ads::AdOutcome o = loads();
    o.close = close;
    o.reward = std::move(reward);
    return o;
}

// ---- the ad plays ----

struct PlayCase {
    const char* name;
    ads::AdOutcome ad;
    const char* rewardLine;  // nullptr: the player closed the ad before the reward
};

class RewardedPlay : public Rewarded, public ::testing::WithParamInterface<PlayCase> {};

TEST_P(RewardedPlay, RewardIsDeliveredWhenTheAdCloses) {
    const PlayCase& c = GetParam();
    ads.admob.rewarded = {c.ad};
    startInGame();
    Admanager& m = manager();
    m.Show_a_RewardedAd();
    // The buttons are blocked within the call itself, whereas the ad opens only at the next step.
    expectButtons(false);
    EXPECT_EQ(logged("RewardedAd Showing_Admob"), 1);
    engine.step();
    EXPECT_EQ(net().onScreen(), platform::ads::AdFormat::Rewarded);
    EXPECT_TRUE(m.isRewardedShowing);
    expectDeliveries(0);

    ASSERT_TRUE(stepUntil([&] { return logged("RewardedAd Closed_Admob") == 1; }, 10)) << dumpLog();
    expectButtons(true);
    // Delivery hangs on the close, not on the reward: the cases without a reward line expect the
    // same single delivery.
    expectDeliveries(1);
    EXPECT_FALSE(m.isRewardedShowing);
    EXPECT_EQ(received("HintSystem", "nonetwork"), 0);
    // One load from start-up and one to replace the ad just used.
    EXPECT_EQ(calls(Network::AdMob, "load", platform::ads::AdFormat::Rewarded), 2);
    if (c.rewardLine)
        EXPECT_TRUE(loggedInOrder({c.rewardLine, "RewardedAd Closed_Admob"})) << dumpLog();
    else
        EXPECT_EQ(logged("Rewarded ad rewarded the user. Type: coins, amount: 1."), 0);
}

// In the first case the reward at 2 s precedes the close at 3 s; in the third the close at 1 s
// comes before the reward at 5 s. Amounts are logged without padding, as 1 and 2.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, RewardedPlay,
    ::testing::Values(PlayCase{"WatchedToTheReward", rewardedAd(3.0, ads::RewardOutcome{"coins", 1, 2.0}),
                               "Rewarded ad rewarded the user. Type: coins, amount: 1."},
                      PlayCase{"FractionalAmount", rewardedAd(3.0, ads::RewardOutcome{"hint", 2.5, 1.0}),
                               "Rewarded ad rewarded the user. Type: hint, amount: 2.5."},
                      PlayCase{"ClosedBeforeTheReward", rewardedAd(1.0, ads::RewardOutcome{"coins", 1, 5.0}), nullptr},
                      PlayCase{"NoRewardAtAll", rewardedAd(1.0, std::nullopt), nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- no ad to play ----

TEST_F(Rewarded, NoAdLoadedDeliversAtOnce) {
    ads.admob.rewarded = {fails("No fill")};
    startInGame();
    EXPECT_EQ(line("Rewarded ad failed to load_admob an ad with error : No fill")->level, LogLevel::Error);
    manager().Show_a_RewardedAd();
    // The buttons flash to loading and back inside the call; both events are sent in it.
    expectButtons(true);
    expectDeliveries(1);
    EXPECT_EQ(logged("RewardedAd is notReady_Admob"), 1);
    // The start-up load failed; the show that found no ad asks for another.
    EXPECT_EQ(calls(Network::AdMob, "load", platform::ads::AdFormat::Rewarded), 2);
    EXPECT_EQ(net().onScreen(), std::nullopt);
}

TEST_F(Rewarded, FailureToOpenDeliversAndReloads) {
    // This ad loads normally and fails only when it is opened, so the request passes the readiness
    // check and the failure arrives a step later.
    ads::AdOutcome broken = loads();
    broken.failToOpen = "Ad expired";
    ads.admob.rewarded = {broken, loads()};
    startInGame();
    manager().Show_a_RewardedAd();
    expectButtons(false);
    engine.step();
    EXPECT_EQ(logged("RewardedAd notShowed_Admob : Ad expired"), 1);
    expectButtons(true);
    expectDeliveries(1);
    EXPECT_EQ(calls(Network::AdMob, "load", platform::ads::AdFormat::Rewarded), 2);
}

TEST_F(Rewarded, AdsRemovedDoesNothing) {
    // Stored before start(), so the manager already sees it at start-up and must not initialise a
    // network at all.
    store().setInt("removeads", 1);
    start();
    load(1);
    manager().Show_a_RewardedAd();
    // Longer than the 15 s that a request made before initialisation can take, so a late delivery
    // would be seen.
    stepSeconds(20);
    expectButtons(true);
    expectDeliveries(0);
    EXPECT_EQ(received("HintSystem", "nonetwork"), 0);
    EXPECT_EQ(calls(Network::AdMob, "initialize"), 0);
    EXPECT_FALSE(activeSelf("loadingforinitialize_gamescene"));
}

TEST_F(Rewarded, NoNetworkShowsTheMessageAndTellsTheHintMachineOnly) {
    startInGame();
    // Cut only after start-up, so the networks are initialised and the missing connection alone
    // decides the outcome.
    device().setReachability(Reachability::NotReachable);
    ASSERT_FALSE(activeSelf("Nonetworktext"));
    manager().Show_a_RewardedAd();
    EXPECT_TRUE(activeSelf("Nonetworktext"));
    EXPECT_EQ(received("HintSystem", "nonetwork"), 1);
    EXPECT_EQ(received("Continuesystem", "rewardedvideocomplete"), 0);
    EXPECT_EQ(received("HintSystem", "adcomplete"), 0);
    // No delivery is made, but the buttons must be usable again so that the player can retry.
    expectButtons(true);
    EXPECT_EQ(calls(Network::AdMob, "show"), 0);
}

TEST_F(Rewarded, AdClosedAfterTheGameSceneWasUnloadedFindsNothingToTell) {
    ads.admob.rewarded = {rewardedAd(3.0, std::nullopt), loads()};
    startInGame();
    manager().Show_a_RewardedAd();
    engine.step();
    ASSERT_EQ(net().onScreen(), platform::ads::AdFormat::Rewarded);
    // The ad outlives the scene: its close handler runs when the machines it reports to are gone.
    // It must still clear the showing flag and load the next ad.
    load(0);
    ASSERT_FALSE(findAny("GameManager"));
    ASSERT_TRUE(stepUntil([&] { return logged("RewardedAd Closed_Admob") == 1; }, 5));
    EXPECT_FALSE(manager().isRewardedShowing);
    EXPECT_EQ(calls(Network::AdMob, "load", platform::ads::AdFormat::Rewarded), 2);
}

// ---- requests that initialise first ----

class RewardedBeforeInitialisation : public Rewarded {
protected:
    // Starting without a connection leaves the networks uninitialised. Once it is back, the first
    // request has to start them itself.
    void startOffline() {
        start(Reachability::NotReachable);
        load(1);
        device().setReachability(Reachability::ReachableViaLocalAreaNetwork);
    }
};

TEST_F(RewardedBeforeInitialisation, NetworksThatNeverAnswerEndInADeliveryWithoutAnAd) {
    // nullopt means that the network never answers, so only the manager's own time limits can end
    // the wait.
    ads.admob.init = std::nullopt;
    ads.mediation.init = std::nullopt;
    startOffline();
    Admanager& m = manager();
    const double t0 = now();
    m.Show_a_RewardedAd();
    EXPECT_TRUE(activeSelf("loadingforinitialize_gamescene"));
    expectButtons(false);
    EXPECT_EQ(calls(Network::AdMob, "initialize"), 1);
    EXPECT_EQ(calls(Network::IronSource, "initialize"), 1);

    // The banner's creation marks the end of the initialisation wait, which gives up after 10 s
    // and counts as complete.
    auto banner = stepUntil([&] { return calls(Network::AdMob, "create", platform::ads::AdFormat::Banner) == 1; }, 20);
    ASSERT_TRUE(banner);
    EXPECT_NEAR(*banner - t0, 10, 2 * kFrame);
    EXPECT_TRUE(m.Adsinitialization_comp);
    EXPECT_TRUE(activeSelf("loadingforinitialize_gamescene"));
    expectDeliveries(0);

    // A further 5 s are left for an ad to load, 15 s in all. Then the loading screen goes and the
    // request ends like one without an ad.
    auto off = stepUntil([&] { return !activeSelf("loadingforinitialize_gamescene"); }, 20);
    ASSERT_TRUE(off);
    EXPECT_NEAR(*off - t0, 15, 2 * kFrame);
    EXPECT_EQ(logged("RewardedAd is notReady_Admob"), 1);
    expectDeliveries(1);
    expectButtons(true);
}

TEST_F(RewardedBeforeInitialisation, SecondRequestStartsAFreshWindow) {
    ads.admob.init = std::nullopt;
    ads.mediation.init = std::nullopt;
    startOffline();
    Admanager& m = manager();
    m.Show_a_RewardedAd();
    // Four seconds into the first window. Had it kept running, the banner would come 6 s after the
    // second request instead of 10.
    stepSeconds(4);
    const double t1 = now();
    m.Show_a_RewardedAd();
    auto banner = stepUntil([&] { return calls(Network::AdMob, "create", platform::ads::AdFormat::Banner) == 1; }, 20);
    ASSERT_TRUE(banner);
    EXPECT_NEAR(*banner - t1, 10, 2 * kFrame);
    // Brings the clock to 16 s after the second request, past its 15 s end. Two requests must
    // still yield one delivery, so the first may not finish on its own.
    stepSeconds(6);
    expectDeliveries(1);
}

TEST_F(RewardedBeforeInitialisation, AdReadyInTheWindowIsShown) {
    startOffline();
    Admanager& m = manager();
    const double t0 = now();
    m.Show_a_RewardedAd();
    // Both networks answer after 0.5 s; the rewarded ad loads 0.5 s later and is shown at once.
    auto shown = stepUntil([&] { return net().onScreen() == platform::ads::AdFormat::Rewarded; }, 10);
    ASSERT_TRUE(shown) << dumpLog();
    EXPECT_NEAR(*shown - t0, 1.0, 3 * kFrame);
    EXPECT_FALSE(activeSelf("loadingforinitialize_gamescene"));
    // The banner is created here as well, once the networks have answered, so a rewarded request
    // does the full start-up work.
    EXPECT_EQ(calls(Network::AdMob, "create", platform::ads::AdFormat::Banner), 1);
    ASSERT_TRUE(stepUntil([&] { return received("HintSystem", "adcomplete") == 1; }, 10));
    EXPECT_EQ(received("Continuesystem", "rewardedvideocomplete"), 1);
}

TEST_F(RewardedBeforeInitialisation, RequestStopsTheBannerRetry) {
    // The failing banner is what sets the 60 s retry going.
    ads.admob.banner = {fails("No fill")};
    ads.mediation.init = std::nullopt;  // the start-up wait stays in its first window
    start();
    stepSeconds(1);
    load(1);
    Admanager& m = manager();
    m.Show_a_BannerAd();
    stepSeconds(1);
    ASSERT_EQ(logged("rtry cortn started"), 1);
    // The initialisation must still be open here, or the request would not take the path that
    // stops the retry.
    ASSERT_FALSE(m.Adsinitialization_comp);
    m.Show_a_RewardedAd();
    stepSeconds(65);  // the stopped retry was due 60 s after its start
    // Neither line may appear: both would come from a retry that was still running.
    EXPECT_EQ(logged("des called"), 0);
    EXPECT_EQ(logged("rtry cortn finish"), 0);
}

}  // namespace
}  // namespace adtest
