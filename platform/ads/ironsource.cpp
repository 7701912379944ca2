#include "platform/ads/ironsource.h"

namespace platform::ironsource {

using ads::AdFormat;
using ads::AdNetworks;
using ads::AdOutcome;
using ads::Network;
using ads::detail::EventAccess;

namespace {
// Error codes as the mediation reports them.
constexpr int kInitFailed = 2020;
constexpr int kNoFill = 509;
constexpr int kNotInitialized = 510;
constexpr int kShowFailed = 1036;

constexpr double kAnswerAtOnce = 0;
constexpr const char* kNotInitializedText = "Load failed - LevelPlay is not initialized";
constexpr const char* kWinningNetwork = "ironSource";
}  // namespace

// ---- initialisation ----

void LevelPlay::Init(std::string_view appKey, std::string_view userId) {
    AdNetworks& net = AdNetworks::current();
    net.record(Network::IronSource, "initialize", std::nullopt, std::string(appKey));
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
            net.setMediationInitialized();
            EventAccess::fire(net.mediationInitSuccess(), Configuration{});
        },
        nullptr, nullptr, false, Network::IronSource);
}

Event<const Configuration&>& LevelPlay::OnInitSuccess() { return AdNetworks::current().mediationInitSuccess(); }
Event<const InitError&>& LevelPlay::OnInitFailed() { return AdNetworks::current().mediationInitFailed(); }

// ---- banners ----

BannerAd::BannerAd(ads::ClientKey, std::string_view adUnitId, const BannerConfig& config)
    : AdObject(Network::IronSource, AdFormat::Banner, std::string(adUnitId)), config_(config) {}

std::shared_ptr<BannerAd> BannerAd::Create(std::string_view adUnitId, const BannerConfig& config) {
    auto banner = std::make_shared<BannerAd>(ads::ClientKey{}, adUnitId, config);
    AdNetworks& net = AdNetworks::current();
    banner->attach(net);
    net.record(Network::IronSource, "create", AdFormat::Banner, banner->unitId());
    return banner;
}

AdInfo BannerAd::info() const { return {unitId(), std::string(adFormatName(format())), "", kWinningNetwork}; }

void BannerAd::LoadAd() {
    AdNetworks* net = networks();
    if (!net) return;
    const int request = net->record(Network::IronSource, "load", AdFormat::Banner, unitId());
    const uint64_t generation = ++loadGeneration_;
    auto self = shared_from_this();
    if (!net->mediationInitialized()) {
        net->post(
            kAnswerAtOnce,
            [this, generation, request] {
                if (generation != loadGeneration_) return;
                failed(request, AdError{kNotInitialized, kNotInitializedText, unitId()});
            },
            self);
        return;
    }
    const AdOutcome o = net->nextOutcome(Network::IronSource, AdFormat::Banner);
    switch (o.answer) {
        case AdOutcome::Answer::Never: return;
        case AdOutcome::Answer::Fail:
            net->post(
                o.after,
                [this, generation, request, message = o.failMessage] {
                    if (generation != loadGeneration_) return;
                    loaded_ = false;
                    failed(request, AdError{kNoFill, message, unitId()});
                },
                self);
            return;
        case AdOutcome::Answer::Load:
            net->post(
                o.after,
                [this, generation, request] {
                    if (generation != loadGeneration_) return;
                    loaded_ = true;
                    if (config_.displayOnLoad) shown_ = true;
                    if (AdNetworks* n = networks()) {
                        n->note(ads::AdMoment::Kind::Loaded, *this, request);
                        n->noteScreen(*this);
                    }
                    const AdInfo i = info();
                    EventAccess::fire(OnAdLoaded, i);
                    if (IsVisible()) EventAccess::fire(OnAdDisplayed, i);
                },
                self);
            return;
    }
}

void BannerAd::failed(int request, const AdError& error) {
    if (AdNetworks* n = networks()) n->note(ads::AdMoment::Kind::Failed, *this, request, error.errorMessage);
    EventAccess::fire(OnAdLoadFailed, error);
}

void BannerAd::ShowAd() {
    AdNetworks* net = networks();
    if (!net) return;
    net->record(Network::IronSource, "show", AdFormat::Banner, unitId());
    const bool wasVisible = IsVisible();
    shown_ = true;
    net->noteScreen(*this);
    if (!wasVisible && IsVisible())
        net->post(
            kAnswerAtOnce, [this] { EventAccess::fire(OnAdDisplayed, info()); }, shared_from_this());
}

