#pragma once
// The game's one ad service. It lives on the "AdManager" object of the main menu, survives every scene load,
// initialises AdMob and ironSource mediation behind the menu's loading screen and serves banners, the medium
// rectangle, interstitials, rewarded videos, app-open ads and the native-ad slots of the game scenes.
//
// Threading and lifetimes. Everything runs on the main thread. Every SDK callback and event handler is
// registered with this component as its owner, so the clients drop them once the manager is gone (a
// duplicate removed at the end of its first frame never hears back). Routines are coroutines on this
// component and die with it. Scene objects are looked up at the moment of use or held as Refs (the native
// slots' elements), so a callback that arrives after its game scene was unloaded finds nothing and writes
// nothing. The manager owns its ad objects and destroys one before it loads its replacement.
//
// Fields. Settings are the ad unit ids, the mediation app key and the test mode; their defaults come from
// the ad settings file, read once per engine and owned by it (ads/AdSettingsService.h), and scenes override
// them. Every bool and int below is also named
// in fields(), state included, so that scenario checks can read it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ads/NativeAdsAsset.h"
#include "platform/ads/admob.h"
#include "platform/ads/ironsource.h"
#include "platform/core/engine.h"
#include "platform/core/object.h"
#include "platform/core/routine.h"
#include "platform/services/datetime.h"

class Admanager : public platform::Component {
    PLATFORM_COMPONENT(Admanager)

public:
    Admanager();

    // ---- fields, in declaration order ----
    // Ad objects of the two client libraries, owned here.
    std::shared_ptr<platform::admob::AppOpenAd> appOpenAd;
    std::shared_ptr<platform::admob::BannerView> bannerView;
    std::shared_ptr<platform::admob::BannerView> MREC;
    std::shared_ptr<platform::admob::InterstitialAd> interstitialAd_admob;
    std::shared_ptr<platform::admob::RewardedAd> rewardedAd;
    std::vector<std::shared_ptr<platform::admob::NativeAd>> nativeAds;  // one entry per native slot
    std::shared_ptr<platform::ironsource::BannerAd> bannerAd_iS;
    std::shared_ptr<platform::ironsource::InterstitialAd> interstitialAd_iS;

    bool admobinitilization_comp = false;     // AdMob initialised; never cleared
    bool ironSourceitilization_comp = false;  // ironSource initialised; never cleared
    bool ironSourceitilization_fail = false;  // ironSource reported failure; never cleared
    bool Adsinitialization_comp = false;      // an initialisation wait has ended; final for the run
    bool banneradLoaded_admob = false;
    bool banneradhided_admob = false;
    bool banneradLoaded_ironsource = false;
    bool banneradhided_ironsource = false;
    bool forceHideBanner = false;  // read when a banner loads or is shown, never acted on when set
    bool NOADs = false;            // ads removed ("removeads" == 1); never cleared
    bool isInterstitialShowing = false;
    bool isRewardedShowing = false;
    bool allowInterstitial = true;  // the interstitial cool-down is over

    // Settings.
    bool admob_testmode = false;  // use AdMob's published sample units (put in place at start-up)
    std::string appopen_adunitid;
    std::string mrec_adunitid;
    std::string banner_adunitid;
    std::string interstitial_adunitid;
    std::string rewarded_adunitid;
    std::string native_adunitid;
    std::string ironSource_appkey;
    std::string levelplay_banner_adUnitId;
    std::string levelplay_interstitial_adUnitId;
    // The native slots ("NativeAd Assests" in the editor). Shared, not copied: the first game scene's
    // front-end hands over its own list object, so both see every flag either writes.
    std::shared_ptr<std::vector<NativeAdsAsset>> nativeAdsAssets;
    bool isLoadingAnyNativeAd = false;  // one native load at a time across all slots

    bool appopenShowed = false;  // the start-up wait handed the loading screen to an app-open ad
    bool time = false;           // a wait window is open; cleared by whichever WaitForSeconds ends first
    platform::RoutineHandle retryBannerRoutine;
    int32_t loopNetworkAmount = 1;  // last index of the interstitial rotation
    int32_t _currLoopNetwork = 0;   // 0: AdMob's turn, 1: ironSource's turn
    bool allowMREC = false;
    platform::LocalDateTime expireTime;  // meaningful only while appOpenAd is held
    bool isShowingAppOpenAd = false;
    std::vector<platform::RoutineHandle> desNativeRoutines;  // per-slot delayed destroys

