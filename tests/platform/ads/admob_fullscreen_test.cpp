/*
 * Exercises the simulated AdMob interstitial, rewarded and app-open ads from the request to the
 * closed event. A test scripts the outcomes with configure(), asks for an ad, steps the engine,
 * and compares the collected event texts with what the network reports as being on screen. Two
 * timings run through all of it: the screen changes inside the call, while answers and ad events
 * wait for a later frame. Times are turned into frames at 60 per second, so 0.5 s is 30 frames.
 */
#include <memory>
#include <optional>

#include "ads_fixture.h"
#include "platform/core/object.h"

namespace platform::ads::testing {
namespace {

using admob::AdRequest;
using admob::InterstitialAd;
using admob::LoadAdError;
using admob::RewardedAd;

constexpr const char* kUnit = "ca-app-pub-3940256099942544/1033173712";

// One load request's answer, as the game's callback saw it.
struct LoadResult {
    // Counted so that "no answer yet" differs from "answered without an ad", and a second answer
    // to the same request would show.
    int calls = 0;
    std::shared_ptr<InterstitialAd> ad;
    std::optional<LoadAdError> error;
};

class AdMobFullScreen : public AdsTest {
protected:
    // The result is shared with the callback, so it stays valid however late the answer comes.
    // `by` decides whether it comes at all: once that owner is destroyed, the answer is dropped.
    std::shared_ptr<LoadResult> loadInterstitial(const Tracked& by) {
        auto r = std::make_shared<LoadResult>();
        InterstitialAd::Load(kUnit, AdRequest{}, by,
                             [r](std::shared_ptr<InterstitialAd> ad, const std::optional<LoadAdError>& e) {
                                 ++r->calls;
                                 r->ad = std::move(ad);
                                 r->error = e;
                             });
        return r;
    }
    // Expects a script that loads within 0.5 s, the default delay. The check is an EXPECT because
    // ASSERT cannot be used in a function that returns a value, so after a failed load the caller
    // gets null.
    std::shared_ptr<InterstitialAd> loadedInterstitial() {
        auto r = loadInterstitial(owner);
        seconds(0.5);
        EXPECT_TRUE(r->ad);
        return r->ad;
    }
    std::shared_ptr<RewardedAd> loadedRewarded() {
        // The callback writes to this local by reference, so the answer has to arrive within the
        // half second stepped here. Scripts used with this helper must not load later than that.
        std::shared_ptr<RewardedAd> out;
        RewardedAd::Load("rewarded-unit", AdRequest{}, owner,
                         [&out](std::shared_ptr<RewardedAd> ad, const std::optional<LoadAdError>&) { out = ad; });
        seconds(0.5);
        EXPECT_TRUE(out);
        return out;
    }
};

TEST_F(AdMobFullScreen, InitializeAnswersAfterItsLatencyInALaterFrame) {
    configure(R"({"admob": {"init": 1.0}})");
    int completed = 0;
    admob::MobileAds::Initialize(owner, [&](const admob::InitializationStatus&) { ++completed; });
    EXPECT_EQ(completed, 0) << "never inside the call";
    // 1.0 s is 60 frames: after 59 there is still no answer, and the next frame brings it.
    frames(59);
    EXPECT_EQ(completed, 0);
    EXPECT_FALSE(net.admobInitialized());
    frames(1);
    EXPECT_EQ(completed, 1);
    EXPECT_TRUE(net.admobInitialized());
    // Time running on must not bring the answer a second time.
    seconds(5);
    EXPECT_EQ(completed, 1);
}

TEST_F(AdMobFullScreen, InitializeThatNeverAnswers) {
    configure(R"({"admob": {"init": null}})");
    int completed = 0;
    admob::MobileAds::Initialize(owner, [&](const admob::InitializationStatus&) { ++completed; });
    seconds(30);
    EXPECT_EQ(completed, 0);
    EXPECT_FALSE(net.admobInitialized());
}

TEST_F(AdMobFullScreen, AnswerDueAtOnceArrivesInTheNextFrameBeforeTheFrameHooks) {
    configure(R"({"admob": {"interstitial": {"load": 0}}})");
    auto r = loadInterstitial(owner);
    EXPECT_EQ(r->calls, 0);
    // The request is already queued with a delay of 0, yet its callback waits for the next frame.
    EXPECT_EQ(net.pendingCallbacks(), 1);
    frames(1);
    EXPECT_EQ(r->calls, 1);
    ASSERT_TRUE(r->ad);
    EXPECT_FALSE(r->error);
    EXPECT_TRUE(r->ad->CanShowAd());
    EXPECT_EQ(r->ad->GetAdUnitID(), kUnit);
}

// Each case has its own engine, network and owner, so neither the clock nor the position in an
// outcome list carries over from the case before.
TEST_F(AdMobFullScreen, LoadOutcomes) {
    struct Case {
        const char* config;
        // The scripted seconds times 60: 0.2 s gives 12 and 2 s gives 120. A failure without
        // "after" uses the default 0.5 s, hence 30.
        int framesUntilAnswer;  // -1: never answers
        bool loads;
        const char* message;
    };
    const Case cases[] = {
        {R"({"load": 0.5})", 30, true, ""},
        {R"({})", 30, true, ""},  // the default outcome
        {R"({"load": 2})", 120, true, ""},
        {R"({"fail": "No fill", "after": 0.2})", 12, false, "No fill"},
        {R"({"fail": "Network error"})", 30, false, "Network error"},
        {R"({"never": true})", -1, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        Engine e;
        AdNetworks& n = e.system<AdNetworks>();
        // The case holds only the outcome object; the text around it opens the "admob" and
        // "interstitial" levels and the two braces close them.
        n.configure(
            parseAdsConfig(nlohmann::json::parse(std::string(R"({"admob": {"interstitial": )") + c.config + "}}")));
        Owner o;
        auto r = std::make_shared<LoadResult>();
        InterstitialAd::Load(kUnit, AdRequest{}, o,
                             [r](std::shared_ptr<InterstitialAd> ad, const std::optional<LoadAdError>& err) {
                                 ++r->calls;
                                 r->ad = ad;
                                 r->error = err;
                             });
        if (c.framesUntilAnswer < 0) {
            // Ten seconds of frames stand for "never", far beyond the longest delay in the table.
            e.stepFrames(600);
            EXPECT_EQ(r->calls, 0);
            continue;
        }
        // Stops one frame short of the due time, which pins the answer to an exact frame and not
        // just to "by then".
        e.stepFrames(c.framesUntilAnswer - 1);
        EXPECT_EQ(r->calls, 0);
        e.stepFrames(1);
        ASSERT_EQ(r->calls, 1);
        // An answer carries either an ad or an error, not both and not neither.
        EXPECT_EQ(static_cast<bool>(r->ad), c.loads);
        EXPECT_EQ(r->error.has_value(), !c.loads);
        if (r->error) {
            EXPECT_EQ(r->error->GetMessage(), c.message);
            EXPECT_EQ(r->error->ToString(), c.message) << "the full text form is the message";
        }
    }
}

// Five requests walk the three outcomes: "first", no answer, "third", and then "third" twice more
// because the last entry repeats. That makes four answers for five recorded loads.
TEST_F(AdMobFullScreen, OutcomeListIsTakenOnePerRequestAndTheLastRepeats) {
    configure(R"({"admob": {"interstitial": [{"fail": "first"}, {"never": true}, {"fail": "third"}],
                            "rewarded": {"fail": "other format"}}})");
    Strings answers;
    // Each round also requests a rewarded ad, whose requests must not use up entries of the
    // interstitial list. The full second lets a default delay of 0.5 s run out before the next
    // request.
    auto load = [&] {
        InterstitialAd::Load(kUnit, AdRequest{}, owner,
                             [&](std::shared_ptr<InterstitialAd>, const std::optional<LoadAdError>& e) {
                                 answers.push_back(e ? e->GetMessage() : "loaded");
                             });
        RewardedAd::Load("r", AdRequest{}, owner,
                         [](std::shared_ptr<RewardedAd>, const std::optional<LoadAdError>&) {});
        seconds(1);
    };
    for (int i = 0; i < 5; ++i) load();
    EXPECT_EQ(answers, (Strings{"first", "third", "third", "third"}));
    EXPECT_EQ(net.countCalls(Network::AdMob, "load", platform::ads::AdFormat::Interstitial), 5);

