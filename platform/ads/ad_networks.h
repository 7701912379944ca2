#pragma once
// The simulated ad networks of the headless engine: one System (engine.system<ads::AdNetworks>()) holds the
// scripted configuration, every live ad object of both client libraries, the queue of their callbacks and
// the records that tests and the scenario runner read (what was asked, what is on screen).
//
// Callback contract (both client libraries): every result is delivered on the main thread in
// deliverCallbacks() (FramePhase::Input, before the per-frame hooks), never from inside the call that caused
// it, so an answer due at once arrives in the next frame at the earliest. A callback whose owner is gone,
// or that belongs to an ad that was destroyed, is dropped.
//
// Delivery modes: by default each network answers from a worker thread of its own, as the real client
// libraries do, through the hand-over of answer_queue.h; setThreaded(false) keeps the answers on the main
// thread. Both deliver the same answers in the same frames and order.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads/ad_config.h"
#include "platform/ads/ad_event.h"
#include "platform/ads/ad_format.h"
#include "platform/ads/answer_queue.h"
#include "platform/core/engine.h"

namespace platform::admob {
class BannerView;
class FullScreenAd;
class AdLoader;
}  // namespace platform::admob
namespace platform::ironsource {
struct Configuration;
struct InitError;
class BannerAd;
class InterstitialAd;
}  // namespace platform::ironsource

namespace platform::ads {

enum class Network { AdMob, IronSource };
// "admob", "ironsource".
std::string_view networkName(Network n);
// "admob"; "ironsource", "ironSource", "mediation", "levelplay"; absent for anything else.
std::optional<Network> parseNetwork(std::string_view text);

// The app's state as the AdMob app-state notifier reports it; named "Background" and "Foreground".
enum class AppState { Background, Foreground };
std::string_view appStateName(AppState s);

// One thing a client library was asked to do.
struct AdCall {
    Network network = Network::AdMob;
    std::string op;                  // "initialize", "create", "load", "show", "hide", "destroy"
    std::optional<AdFormat> format;  // none for initialize
    std::string unitId;              // the ad unit id; the app key for the mediation's initialize
    int64_t frame = 0;
    double realTime = 0;
    std::string
        outcome;  // a load: the scripted answer ("loads after 0.5 s", "fails after 0.2 s: No fill", "never answers")
};

// One moment in an ad's life as the networks saw it: what the client libraries answered and what came on
// and off the screen (calls() says what they were asked). Timelines are drawn from these.
struct AdMoment {
    enum class Kind { Requested, Loaded, Failed, OnScreen, OffScreen, Closed, Paid };
    Kind kind = Kind::Requested;
    Network network = Network::AdMob;
    AdFormat format = AdFormat::Banner;
    uint64_t ad = 0;   // the ad object's serial; 0 when there is none (a request, a failed full-screen load)
    int request = 0;   // the load request answered: its number among that network's loads of that format
    std::string text;  // Failed: the error's text; Paid: "1200 USD" (micros); OnScreen of a native ad: its panel
    int64_t frame = 0;
    double realTime = 0;
};
// "requested", "loaded", "failed", "onScreen", "offScreen", "closed", "paid".
std::string_view adMomentName(AdMoment::Kind k);

class AdNetworks;

// The delay of an answer a client library gives at once: it arrives in the next frame at the earliest.
inline constexpr double kAnswerAtOnce = 0;

// Only the client libraries make ad objects (through Create, Load or a loader), so that every ad is known to
// its networks; the constructors ask for this key.
class ClientKey {
    ClientKey() = default;
    friend class admob::BannerView;
    friend class admob::FullScreenAd;
    friend class admob::AdLoader;
    friend class ironsource::BannerAd;
    friend class ironsource::InterstitialAd;
};

// Base of every ad object of the two client libraries. The networks keep an ad alive from its creation
// until it is destroyed (as a real SDK keeps its native view), whether or not the game still holds it.
class AdObject : public std::enable_shared_from_this<AdObject> {
public:
    virtual ~AdObject() = default;
    AdObject(const AdObject&) = delete;
    AdObject& operator=(const AdObject&) = delete;

protected:
    AdObject(Network network, AdFormat format, std::string unitId);

    // The networks this ad belongs to; null once it is destroyed or its engine has gone.
    AdNetworks* networks() const;
    bool destroyed() const { return destroyed_; }
    // Registers the ad with the current engine's networks (call once, right after creation).
    void attach(AdNetworks& net);
    // From now on the ad is silent: pending callbacks are dropped and the networks forget it.
    void markDestroyed();

