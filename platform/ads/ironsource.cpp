/*
 * Turns each mediation call into a scripted answer: the call reaches the current AdNetworks, and a
 * posted lambda later fires the subscribed events. Init leads the way, because its success answer
 * sets the flag that both LoadAd methods test before they take an outcome from the script. A
 * banner's load answer updates its loaded and shown state, while an interstitial's also stores the
 * outcome that decides how the following ShowAd ends. Failed loads of either kind go through
 * failed(), which notes them before telling subscribers.
 */
#include "platform/ads/ironsource.h"

namespace platform::ironsource {

using ads::AdFormat;
using ads::AdNetworks;
using ads::AdOutcome;
using ads::kAnswerAtOnce;
using ads::Network;
using ads::detail::EventAccess;

namespace {
// Error codes as the mediation reports them.
constexpr int kInitFailed = 2020;
// Shared by every scripted load failure of banners and interstitials; only the message tells the
// causes apart.
constexpr int kNoFill = 509;
constexpr int kNotInitialized = 510;
// Covers all three ways ShowAd can fail: nothing ready, a scripted failure to open, and another ad
// on screen.
constexpr int kShowFailed = 1036;
constexpr const char* kWinningNetwork = "ironSource";

AdError notInitialized(const std::string& unitId) {
    return AdError{kNotInitialized, "Load failed - LevelPlay is not initialized", unitId};
}
}  // namespace

// ---- initialisation ----

void LevelPlay::Init(std::string_view appKey, std::string_view userId) {
    AdNetworks& net = AdNetworks::current();
    net.record(Network::IronSource, "initialize", std::nullopt, std::string(appKey));
    // Tested before the script is read, so an empty key fails at once even where the script would
    // succeed or stay silent.
    if (appKey.empty()) {
        net.post(
            kAnswerAtOnce,
            [&net] {
                EventAccess::fire(net.mediationInitFailed(), InitError{kInitFailed, "Init failed - appKey is missing"});
            },
            nullptr, nullptr, false, Network::IronSource);
        return;
    }
    const auto& cfg = net.config().mediation;
    // With no latency scripted, neither event fires and the mediation stays uninitialised; this
    // wins over initFails, which is only looked at afterwards.
    if (!cfg.init) return;
    if (cfg.initFails) {
        net.post(
            *cfg.init,
            [&net] {
                EventAccess::fire(net.mediationInitFailed(), InitError{kInitFailed, "Init failed - server error"});
            },
            nullptr, nullptr, false, Network::IronSource);
        return;
    }
    net.post(
        *cfg.init,
        [&net] {
            // The flag is set before the event fires, so a handler that calls LoadAd from
            // OnInitSuccess is not refused. Loads made between Init and this answer still are.
            net.setMediationInitialized();
            EventAccess::fire(net.mediationInitSuccess(), Configuration{});
        },
        nullptr, nullptr, false, Network::IronSource);
}

Event<const Configuration&>& LevelPlay::OnInitSuccess() { return AdNetworks::current().mediationInitSuccess(); }
Event<const InitError&>& LevelPlay::OnInitFailed() { return AdNetworks::current().mediationInitFailed(); }

// ---- banners ----

BannerAd::BannerAd(ads::ClientKey, std::string_view adUnitId, const BannerConfig& config)
    : BannerObject(Network::IronSource, AdFormat::Banner, std::string(adUnitId)), config_(config) {}

std::shared_ptr<BannerAd> BannerAd::Create(std::string_view adUnitId, const BannerConfig& config) {
    // The banner must be owned by a shared_ptr from the start, because ShowAd calls
    // shared_from_this.
    auto banner = std::make_shared<BannerAd>(ads::ClientKey{}, adUnitId, config);
    banner->created();
    return banner;
}

AdInfo BannerAd::info() const { return {unitId(), std::string(adFormatName(format())), "", kWinningNetwork}; }

void BannerAd::LoadAd() {
    AdNetworks* net = networks();
    if (!net) return;
    const LoadRequest load = startLoad(*net);
    // Refused at once, whatever was scripted: no outcome is taken.
    if (!net->mediationInitialized())
        return answerLatest(*net, load, kAnswerAtOnce, [this, load] { failed(load.number, notInitialized(unitId())); });
    // The outcome is taken when the load is requested, not when it is answered. If the script
    // holds a failure and then a success, a load refused before initialisation uses up neither,
    // and the first accepted load gets the failure.
    answerLoad(
        *net, load, net->nextOutcome(Network::IronSource, AdFormat::Banner),
        [this, load](const std::string& message) {
            loaded_ = false;
            failed(load.number, AdError{kNoFill, message, unitId()});
        },
        [this, load] {
            loaded_ = true;
            // With displayOnLoad, each successful load sets shown_ again, even after a HideAd;
            // without it, shown_ is left as it was.
            if (config_.displayOnLoad) shown_ = true;
            if (AdNetworks* n = networks()) {
                n->note(ads::AdMoment::Kind::Loaded, *this, load.number);
                n->noteScreen(*this);
            }
            const AdInfo i = info();
            EventAccess::fire(OnAdLoaded, i);
            // Read after the OnAdLoaded handlers have run, so a HideAd made in one of them counts.
            if (IsVisible()) EventAccess::fire(OnAdDisplayed, i);
        });
}

void BannerAd::failed(int request, const AdError& error) {
    // Noted before the event fires, so the record precedes anything a handler does, such as
    // starting another load.
    if (AdNetworks* n = networks()) n->note(ads::AdMoment::Kind::Failed, *this, request, error.errorMessage);
    EventAccess::fire(OnAdLoadFailed, error);
}

void BannerAd::ShowAd() {
    // Taken before setShown so that only a change from hidden to visible is announced; a second
    // ShowAd on a visible banner posts nothing.
    const bool wasVisible = IsVisible();
    AdNetworks* net = setShown(true);
    if (net && !wasVisible && IsVisible())
        net->post(
            kAnswerAtOnce, [this] { EventAccess::fire(OnAdDisplayed, info()); }, shared_from_this());
}

void BannerAd::HideAd() { setShown(false); }

void BannerAd::DestroyAd() {
    recordCall("destroy");
    // An event added to the class needs its own clear here, or its subscriptions outlive
    // DestroyAd.
    EventAccess::clear(OnAdLoaded);
    EventAccess::clear(OnAdLoadFailed);
    EventAccess::clear(OnAdClicked);
    EventAccess::clear(OnAdDisplayed);
    EventAccess::clear(OnAdDisplayFailed);
    EventAccess::clear(OnAdCollapsed);
    EventAccess::clear(OnAdLeftApplication);
    EventAccess::clear(OnAdExpanded);
    markDestroyed();
}

// ---- interstitials ----

InterstitialAd::InterstitialAd(ads::ClientKey, std::string_view adUnitId)
    : FullScreenObject(Network::IronSource, AdFormat::Interstitial, std::string(adUnitId)) {}

std::shared_ptr<InterstitialAd> InterstitialAd::Create(std::string_view adUnitId) {
    auto ad = std::make_shared<InterstitialAd>(ads::ClientKey{}, adUnitId);
    ad->created();
    return ad;
}

// The placement is empty until the first ShowAd and then keeps the last name given, also in the
// load events that follow.
AdInfo InterstitialAd::info() const {
    return {unitId(), std::string(adFormatName(format())), placement_, kWinningNetwork};
}

void InterstitialAd::LoadAd() {
    AdNetworks* net = networks();
    if (!net) return;
    const LoadRequest load = startLoad(*net);
    // The held ad is given up as soon as a new load starts, so it cannot be shown even if that
    // load fails.
    ready_ = false;
    // Refused at once, whatever was scripted: no outcome is taken.
    if (!net->mediationInitialized())
        return answerLatest(*net, load, kAnswerAtOnce, [this, load] { failed(load.number, notInitialized(unitId())); });
    const AdOutcome o = net->nextOutcome(Network::IronSource, AdFormat::Interstitial);
    answerLoad(
        *net, load, o,
        [this, load](const std::string& message) {
            failed(load.number, AdError{kNoFill, message, unitId()});
        },
        [this, load, o] {
            // Stored only on success, because ShowAd reads failToOpen and close from it. Both it
            // and ready_ are set before OnAdLoaded fires, so a handler can show the ad directly.
            outcome_ = o;
            ready_ = true;
            if (AdNetworks* n = networks()) n->note(ads::AdMoment::Kind::Loaded, *this, load.number);
            EventAccess::fire(OnAdLoaded, info());
        });
}

void InterstitialAd::failed(int request, const AdError& error) {
    if (AdNetworks* n = networks()) n->note(ads::AdMoment::Kind::Failed, *this, request, error.errorMessage);
    EventAccess::fire(OnAdLoadFailed, error);
}

bool InterstitialAd::IsAdReady() const { return ready_ && !destroyed(); }

void InterstitialAd::ShowAd(std::string_view placementName) {
    AdNetworks* net = recordCall("show");
    if (!net) return;
    // Set before any check, so a failed display also reports the placement it was asked for.
    placement_ = std::string(placementName);
    auto self = shared_from_this();
    auto fail = [&](std::string message) {
        net->post(
            kAnswerAtOnce,
            [this, message = std::move(message)] {
                EventAccess::fire(OnAdDisplayFailed, info(), AdError{kShowFailed, message, unitId()});
            },
            self);
    };
    if (!ready_) return fail("Show Fail - No ads to show");
    // Spent before the remaining checks: an attempt that fails because another ad is showing still
    // uses up the ad, and a new LoadAd is needed.
    ready_ = false;  // one show per load
    if (outcome_.failToOpen) return fail(*outcome_.failToOpen);
    // Comes last, so an ad that is not ready or is scripted not to open never asks for the screen.
    if (!net->present(*this)) return fail("Show Fail - Another ad is showing");

    showing_ = true;
    net->post(
        kAnswerAtOnce, [this] { EventAccess::fire(OnAdDisplayed, info()); }, self);
    // Without a scripted close time, no close is scheduled here.
    if (outcome_.close) closeAfter(*net, *outcome_.close);
}

void InterstitialAd::fireClosed() { EventAccess::fire(OnAdClosed, info()); }

void InterstitialAd::DestroyAd() {
    recordCall("destroy");
    // Destroying an ad that is on screen also drops its OnAdClosed subscribers, so code waiting
    // for that event must not rely on it after DestroyAd.
    showing_ = false;
    ready_ = false;
    EventAccess::clear(OnAdLoaded);
    EventAccess::clear(OnAdLoadFailed);
    EventAccess::clear(OnAdDisplayed);
    EventAccess::clear(OnAdDisplayFailed);
    EventAccess::clear(OnAdClicked);
    EventAccess::clear(OnAdClosed);
    EventAccess::clear(OnAdInfoChanged);
    markDestroyed();
}

}  // namespace platform::ironsource