    template <class V>
    void fields(V& v) {
        v("admobinitilization_comp", admobinitilization_comp);
        v("ironSourceitilization_comp", ironSourceitilization_comp);
        v("ironSourceitilization_fail", ironSourceitilization_fail);
        v("Adsinitialization_comp", Adsinitialization_comp);
        v("banneradLoaded_admob", banneradLoaded_admob);
        v("banneradhided_admob", banneradhided_admob);
        v("banneradLoaded_ironsource", banneradLoaded_ironsource);
        v("banneradhided_ironsource", banneradhided_ironsource);
        v("forceHideBanner", forceHideBanner);
        v("NOADs", NOADs);
        v("isInterstitialShowing", isInterstitialShowing);
        v("isRewardedShowing", isRewardedShowing);
        v("allowInterstitial", allowInterstitial);
        v("admob_testmode", admob_testmode);
        v("appopen_adunitid", appopen_adunitid);
        v("mrec_adunitid", mrec_adunitid);
        v("banner_adunitid", banner_adunitid);
        v("interstitial_adunitid", interstitial_adunitid);
        v("rewarded_adunitid", rewarded_adunitid);
        v("native_adunitid", native_adunitid);
        v("ironSource_appkey", ironSource_appkey);
        v("levelplay_banner_adUnitId", levelplay_banner_adUnitId);
        v("levelplay_interstitial_adUnitId", levelplay_interstitial_adUnitId);
        v("nativeAdsAssets", nativeAdsAssets);
        v("isLoadingAnyNativeAd", isLoadingAnyNativeAd);
        v("appopenShowed", appopenShowed);
        v("time", time);
        v("loopNetworkAmount", loopNetworkAmount);
        v("_currLoopNetwork", _currLoopNetwork);
        v("allowMREC", allowMREC);
        v("isShowingAppOpenAd", isShowingAppOpenAd);
    }

    // Public operations without arguments, by the names that scenes and scenarios call.
    template <class O>
    static void operations(O& o) {
        o("CheckInitialization", &Admanager::CheckInitialization);
        o("Show_a_BannerAd", &Admanager::Show_a_BannerAd);
        o("DestroyBannerAd", &Admanager::DestroyBannerAd);
        o("SetForceHideBanner", &Admanager::SetForceHideBanner);
        o("RemoveForceHideBaner", &Admanager::RemoveForceHideBaner);
        o("ShowBannerByCheck", &Admanager::ShowBannerByCheck);
        o("HideBannerAdByCheck", &Admanager::HideBannerAdByCheck);
        o("LoadMREC", &Admanager::LoadMREC);
        o("ShowMREC", &Admanager::ShowMREC);
        o("HideMREC", &Admanager::HideMREC);
        o("DestroyMREC", &Admanager::DestroyMREC);
        o("Show_a_InterstitialAd", &Admanager::Show_a_InterstitialAd);
        o("ShowInterstitialWithLoopMediation", &Admanager::ShowInterstitialWithLoopMediation);
        o("Show_a_RewardedAd", &Admanager::Show_a_RewardedAd);
        o("RewardedButtonInteractable", &Admanager::RewardedButtonInteractable);
        o("InitializeNativeArrays", &Admanager::InitializeNativeArrays);
        o("DestroyAllShowedNativeAds", &Admanager::DestroyAllShowedNativeAds);
    }

    // ---- engine hooks: creation, start-up and removal steps ----
    void onCreate() override;
    void start() override;
    void onDestroy() override;

    // ---- start-up ----
    void CheckInitialization();
    // First object of that exact name, active or not, hidden ones passed over; nullptr when there is none.
    platform::SceneObject* FindInActiveObjectByName(std::string_view name) const;

    // ---- banner and medium rectangle ----
    void Show_a_BannerAd();
    void DestroyBannerAd();
    void SetForceHideBanner();
    void RemoveForceHideBaner();
    void ShowBannerByCheck();
    void HideBannerAdByCheck();
    void LoadMREC();
    void ShowMREC();
    void HideMREC();
    void DestroyMREC();

    // ---- interstitials ----
    void Show_a_InterstitialAd();
    void ShowInterstitialWithLoopMediation();

    // ---- rewarded ----
    void Show_a_RewardedAd();
    void RewardedButtonInteractable();

    // ---- native slots (ids index nativeAdsAssets; an id out of range is logged as an error and ignored) ----
    void InitializeNativeArrays();
    void LoadNativeAd(int id);
    void ShowNativeAd(int id);
    void StartRoutineToDestroyNativeAd(int id);
    void DestroyNativeAd(int id);
    void DestroyAllShowedNativeAds();

    // ---- app-open ----
    bool IsAdAvailable() const;