    // ---- what the two client libraries do alike ----
    // Registers an ad that a Create has just made with the current networks and records its "create".
    void created();
    // Records the game's `op` on this ad ("show", "hide", "destroy") and returns its networks; null, with
    // nothing recorded, once the ad is destroyed or its engine has gone.
    AdNetworks* recordCall(std::string_view op);
    // A load asked of this ad: its number among the loads of its network and format, and which of the ad's
    // own loads it is. Only the latest load of an ad is answered: a new one replaces a pending answer.
    struct LoadRequest {
        int number = 0;
        uint64_t generation = 0;
    };
    // Records the "load" and makes it the ad's latest.
    LoadRequest startLoad(AdNetworks& net);
    bool latest(const LoadRequest& load) const { return load.generation == loadGeneration_; }
    // Answers `load` with `answer()` `after` seconds from now, if the ad still lives and `load` is still its
    // latest then.
    template <class F>
    void answerLatest(AdNetworks& net, const LoadRequest& load, double after, F answer);
    // Answers `load` as `outcome` says: failed(message) for a failure, loaded() for a fill (answerLatest); an
    // outcome that never answers posts nothing.
    template <class Failed, class Loaded>
    void answerLoad(AdNetworks& net, const LoadRequest& load, const AdOutcome& outcome, Failed failed, Loaded loaded);

    Network network() const { return network_; }
    AdFormat format() const { return format_; }
    const std::string& unitId() const { return unitId_; }
    // Numbers the ads of one engine from 1, in order of creation (0 before attach()).
    uint64_t serial() const { return serial_; }

private:
    friend class AdNetworks;
    virtual bool bannerShown() const { return false; }
    // A full-screen ad that has opened and not yet closed.
    virtual bool showingFullScreen() const { return false; }
    virtual void closeByPlayer() {}
    virtual void trackViews(double now) {}
    virtual bool rewardPending() const { return false; }
    // Whether the ad shows on the screen now (banners shown, native views active); full-screen ads are the
    // networks' own business (present / dismiss).
    virtual bool shownNow() const { return bannerShown(); }
    // What an OnScreen moment says besides the ad (a native ad's panel).
    virtual std::string screenText() const { return {}; }

    Network network_;
    AdFormat format_;
    std::string unitId_;
    AdNetworks* net_ = nullptr;
    std::shared_ptr<LifeBlock> netLife_;
    bool destroyed_ = false;
    uint64_t serial_ = 0;
    uint64_t loadGeneration_ = 0;
    mutable bool notedOnScreen_ = false;  // the last OnScreen / OffScreen moment noted for it
};

// What the banners of both client libraries share: visible once loaded and shown; showing and hiding are
// recorded calls that put the banner on or off the screen.
class BannerObject : public AdObject {
public:
    // Loaded content and shown (the state that the runner's banner checks read).
    bool IsVisible() const { return loaded_ && shown_ && !destroyed(); }

protected:
    using AdObject::AdObject;
    // Records the game's "show" or "hide" and puts the banner on or off the screen. Returns its networks;
    // null, with nothing changed, once it is destroyed.
    AdNetworks* setShown(bool shown);

    bool loaded_ = false;
    bool shown_ = false;

private:
    bool bannerShown() const override { return IsVisible(); }
};

// What the full-screen ads of both client libraries share: while showing it holds the networks' screen; it
// closes at its scripted moment (its closed event at once) or when the player closes it (its closed event
// in the next frame), leaving the screen either way.
class FullScreenObject : public AdObject {
protected:
    using AdObject::AdObject;
    // The scripted close, `after` seconds from now, unless the ad has closed by then.
    void closeAfter(AdNetworks& net, double after);
    // Fires the network's closed event.
    virtual void fireClosed() = 0;

    bool showing_ = false;

private:
    bool showingFullScreen() const override { return showing_; }
    void closeByPlayer() override;
    void leaveScreen();
};

class AdNetworks : public System {
public:
    explicit AdNetworks(Engine& engine);
    ~AdNetworks() override;

    // The networks of the engine the calling code runs in.
    static AdNetworks& current();