    // Position 0 applies again after the new script, so the two loads give "again" and then the
    // default outcome, a loaded ad.
    net.configure(parseAdsConfig(nlohmann::json::parse(R"({"admob": {"interstitial": [{"fail": "again"}, {}]}})")));
    load();
    load();
    EXPECT_EQ(answers.back(), "loaded");
    EXPECT_EQ(answers[answers.size() - 2], "again") << "configure starts the list over";
}

TEST_F(AdMobFullScreen, ShowOpensAtOnceAndThePlayerClosesAfterTheScriptedTime) {
    configure(R"({"admob": {"interstitial": {"show": {"close": 3.0}, "paid": 1200, "currency": "EUR"}}})");
    auto r = loadInterstitial(owner);
    seconds(0.5);
    ASSERT_TRUE(r->ad);
    auto seen = watch(*r->ad, owner);
    EXPECT_EQ(net.onScreen(), std::nullopt);

    // Show() takes the screen and uses up the ad inside the call; only the events are put off to
    // the next frame.
    r->ad->Show();
    EXPECT_EQ(net.onScreenName(), "interstitial");
    EXPECT_EQ(net.onScreenNetwork(), Network::AdMob);
    EXPECT_TRUE(seen->empty()) << "opened comes in the next frame";
    EXPECT_FALSE(r->ad->CanShowAd());
    frames(1);
    EXPECT_EQ(*seen, (Strings{"opened", "impression"}));
    // With the frame before, this is 175 frames or about 2.92 s, just short of the scripted 3.0 s.
    // The next 0.2 s brings it to 187 frames, past the 180 needed.
    seconds(2.9);
    EXPECT_EQ(net.onScreenName(), "interstitial");
    seconds(0.2);
    EXPECT_EQ(*seen, (Strings{"opened", "impression", "closed"}));
    EXPECT_EQ(net.onScreenName(), "none");
}

// The game can subscribe only once it has the ad, that is, inside the load callback. The paid
// event therefore has to fire after that callback returns, or this handler would miss it.
TEST_F(AdMobFullScreen, PaidComesRightAfterTheLoadCallback) {
    configure(R"({"admob": {"interstitial": {"paid": 1200, "currency": "EUR"}}})");
    Strings seen;
    InterstitialAd::Load(kUnit, AdRequest{}, owner,
                         [&](std::shared_ptr<InterstitialAd> ad, const std::optional<LoadAdError>&) {
                             seen.push_back("loaded");
                             ad->OnAdPaid.subscribe(owner, [&](const admob::AdValue& v) {
                                 seen.push_back("paid " + std::to_string(v.value) + " " + v.currencyCode);
                             });
                         });
    seconds(0.5);
    EXPECT_EQ(seen, (Strings{"loaded", "paid 1200 EUR"}));
}

TEST_F(AdMobFullScreen, AdThatStaysUpUntilThePlayerClosesIt) {
    configure(R"({"admob": {"interstitial": {"show": {"close": null}}}})");
    auto ad = loadedInterstitial();
    auto seen = watch(*ad, owner);
    // The return value tells whether there was an ad to close: false before the show, true while
    // it is up, and false again afterwards.
    EXPECT_FALSE(net.closeFullScreenAd()) << "nothing on screen yet";
    ad->Show();
    seconds(60);
    EXPECT_EQ(*seen, (Strings{"opened", "impression"}));
    EXPECT_EQ(net.onScreenName(), "interstitial");

    EXPECT_TRUE(net.closeFullScreenAd());
    EXPECT_EQ(net.onScreenName(), "none") << "off the screen at once";
    EXPECT_EQ(seen->size(), 2u) << "the closed event waits for the next frame";
    frames(1);
    EXPECT_EQ(*seen, (Strings{"opened", "impression", "closed"}));
    EXPECT_FALSE(net.closeFullScreenAd());
}

TEST_F(AdMobFullScreen, FailureToOpen) {
    configure(R"({"admob": {"interstitial": {"show": {"failToOpen": "Ad expired"}}}})");
    auto ad = loadedInterstitial();
    auto seen = watch(*ad, owner);
    ad->Show();
    // An ad that fails to open does not take the screen even for a moment, so there is no closed
    // event later either.
    EXPECT_EQ(net.onScreenName(), "none");
    EXPECT_TRUE(seen->empty());
    frames(1);
    EXPECT_EQ(*seen, (Strings{"failed: Ad expired"}));
    seconds(5);
    EXPECT_EQ(seen->size(), 1u);
}

TEST_F(AdMobFullScreen, AnAdIsShownOnlyOnce) {
    configure(R"({"admob": {"interstitial": {"show": {"close": 1}}}})");
    auto ad = loadedInterstitial();
    auto seen = watch(*ad, owner);
    ad->Show();
    seconds(2);
    // A second Show() is answered with a failure event, and the ad does not come back on screen.
    ad->Show();
    EXPECT_EQ(net.onScreenName(), "none");
    frames(1);
    EXPECT_EQ(*seen, (Strings{"opened", "impression", "closed", "failed: The ad has already been shown."}));
}

TEST_F(AdMobFullScreen, SecondFullScreenAdCannotOpenOverTheFirst) {
    configure(R"({"admob": {"interstitial": {"show": {"close": null}}}})");
    auto first = loadedInterstitial();
    auto second = loadedInterstitial();
    // Only the second ad is watched: its failure must arrive alone, and the screen must still
    // belong to the first, which stays up because its "close" is null.
    auto seen = watch(*second, owner);
    first->Show();
    second->Show();
    frames(1);
    EXPECT_EQ(*seen, (Strings{"failed: Another full screen ad is already showing."}));
    EXPECT_EQ(net.onScreenName(), "interstitial");
}

TEST_F(AdMobFullScreen, RewardEarnedWhileTheAdIsUp) {
    configure(
        R"({"admob": {"rewarded": {"reward": {"type": "coins", "amount": 10, "at": 2.0}, "show": {"close": 3}}}})");
    auto ad = loadedRewarded();
    auto seen = watch(*ad, owner);
    Strings rewards;
    ad->Show(owner, [&](const admob::Reward& r) { rewards.push_back(r.type + " " + std::to_string(r.amount)); });
    EXPECT_EQ(net.onScreenName(), "rewarded");
    // 1.9 s is 114 frames, before the reward at 120; the next 0.2 s passes it. One more second
    // goes beyond the closing time of 3 s, and the reward must still have come only once.
    seconds(1.9);
    EXPECT_TRUE(rewards.empty());
    seconds(0.2);
    // The amount is a floating-point number, and std::to_string prints six decimals for it.
    EXPECT_EQ(rewards, (Strings{"coins 10.000000"}));
    seconds(1);
    EXPECT_EQ(seen->back(), "closed");
    EXPECT_EQ(rewards.size(), 1u);
}

// Three ways to end without a reward: the player closes first, the scripted closing at 1.5 s comes
// before the reward at 2.0 s, or the script has no reward. The closed event must arrive in each of
// them.
TEST_F(AdMobFullScreen, NoRewardWhenClosedBeforeItIsEarned) {
    struct Case {
        const char* name;
        const char* config;
        bool playerClosesAtOneSecond;
    };
    const Case cases[] = {
        {"player closes early", R"({"show": {"close": null}})", true},
        {"ad closes before the reward time", R"({"show": {"close": 1.5}, "reward": {"at": 2.0}})", false},
        {"no reward scripted", R"({"reward": null, "show": {"close": 5}})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        AdNetworks& n = e.system<AdNetworks>();
        n.configure(parseAdsConfig(nlohmann::json::parse(std::string(R"({"admob": {"rewarded": )") + c.config + "}}")));
        Owner o;
        std::shared_ptr<RewardedAd> ad;
        RewardedAd::Load("r", AdRequest{}, o,
                         [&](std::shared_ptr<RewardedAd> a, const std::optional<LoadAdError>&) { ad = a; });
        e.stepFrames(30);
        ASSERT_TRUE(ad);
        auto seen = watch(*ad, o);
        int rewards = 0;
        ad->Show(o, [&](const admob::Reward&) { ++rewards; });
        if (c.playerClosesAtOneSecond) {
            // One second in, before the default reward time of 2 s. The 600 frames below run well
            // past that time, so a reward that was still pending would be seen.
            e.stepFrames(60);
            EXPECT_TRUE(n.closeFullScreenAd());
        }
        e.stepFrames(600);
        EXPECT_EQ(rewards, 0);
        EXPECT_EQ(seen->back(), "closed");
    }
}

TEST_F(AdMobFullScreen, DestroyedAdStaysSilent) {
    configure(R"({"admob": {"interstitial": {"show": {"close": 1}}}})");
    auto ad = loadedInterstitial();
    auto seen = watch(*ad, owner);
    ad->Show();
    // Destroyed in the same frame as the show, before "opened" could be delivered. The screen is
    // freed at once, and the events still waiting, the closing at 1 s included, must not arrive.
    ad->Destroy();
    EXPECT_EQ(net.onScreenName(), "none");
    seconds(3);
    EXPECT_TRUE(seen->empty());
    EXPECT_FALSE(ad->CanShowAd());
    ad->Show();
    seconds(1);
    EXPECT_TRUE(seen->empty());
    // The second Show() leaves no trace: no failure event, unlike for an ad already shown, and no
    // entry in the recorded calls.
    EXPECT_EQ(net.countCalls(Network::AdMob, "show"), 1) << "a destroyed ad is not asked to show";
}

TEST_F(AdMobFullScreen, CallbacksOfAGoneOwnerAreDropped) {
    configure(R"({"admob": {"interstitial": {"show": {"close": 1}}}})");
    auto gone = std::make_unique<Owner>();
    auto r = loadInterstitial(*gone);
    // The owner goes between the request and its answer, so the callback must not run although the
    // test still holds the result object.
    gone.reset();
    seconds(1);
    EXPECT_EQ(r->calls, 0);

    // Handlers of an owner that goes away while the ad is up are not called either, others are.
    auto ad = loadedInterstitial();
    // Two owners listen to the same ad. One is destroyed after the opening and before the closing
    // at 1 s, so the closed event must skip its handler and still reach the other.
    auto scene = std::make_unique<Owner>();
    int goneCalls = 0;
    ad->OnAdFullScreenContentClosed.subscribe(*scene, [&] { ++goneCalls; });
    auto seen = watch(*ad, owner);
    ad->Show();
    frames(1);
    scene.reset();
    seconds(2);
    EXPECT_EQ(goneCalls, 0);
    EXPECT_EQ(seen->back(), "closed");
}

// An empty component, needed only as an owner of callbacks whose lifetime follows its scene
// object.
struct Listener : Component {
    PLATFORM_COMPONENT(Listener)
};

TEST_F(AdMobFullScreen, ComponentDestroyedWithItsObjectDropsItsCallbacks) {
    auto& obj = engine.createObject("Duplicate");
    auto& listener = obj.addComponent<Listener>();
    frames(1);
    bool called = false;
    admob::MobileAds::Initialize(listener, [&](const admob::InitializationStatus&) { called = true; });
    obj.destroy();  // gone at the end of the next frame, before the answer at 0.5 s
    seconds(1);
    EXPECT_FALSE(called);
    // Only the callback is lost with its owner; the network itself still finishes its
    // initialization.
    EXPECT_TRUE(net.admobInitialized());
}

TEST_F(AdMobFullScreen, AppOpenAdRecordsPaidAfterLoadAndImpressionAfterOpening) {
    configure(R"({"admob": {"appOpen": {"paid": 55, "currency": "USD", "show": {"close": 2}}}})");
    Strings seen;
    std::shared_ptr<admob::AppOpenAd> ad;
    admob::AppOpenAd::Load("app-open-unit", AdRequest{}, owner,
                           [&](std::shared_ptr<admob::AppOpenAd> a, const std::optional<LoadAdError>&) {
                               // The ad is kept beyond the callback, since Show() is called on it
                               // later.
                               ad = a;
                               a->OnAdPaid.subscribe(owner, [&](const admob::AdValue& v) {
                                   seen.push_back("paid " + std::to_string(v.value));
                               });
                               a->OnAdImpressionRecorded.subscribe(owner, [&] { seen.push_back("impression"); });
                               a->OnAdFullScreenContentOpened.subscribe(owner, [&] { seen.push_back("opened"); });
                               a->OnAdFullScreenContentClosed.subscribe(owner, [&] { seen.push_back("closed"); });
                           });
    seconds(0.5);
    EXPECT_EQ(seen, (Strings{"paid 55"}));
    ad->Show();
    EXPECT_EQ(net.onScreenName(), "appOpen");
    // Covers both the frame in which the ad opens and the scripted closing after 2 s. "paid"
    // belongs to the load and is not repeated by the show.
    seconds(2.1);
    EXPECT_EQ(seen, (Strings{"paid 55", "opened", "impression", "closed"}));
}

TEST_F(AdMobFullScreen, RealTimeRunsWhileTheGameIsPaused) {
    // With the time scale at 0 game time stands still, so an answer after 60 frames shows that ad
    // delays are counted in real time.
    engine.time().timeScale = 0;
    configure(R"({"admob": {"interstitial": {"load": 1}}})");
    auto r = loadInterstitial(owner);
    seconds(1);
    EXPECT_TRUE(r->ad);
}

// A state is reported only if it differs from the current one, and only in the next frame. The
// first call repeats the initial Foreground and must leave nothing behind, so the list starts with
// "Background".
TEST_F(AdMobFullScreen, AppStateNotifierReportsChangesOnly) {
    Strings states;
    auto id = admob::AppStateEventNotifier::AppStateChanged().subscribe(
        owner, [&](admob::AppState s) { states.emplace_back(admob::ToString(s)); });
    net.setAppState(AppState::Foreground);  // already there
    net.setAppState(AppState::Background);
    EXPECT_TRUE(states.empty());
    frames(1);
    net.setAppState(AppState::Foreground);
    frames(1);
    EXPECT_EQ(states, (Strings{"Background", "Foreground"}));

    // After unsubscribing, a real change of state must no longer reach the handler, and the list
    // stays at two entries.
    admob::AppStateEventNotifier::AppStateChanged().unsubscribe(id);
    net.setAppState(AppState::Background);
    frames(1);
    EXPECT_EQ(states.size(), 2u);
}

TEST_F(AdMobFullScreen, RecordsWhatWasAskedInOrder) {
    configure(R"({"admob": {"interstitial": {"show": {"close": 1}}}})");
    // A null callback is accepted: the request is recorded like any other and there is simply
    // nobody to tell.
    admob::MobileAds::Initialize(owner, nullptr);
    auto ad = loadedInterstitial();
    ad->Show();
    seconds(2);
    ad->Destroy();
    // Destroying an ad that has already closed is still recorded. Each line holds the network, the
    // action and, for ads, the format and the unit id.
    EXPECT_EQ(net.callLines(), (Strings{"admob initialize", std::string("admob load interstitial ") + kUnit,
                                        std::string("admob show interstitial ") + kUnit,
                                        std::string("admob destroy interstitial ") + kUnit}));
    EXPECT_EQ(net.calls()[1].frame, 0) << "asked between frames, before the first";
}

}  // namespace
}  // namespace platform::ads::testing