    // Delayed clean-up delays, in seconds of real time.
    static constexpr int kNativeDestroyDelay = 80;
    static constexpr double kNativeRetryBar = 60;

private:
    // Start-up.
    void InitializeAdmob();
    void HandleAdmobInitCompleteAction(const platform::admob::InitializationStatus& initstatus);
    void InitializeironSource();
    void SdkInitializationSuccessEvent(const platform::ironsource::Configuration& configuration);
    void SdkInitializationFailedEvent(const platform::ironsource::InitError& error);
    platform::Routine WaitInitializationAtStart();
    platform::Routine WaitInitializationOnDemand();
    platform::Routine WaitInitializationAndShowRewarded();
    platform::Routine WaitForSeconds(float t);
    bool initializationIncomplete() const;

    // Banner and medium rectangle.
    void LoadBannerAd_Admob();
    void ShowBannerAd_Admob();
    void HideBannerAd_Admob();
    void DestroyBannerAd_Admob();
    void LoadBannerAd_ironSource();
    void ShowBannerad_ironSource();
    void HideBannerad_ironSource();
    void DestroyBannerad_ironSource();
    void LoadMRECAd_Admob();
    void ShowMREC_admob();
    void HideMREC_admob();
    void DestroyMRECAd_Admob();
    platform::Routine BannerRetryRoutine();
    void BannerOnAdLoadedEvent(const platform::ironsource::AdInfo& adInfo);
    void BannerOnAdLoadFailedEvent(const platform::ironsource::AdError& ironSourceError);
    void BannerOnAdClickedEvent(const platform::ironsource::AdInfo& adInfo);
    void BannerOnAdDisplayedEvent(const platform::ironsource::AdInfo& adInfo);
    void BannerOnAdDisplayFailedEvent(const platform::ironsource::AdInfo& adInfo,
                                      const platform::ironsource::AdError& error);
    void BannerOnAdCollapsedEvent(const platform::ironsource::AdInfo& adInfo);
    void BannerOnAdLeftApplicationEvent(const platform::ironsource::AdInfo& adInfo);
    void BannerOnAdExpandedEvent(const platform::ironsource::AdInfo& adInfo);

    // Interstitials.
    void LoadInterstitialAd_Admob();
    void ShowInterstitialAd_Admob();
    void LoadInterstitialAd_ironSource();
    void ShowInterstitialAd_ironSource();
    platform::Routine AllowInterstitial();
    void InterstitialOnAdLoadedEvent(const platform::ironsource::AdInfo& adInfo);
    void InterstitialOnAdLoadFailedEvent(const platform::ironsource::AdError& ironSourceError);
    void InterstitialOnAdDisplayedEvent(const platform::ironsource::AdInfo& adInfo);
    void InterstitialOnAdDisplayFailedEvent(const platform::ironsource::AdInfo& adInfo,
                                            const platform::ironsource::AdError& error);
    void InterstitialOnAdClickedEvent(const platform::ironsource::AdInfo& adInfo);
    void InterstitialOnAdClosedEvent(const platform::ironsource::AdInfo& adInfo);
    void InterstitialOnAdInfoChangedEvent(const platform::ironsource::AdInfo& adInfo);

    // Rewarded.
    void RewardedButtonNotInteractable();
    void RewardedAdComplete();
    void LoadRewardedAd_Admob();
    void ShowRewardedAd_Admob();

    // App-open.
    void LoadAppOpenAd();
    void RegisterEventHandlers(const std::shared_ptr<platform::admob::AppOpenAd>& ad);
    void OnAppStateChanged(platform::admob::AppState state);
    void ShowAppOpenAd();

    // Native slots.
    struct NativeLoadContext;
    platform::Routine DestroyNativeAfterDelay(int id);
    platform::Routine AllowNative(int id);
    void fillNativeSlot(int id, const std::shared_ptr<platform::admob::NativeAd>& ad);
    void onNativeAdLoaded(int id, const std::shared_ptr<platform::admob::NativeAd>& ad);
    void onNativeAdFailed(int id, const platform::admob::LoadAdError& error);
    // The slot, or nullptr after an error line naming `operation` and the id; keeps the parallel arrays
    // as long as the slot list.
    NativeAdsAsset* slot(int id, std::string_view operation);
    // Destroys the slot's held ad when `dropAd`, clears its flags, hides its panel and stops its delayed
    // destroy. False when hiding the panel took the slot away (after an error line naming `operation`).
    bool resetNativeSlot(NativeAdsAsset& s, int id, bool dropAd, std::string_view operation);

    // Scene helpers, by name at the moment of use.
    bool activeSceneIs(int buildIndex) const;
    void deactivateActive(std::string_view name) const;
    void playMenuMusic(bool evenIfPlaying) const;
    void sendToGameManager(std::string_view machine, std::string_view event) const;
    void setRewardedButtons(bool interactable, std::string_view continueLabel, std::string_view hintLabel) const;
    static bool networkReachable();

    platform::ads::HandlerId appStateSubscription_;
    platform::ads::HandlerId mediationInitSuccess_;
    platform::ads::HandlerId mediationInitFailed_;
};