    // ---- scripted behaviour ----
    // Replaces the configuration and starts every format's outcome list from its first entry.
    void configure(AdsConfig config);
    const AdsConfig& config() const { return config_; }
    // The next load request of that format takes `outcome` ahead of the scripted list, which then goes on
    // where it was (a person at the live page deciding what the next request gets). Several queue in order.
    void scriptNext(Network n, AdFormat format, AdOutcome outcome);
    // Every outcome a load request took, in request order, so that a session can be written back as
    // explicit lists.
    struct Taken {
        Network network;
        AdFormat format;
        AdOutcome outcome;
    };
    const std::vector<Taken>& taken() const { return taken_; }

    // ---- the device and the player (the runner's "app" and "closeAd" steps) ----
    // Notifies the app-state subscribers (next delivery) when the state changes; the same state again is
    // no change and notifies nobody. The app starts in the foreground.
    void setAppState(AppState state);
    AppState appState() const { return appState_; }
    // The player closes the full-screen ad on screen: it leaves the screen now and its closed event is
    // delivered in the next frame. False when no full-screen ad is on screen.
    bool closeFullScreenAd();

    // ---- what is on screen ----
    // The format of the full-screen ad on screen; none when the game is not covered.
    std::optional<AdFormat> onScreen() const;
    // Its name, or "none".
    std::string_view onScreenName() const;
    std::optional<Network> onScreenNetwork() const;
    // Real time at which the full-screen ad on screen came up (0 when none is).
    double onScreenSince() const { return fullScreenAd_ ? fullScreenSince_ : 0.0; }
    // The rewarded ad on screen has a reward still to come.
    bool onScreenRewardPending() const;
    // Banner views of that network other than the medium rectangle: one exists (not destroyed) / one exists,
    // has loaded and is shown.
    bool bannerExists(Network n) const;
    bool bannerVisible(Network n) const;
    // The AdMob medium rectangle (a banner view of size 300 x 250).
    bool mrecExists() const;
    bool mrecVisible() const;

    // ---- what was asked, in order ----
    const std::vector<AdCall>& calls() const { return calls_; }
    // Calls with that network and op, and that format unless it is empty.
    int countCalls(Network n, std::string_view op, std::optional<AdFormat> format = {}) const;
    // "admob load interstitial ca-app-pub-..." per call, for messages of failed checks.
    std::vector<std::string> callLines() const;
    bool admobInitialized() const { return admobInitialized_; }
    bool mediationInitialized() const { return mediationInitialized_; }
    // Answers asked for and not yet delivered or dropped.
    int pendingCallbacks() const { return static_cast<int>(outstanding_); }

    // What became of the answers asked for: delivered, or dropped because their owner was gone or their ad
    // destroyed by then. asked == delivered + ownerGone + adDestroyed + pendingCallbacks() at any time.
    struct DeliveryCounts {
        uint64_t asked = 0, delivered = 0, ownerGone = 0, adDestroyed = 0;
    };
    const DeliveryCounts& deliveryCounts() const { return counts_; }

    // Answers from the networks' worker threads (the default) or from the main thread. Switch before the
    // first request; a switch later applies to later requests.
    void setThreaded(bool threaded) { threaded_ = threaded; }
    bool threaded() const { return threaded_; }

    // ---- what happened, in order ----
    const std::vector<AdMoment>& moments() const { return moments_; }
    // ---- counters the runner's invariant monitors read ----
    // Full-screen ads of either network that have opened and not yet closed.
    int fullScreenShowingCount() const;
    // Live ads of that network and format.
    int liveCount(Network n, AdFormat format) const;
    // Native loads asked for whose answer has not been delivered (a load that never answers stays).
    int nativeLoadsInFlight() const { return nativeLoadsInFlight_; }
    void nativeLoadStarted() { ++nativeLoadsInFlight_; }
    void nativeLoadAnswered() { --nativeLoadsInFlight_; }

    void deliverCallbacks() override;
    // Notes the banners and native ads that came on or went off the screen during the frame.
    void frameFinal() override;

