#pragma once
// The ironSource (LevelPlay) mediation client library, simulated: initialisation with an app key, banners
// and interstitials. Its behaviour is scripted through ads::AdNetworks (see ad_config.h); every call reaches
// the current engine's networks.
//
// Events are subscribed with an owner and delivered on the main thread at the frame's callback point, never
// inside the call that caused them; an owner that is gone is not called, and a destroyed ad never calls
// back. Loads made before a successful initialisation fail. An interstitial can be shown once per load.
#include <memory>
#include <string>
#include <string_view>

#include "platform/ads/ad_event.h"
#include "platform/ads/ad_networks.h"

namespace platform::ironsource {

using ads::Event;
using ads::HandlerId;

struct Configuration {
    bool isAdQualityEnabled = false;
};

struct InitError {
    int errorCode = 0;
    std::string errorMessage;
};

struct AdInfo {
    std::string adUnitId;
    std::string adFormat;  // "banner", "interstitial"
    std::string placementName;
    std::string adNetwork;  // the network that won the auction
};

struct AdError {
    int errorCode = 0;
    std::string errorMessage;
    std::string adUnitId;
};

class LevelPlay {
public:
    // Answers through OnInitSuccess or OnInitFailed after the mediation's latency (never, when it does not
    // answer). Subscribe first.
    static void Init(std::string_view appKey, std::string_view userId = {});
    static Event<const Configuration&>& OnInitSuccess();
    static Event<const InitError&>& OnInitFailed();
};

// ---- banners ----

enum class AdSize { Banner, Large, MediumRectangle, Adaptive };  // Banner: the standard 320 x 50
enum class BannerPosition {
    TopLeft,
    TopCenter,
    TopRight,
    CenterLeft,
    Center,
    CenterRight,
    BottomLeft,
    BottomCenter,
    BottomRight
};

struct BannerConfig {
    AdSize size = AdSize::Banner;
    BannerPosition position = BannerPosition::BottomCenter;
    bool displayOnLoad = true;  // shown as soon as it loads; otherwise it waits for ShowAd
};

class BannerAd : public ads::BannerObject {
public:
    static std::shared_ptr<BannerAd> Create(std::string_view adUnitId, const BannerConfig& config = {});

    Event<const AdInfo&> OnAdLoaded;
    Event<const AdError&> OnAdLoadFailed;
    Event<const AdInfo&> OnAdClicked;
    Event<const AdInfo&> OnAdDisplayed;
    Event<const AdInfo&, const AdError&> OnAdDisplayFailed;
    Event<const AdInfo&> OnAdCollapsed;
    Event<const AdInfo&> OnAdLeftApplication;
    Event<const AdInfo&> OnAdExpanded;

    // A new load replaces the answer of one still pending.
    void LoadAd();
    void ShowAd();
    void HideAd();
    void DestroyAd();

    const std::string& GetAdUnitId() const { return unitId(); }
    const BannerConfig& GetConfig() const { return config_; }

    BannerAd(ads::ClientKey, std::string_view adUnitId, const BannerConfig& config);

private:
    AdInfo info() const;
    // Notes the failed load and tells the subscribers.
    void failed(int request, const AdError& error);

    BannerConfig config_;
};

// ---- interstitials ----

class InterstitialAd : public ads::FullScreenObject {
public:
    static std::shared_ptr<InterstitialAd> Create(std::string_view adUnitId);

    Event<const AdInfo&> OnAdLoaded;
    Event<const AdError&> OnAdLoadFailed;
    Event<const AdInfo&> OnAdDisplayed;
    Event<const AdInfo&, const AdError&> OnAdDisplayFailed;
    Event<const AdInfo&> OnAdClicked;
    Event<const AdInfo&> OnAdClosed;
    Event<const AdInfo&> OnAdInfoChanged;

    // A new load replaces the ad held and the answer of one still pending.
    void LoadAd();
    // Loaded and not yet shown.
    bool IsAdReady() const;
    // Displays the ad at once (displayed event in the next frame); without a ready ad, or while another
    // full-screen ad is on screen, the display fails.
    void ShowAd(std::string_view placementName = {});
    void DestroyAd();

    const std::string& GetAdUnitId() const { return unitId(); }

    InterstitialAd(ads::ClientKey, std::string_view adUnitId);

private:
    void fireClosed() override;
    AdInfo info() const;
    // Notes the failed load and tells the subscribers.
    void failed(int request, const AdError& error);

    ads::AdOutcome outcome_;
    bool ready_ = false;
    std::string placement_;
};

}  // namespace platform::ironsource