void BannerAd::HideAd() {
    AdNetworks* net = networks();
    if (!net) return;
    net->record(Network::IronSource, "hide", AdFormat::Banner, unitId());
    shown_ = false;
    net->noteScreen(*this);
}

void BannerAd::DestroyAd() {
    if (AdNetworks* net = networks()) net->record(Network::IronSource, "destroy", AdFormat::Banner, unitId());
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
    : AdObject(Network::IronSource, AdFormat::Interstitial, std::string(adUnitId)) {}

std::shared_ptr<InterstitialAd> InterstitialAd::Create(std::string_view adUnitId) {
    auto ad = std::make_shared<InterstitialAd>(ads::ClientKey{}, adUnitId);
    AdNetworks& net = AdNetworks::current();
    ad->attach(net);
    net.record(Network::IronSource, "create", AdFormat::Interstitial, ad->unitId());
    return ad;
}

AdInfo InterstitialAd::info() const {
    return {unitId(), std::string(adFormatName(format())), placement_, kWinningNetwork};
}

void InterstitialAd::LoadAd() {
    AdNetworks* net = networks();
    if (!net) return;
    const int request = net->record(Network::IronSource, "load", AdFormat::Interstitial, unitId());
    const uint64_t generation = ++loadGeneration_;
    ready_ = false;
    auto self = shared_from_this();
    if (!net->mediationInitialized()) {
        net->post(
            kAnswerAtOnce,
            [this, generation, request] {
                if (generation != loadGeneration_) return;
                failed(request, AdError{kNotInitialized, kNotInitializedText, unitId()});
            },
            self);
        return;
    }
    const AdOutcome o = net->nextOutcome(Network::IronSource, AdFormat::Interstitial);
    switch (o.answer) {
        case AdOutcome::Answer::Never: return;
        case AdOutcome::Answer::Fail:
            net->post(
                o.after,
                [this, generation, request, message = o.failMessage] {
                    if (generation != loadGeneration_) return;
                    failed(request, AdError{kNoFill, message, unitId()});
                },
                self);
            return;
        case AdOutcome::Answer::Load:
            net->post(
                o.after,
                [this, generation, request, o] {
                    if (generation != loadGeneration_) return;
                    outcome_ = o;
                    ready_ = true;
                    if (AdNetworks* n = networks()) n->note(ads::AdMoment::Kind::Loaded, *this, request);
                    EventAccess::fire(OnAdLoaded, info());
                },
                self);
            return;
    }
}

void InterstitialAd::failed(int request, const AdError& error) {
    if (AdNetworks* n = networks()) n->note(ads::AdMoment::Kind::Failed, *this, request, error.errorMessage);
    EventAccess::fire(OnAdLoadFailed, error);
}

bool InterstitialAd::IsAdReady() const { return ready_ && !destroyed(); }

void InterstitialAd::ShowAd(std::string_view placementName) {
    AdNetworks* net = networks();
    if (!net) return;
    net->record(Network::IronSource, "show", AdFormat::Interstitial, unitId());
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
    ready_ = false;  // one show per load
    if (outcome_.failToOpen) return fail(*outcome_.failToOpen);
    if (!net->present(*this)) return fail("Show Fail - Another ad is showing");

    showing_ = true;
    net->post(
        kAnswerAtOnce, [this] { EventAccess::fire(OnAdDisplayed, info()); }, self);
    if (outcome_.close)
        net->post(
            *outcome_.close,
            [this] {
                if (!showing_) return;
                showing_ = false;
                if (AdNetworks* n = networks()) {
                    n->dismiss(*this);
                    n->note(ads::AdMoment::Kind::Closed, *this);
                }
                EventAccess::fire(OnAdClosed, info());
            },
            self);
}

void InterstitialAd::closeByPlayer() {
    AdNetworks* net = networks();
    if (!showing_ || !net) return;
    showing_ = false;
    net->dismiss(*this);
    net->note(ads::AdMoment::Kind::Closed, *this);
    net->post(
        kAnswerAtOnce, [this] { EventAccess::fire(OnAdClosed, info()); }, shared_from_this());
}

void InterstitialAd::DestroyAd() {
    if (AdNetworks* net = networks()) net->record(Network::IronSource, "destroy", AdFormat::Interstitial, unitId());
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
