#pragma once
// The AdMob client library, simulated: initialisation, the app-state notifier, banner views, interstitial,
// rewarded and app-open ads, and native ads with view registration. Its behaviour is scripted through
// ads::AdNetworks (see ad_config.h); every call reaches the current engine's networks.
//
// Callbacks and events: each is registered with an owner and delivered on the main thread at the frame's
// callback point, never inside the call that caused it; an owner that is gone is not called, and an ad
// that was destroyed never calls back. Ads are held as std::shared_ptr; the library keeps an ad alive
// until Destroy() (a banner view that is not destroyed stays on screen). An ad can be shown once.
//
//     admob::InterstitialAd::Load(unit, admob::AdRequest{}, *this,
//         [this](std::shared_ptr<admob::InterstitialAd> ad, const std::optional<admob::LoadAdError>& error) {
//             if (!ad || error) return;
//             ad->OnAdFullScreenContentClosed.subscribe(*this, [this] { ... });
//             interstitial = std::move(ad);
//         });
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads/ad_event.h"
#include "platform/ads/ad_networks.h"
#include "platform/ads/ad_texture.h"

namespace platform {
class SceneObject;
}

namespace platform::admob {

using ads::Event;
using ads::HandlerId;

// ---- values ----

struct InitializationStatus {};  // what the adapters reported; the game does not inspect it

// An ad request carries nothing in this game (no keywords, no extras).
struct AdRequest {};

class AdError {
public:
    AdError() = default;
    AdError(int code, std::string message, std::string domain = "com.google.android.gms.ads")
        : code_(code), message_(std::move(message)), domain_(std::move(domain)) {}
    int GetCode() const { return code_; }
    const std::string& GetMessage() const { return message_; }
    const std::string& GetDomain() const { return domain_; }
    // The full text form is the message.
    const std::string& ToString() const { return message_; }

private:
    int code_ = 0;
    std::string message_;
    std::string domain_;
};

class LoadAdError : public AdError {
public:
    using AdError::AdError;
};

struct AdValue {
    int64_t value = 0;  // micros of the currency
    std::string currencyCode;
};

struct Reward {
    std::string type;
    double amount = 0;
};

using AppState = ads::AppState;
// "Background", "Foreground".
inline std::string_view ToString(AppState s) { return ads::appStateName(s); }

class AdSize {
public:
    enum class Type { Standard, AnchoredAdaptive };
    static constexpr int FullWidth = -1;

    AdSize(int width, int height, Type type = Type::Standard) : width_(width), height_(height), type_(type) {}
    static AdSize Banner() { return {320, 50}; }
    static AdSize MediumRectangle() { return {300, 250}; }
    // The adaptive banner for the current orientation; FullWidth: the screen's width.
    static AdSize GetCurrentOrientationAnchoredAdaptiveBannerAdSizeWithWidth(int width);

    int Width() const { return width_; }
    int Height() const { return height_; }
    Type AdType() const { return type_; }
    bool IsMediumRectangle() const { return type_ == Type::Standard && width_ == 300 && height_ == 250; }
    friend bool operator==(const AdSize&, const AdSize&) = default;

private:
    int width_;
    int height_;
    Type type_ = Type::Standard;
};

enum class AdPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };

// ---- initialisation and app state ----

class MobileAds {
public:
    // The completion callback is delivered once per call, after the network's initialisation latency
    // (never, when the network does not answer).
    static void Initialize(const Tracked& owner, std::function<void(const InitializationStatus&)> onComplete);
};

class AppStateEventNotifier {
public:
    // Called on every change between background and foreground.
    static Event<AppState>& AppStateChanged();
};

// ---- banner views ----

// A banner view loads into its place on screen and shows itself when it loads; the medium rectangle is a
// banner view of size 300 x 250.
class BannerView : public ads::BannerObject {
public:
    static std::shared_ptr<BannerView> Create(std::string_view adUnitId, AdSize size, AdPosition position);