    // ---- the client libraries' side (admob.cpp, ironsource.cpp); game code does not call these ----
    // The outcome for the next load request of that format.
    AdOutcome nextOutcome(Network n, AdFormat format);
    // Returns the request's number for a "load" (1 for the first load of that network and format), else 0.
    int record(Network n, std::string op, std::optional<AdFormat> format, std::string unitId);
    // A moment of `ad` (its network and format), or with ad == nullptr of that network and format.
    void note(AdMoment::Kind kind, const AdObject& ad, int request = 0, std::string text = {});
    void note(AdMoment::Kind kind, Network n, AdFormat format, int request = 0, std::string text = {});
    // Notes an OnScreen or OffScreen moment when the ad's place on the screen differs from the last noted.
    void noteScreen(const AdObject& ad);
    // Queues `fn` for the first delivery at least `delay` real seconds from now and, unless `thisFrame`, in a
    // later frame than this one. Dropped at delivery when `owner` (if given) is gone or `source` (if given)
    // was destroyed. The answer comes from `source`'s network, or from `from` when there is no source.
    void post(double delay, std::function<void()> fn, std::shared_ptr<AdObject> source = nullptr,
              std::shared_ptr<LifeBlock> owner = nullptr, bool thisFrame = false, Network from = Network::AdMob);
    // Puts a full-screen ad on screen; false when another one is there already.
    bool present(AdObject& ad);
    // Takes that ad off the screen, if it is there.
    void dismiss(const AdObject& ad);
    bool isOnScreen(const AdObject& ad) const;
    double now() const;
    // Every ad that exists (created and not destroyed), oldest first.
    const std::vector<std::shared_ptr<AdObject>>& liveAds() const { return live_; }
    void setAdmobInitialized() { admobInitialized_ = true; }
    void setMediationInitialized() { mediationInitialized_ = true; }

    Event<AppState>& appStateChanged() { return appStateChanged_; }
    Event<const ironsource::Configuration&>& mediationInitSuccess() { return mediationInitSuccess_; }
    Event<const ironsource::InitError&>& mediationInitFailed() { return mediationInitFailed_; }

private:
    friend class AdObject;
    struct Cursor {
        Network network;
        AdFormat format;
        size_t next = 0;
    };

    AdOutcome takeOutcome(Network n, AdFormat format);
    void adopt(std::shared_ptr<AdObject> ad);
    NetworkWorker& worker(Network n);
    // Moves the answers due now into batch_; false when none can be.
    bool collectDue(double t, int64_t frame);
    void forget(const AdObject& ad);
    const Outcomes* outcomesFor(Network n, AdFormat format) const;

    AdsConfig config_;
    std::vector<Cursor> cursors_;
    std::vector<Taken> scripted_;  // scriptNext, oldest first
    std::vector<Taken> taken_;
    std::vector<AdCall> calls_;
    std::vector<AdMoment> moments_;
    int requests_[2][kAdFormats.size()] = {};
    uint64_t nextSerial_ = 1;
    std::vector<std::shared_ptr<AdObject>> live_;
    std::vector<Answer> pending_;  // main-thread mode: answers waiting for their moment
    std::vector<Answer> batch_;    // the answers of this delivery
    uint64_t nextSeq_ = 1;
    size_t outstanding_ = 0;
    DeliveryCounts counts_;
    bool threaded_ = true;
    // Threaded mode: the queue is declared before the workers, which push into it until they are joined.
    AnswerQueue answers_;
    std::unique_ptr<NetworkWorker> workers_[2];
    double nextDue_ = NetworkWorker::kNone;  // no held answer is due before this
    AdObject* fullScreenAd_ = nullptr;
    double fullScreenSince_ = 0;
    AppState appState_ = AppState::Foreground;
    bool admobInitialized_ = false;
    bool mediationInitialized_ = false;
    int nativeLoadsInFlight_ = 0;
    std::shared_ptr<LifeBlock> life_;
    Event<AppState> appStateChanged_;
    Event<const ironsource::Configuration&> mediationInitSuccess_;
    Event<const ironsource::InitError&> mediationInitFailed_;
};

template <class F>
void AdObject::answerLatest(AdNetworks& net, const LoadRequest& load, double after, F answer) {
    net.post(
        after,
        [this, load, answer = std::move(answer)] {
            if (latest(load)) answer();
        },
        shared_from_this());
}

template <class Failed, class Loaded>
void AdObject::answerLoad(AdNetworks& net, const LoadRequest& load, const AdOutcome& outcome, Failed failed,
                          Loaded loaded) {
    switch (outcome.answer) {
        case AdOutcome::Answer::Never: return;
        case AdOutcome::Answer::Fail:
            answerLatest(net, load, outcome.after,
                         [failed = std::move(failed), message = outcome.failMessage] { failed(message); });
            return;
        case AdOutcome::Answer::Load: answerLatest(net, load, outcome.after, std::move(loaded)); return;
    }
}

}  // namespace platform::ads