    Event<> OnBannerAdLoaded;
    Event<const LoadAdError&> OnBannerAdLoadFailed;
    Event<const AdValue&> OnAdPaid;
    Event<> OnAdClicked;
    Event<> OnAdImpressionRecorded;

    // A new load replaces the answer of one still pending.
    void LoadAd(const AdRequest& request);
    void Show();
    void Hide();
    void Destroy();

    const std::string& GetAdUnitID() const { return unitId(); }
    AdSize GetAdSize() const { return size_; }
    AdPosition GetPosition() const { return position_; }

    BannerView(ads::ClientKey, std::string_view adUnitId, AdSize size, AdPosition position);

private:
    AdSize size_;
    AdPosition position_;
};

// ---- full-screen ads ----

// What interstitial, rewarded and app-open ads share. Show() opens the ad at once (the opened event comes in
// the next frame); it fails to open when the ad was shown before, was destroyed, or another full-screen ad
// is on screen.
class FullScreenAd : public ads::FullScreenObject {
public:
    Event<const AdValue&> OnAdPaid;
    Event<> OnAdImpressionRecorded;
    Event<> OnAdClicked;
    Event<> OnAdFullScreenContentOpened;
    Event<> OnAdFullScreenContentClosed;
    Event<const AdError&> OnAdFullScreenContentFailed;

    // Loaded, not yet shown, not destroyed.
    bool CanShowAd() const;
    void Destroy();
    const std::string& GetAdUnitID() const { return unitId(); }

protected:
    FullScreenAd(ads::AdFormat format, std::string unitId, ads::AdOutcome outcome);
    template <class Ad>
    static void load(ads::AdFormat format, std::string_view adUnitId, const Tracked& owner,
                     std::function<void(std::shared_ptr<Ad>, const std::optional<LoadAdError>&)> callback);
    // Opens the ad and schedules the player's close; `onReward` is the rewarded ad's earned-reward step.
    void open(std::function<void(const Reward&)> onReward);

private:
    void fireClosed() override;
    bool rewardPending() const override { return showing_ && rewardDue_; }

    ads::AdOutcome outcome_;
    bool used_ = false;
    bool rewardDue_ = false;  // a reward is scheduled for this showing and has not been earned yet
};

class InterstitialAd : public FullScreenAd {
public:
    // The callback gets the loaded ad and no error, or no ad and the error.
    static void Load(std::string_view adUnitId, const AdRequest& request, const Tracked& owner,
                     std::function<void(std::shared_ptr<InterstitialAd>, const std::optional<LoadAdError>&)> callback);
    void Show();

    InterstitialAd(ads::ClientKey, std::string unitId, ads::AdOutcome outcome);
};

class RewardedAd : public FullScreenAd {
public:
    static void Load(std::string_view adUnitId, const AdRequest& request, const Tracked& owner,
                     std::function<void(std::shared_ptr<RewardedAd>, const std::optional<LoadAdError>&)> callback);
    // `onUserEarnedReward` is called when the player has watched long enough, while the ad is up; never
    // when it is closed before that.
    void Show(const Tracked& owner, std::function<void(const Reward&)> onUserEarnedReward);

    RewardedAd(ads::ClientKey, std::string unitId, ads::AdOutcome outcome);
};

class AppOpenAd : public FullScreenAd {
public:
    static void Load(std::string_view adUnitId, const AdRequest& request, const Tracked& owner,
                     std::function<void(std::shared_ptr<AppOpenAd>, const std::optional<LoadAdError>&)> callback);
    // The impression is recorded right after the ad opens.
    void Show();

    AppOpenAd(ads::ClientKey, std::string unitId, ads::AdOutcome outcome);
};

// ---- native ads ----

class AdLoader;

// A loaded native ad. Registering a view ties a scene object to one part of the ad; the impression is
// recorded once the registered headline or image views have been active in the hierarchy for the scripted
// time without a break (reported through the loader's OnNativeAdImpression). A registration fails for an
// absent object or where the network refuses it.
class NativeAd : public ads::AdObject {
public:
    ads::AdTexturePtr GetIconTexture() const { return icon_; }  // may be null
    ads::AdTexturePtr GetAdChoicesLogoTexture() const { return adChoices_; }
    const std::string& GetHeadlineText() const { return content_.headline; }
    const std::string& GetAdvertiserText() const { return content_.advertiser; }
    const std::string& GetBodyText() const { return content_.body; }
    const std::string& GetCallToActionText() const { return content_.callToAction; }
    const std::vector<ads::AdTexturePtr>& GetImageTextures() const { return images_; }  // may be empty

    bool RegisterIconImageObject(SceneObject* object);
    bool RegisterAdChoicesLogoObject(SceneObject* object);
    bool RegisterHeadlineTextObject(SceneObject* object);
    bool RegisterAdvertiserTextObject(SceneObject* object);
    bool RegisterBodyTextObject(SceneObject* object);
    bool RegisterCallToActionObject(SceneObject* object);
    // All or nothing: fails when the list is empty or holds an absent object.
    bool RegisterImageObjects(const std::vector<SceneObject*>& objects);

    void Destroy();

    // The scene objects registered for the ad's parts (nullptr where none is, or it is gone).
    SceneObject* headlineView() const { return headlineView_.get(); }
    SceneObject* advertiserView() const { return advertiserView_.get(); }
    SceneObject* callToActionView() const { return callToActionView_.get(); }
    const std::vector<Ref<SceneObject>>& imageViews() const { return imageViews_; }

    NativeAd(ads::ClientKey, std::string unitId, ads::AdOutcome outcome, std::shared_ptr<AdLoader> loader, int serial);

private:
    friend class AdLoader;
    bool registerOne(std::string_view role, SceneObject* object, Ref<SceneObject>& slot);
    bool refuses(std::string_view role) const;
    // A scene object shows one ad at a time: registering it with this ad takes it from any other.
    void releaseView(const SceneObject* object);
    void trackViews(double now) override;
    bool shownNow() const override;
    std::string screenText() const override;

    ads::NativeContent content_;
    std::optional<double> impressionAfter_;
    std::shared_ptr<AdLoader> loader_;
    ads::AdTexturePtr icon_;
    ads::AdTexturePtr adChoices_;
    std::vector<ads::AdTexturePtr> images_;
    Ref<SceneObject> iconView_, adChoicesView_, headlineView_, advertiserView_, bodyView_, callToActionView_;
    std::vector<Ref<SceneObject>> imageViews_;
    std::optional<double> shownSince_;
    bool impressionFired_ = false;
};

// Loads native ads for one unit. Each LoadAd answers through OnNativeAdLoaded or OnAdFailedToLoad; the ad's
// impression, click, opening and closing come through the other four events.
class AdLoader : public std::enable_shared_from_this<AdLoader> {
public:
    class Builder {
    public:
        explicit Builder(std::string_view adUnitId) : unitId_(adUnitId) {}
        Builder& ForNativeAd() {
            native_ = true;
            return *this;
        }
        std::shared_ptr<AdLoader> Build() const;

    private:
        std::string unitId_;
        bool native_ = false;
    };

    Event<std::shared_ptr<NativeAd>> OnNativeAdLoaded;
    Event<const LoadAdError&> OnAdFailedToLoad;
    Event<> OnNativeAdImpression;
    Event<> OnNativeAdClicked;
    Event<> OnNativeAdOpening;
    Event<> OnNativeAdClosed;

    // A loader built without a format fails every load.
    void LoadAd(const AdRequest& request);
    const std::string& GetAdUnitID() const { return unitId_; }

    AdLoader(ads::ClientKey, std::string unitId, bool native);

private:
    static std::shared_ptr<AdLoader> make(std::string unitId, bool native);
    std::string unitId_;
    bool native_;
};

}  // namespace platform::admob
