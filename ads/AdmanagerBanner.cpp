// The bottom banner (AdMob, with an ironSource banner standing in while AdMob fails and a retry a minute of
// game time later) and the main menu's medium rectangle.
#include "ads/Admanager.h"

using namespace platform;

namespace {
// Measured with waitSeconds, so the countdown follows game time; the interstitial cool-down uses
// waitRealSeconds instead.
constexpr double kBannerRetryDelay = 60;  // seconds of game time before AdMob is asked again
}

// ---- public ----

void Admanager::Show_a_BannerAd() {
    if (NOADs) return;
    // Only a loaded and hidden AdMob banner can be shown again without a request. After a failed
    // load banneradLoaded_admob is false, so the retry routine that calls this method takes the
    // load branch.
    if (banneradLoaded_admob && banneradhided_admob)
        ShowBannerAd_Admob();
    else
        LoadBannerAd_Admob();  // also reloads a banner that is loaded and visible
    // This call already does what the pending retry would do, so the retry is dropped; otherwise
    // it would hide the banner and ask again later.
    if (retryBannerRoutine) {
        stopRoutine(retryBannerRoutine);
        retryBannerRoutine = {};
    }
}

void Admanager::DestroyBannerAd() {
    if (banneradLoaded_admob) DestroyBannerAd_Admob();
    if (banneradLoaded_ironsource) DestroyBannerad_ironSource();
}

// Only the flag changes: a banner already on screen stays until a hide method runs. The show
// methods and both load handlers read the flag.
void Admanager::SetForceHideBanner() { forceHideBanner = true; }

// Shows nothing by itself; a hidden banner comes back with the next show call, such as
// ShowBannerByCheck.
void Admanager::RemoveForceHideBaner() { forceHideBanner = false; }

void Admanager::ShowBannerByCheck() {
    if (banneradLoaded_admob && banneradhided_admob) {
        ShowBannerAd_Admob();
        return;
    }
    if (banneradLoaded_ironsource && banneradhided_ironsource) ShowBannerad_ironSource();
}

void Admanager::HideBannerAdByCheck() {
    if (banneradLoaded_admob && !banneradhided_admob) HideBannerAd_Admob();
    if (banneradLoaded_ironsource && !banneradhided_ironsource) HideBannerad_ironSource();
}

void Admanager::LoadMREC() {
    if (NOADs) return;
    // MREC is set as soon as a request starts and reset when it fails, so a null pointer means
    // that a new request is needed.
    if (MREC)
        ShowMREC_admob();  // loaded or still loading: no second request
    else
        LoadMRECAd_Admob();
}

void Admanager::ShowMREC() { ShowMREC_admob(); }
void Admanager::HideMREC() { HideMREC_admob(); }
void Admanager::DestroyMREC() { DestroyMRECAd_Admob(); }

// ---- AdMob banner ----

void Admanager::LoadBannerAd_Admob() {
    if (bannerView) bannerView->Destroy();  // the flags stay until the new view answers
    bannerView = admob::BannerView::Create(
        banner_adunitid,
        admob::AdSize::GetCurrentOrientationAnchoredAdaptiveBannerAdSizeWithWidth(admob::AdSize::FullWidth),
        admob::AdPosition::Bottom);
    // The handlers are attached before LoadAd so that no answer can come before someone listens.
    bannerView->OnBannerAdLoaded.subscribe(*this, [this] {
        engine().log().info("BannerAd Loaded_Admob");
        banneradLoaded_admob = true;
        // A load can finish after the player has left scene 1 or after a force hide. Hiding here
        // also sets banneradhided_admob, which leaves the banner in the loaded and hidden state
        // that ShowBannerByCheck looks for.
        if (!activeSceneIs(1) || forceHideBanner) HideBannerAd_Admob();
    });
    bannerView->OnBannerAdLoadFailed.subscribe(*this, [this](const admob::LoadAdError& error) {
        // The flag can still be true from an earlier view that this request replaced. Destroying
        // clears both flags, so the next Show_a_BannerAd loads instead of showing a dead view.
        if (banneradLoaded_admob) DestroyBannerAd_Admob();
        banneradLoaded_admob = false;
        // A retry already stored is not stopped; the new one takes the field.
        retryBannerRoutine = startRoutine(BannerRetryRoutine());
        engine().log().info("BannerAd notLoaded_Admob : " + error.GetMessage());
        engine().log().info("rtry cortn started");
        // On a first failure no ironSource banner is loaded, so one is requested. If AdMob fails
        // again after the retry routine has hidden that banner, it is loaded and hidden, and it is
        // simply shown again.
        if (banneradLoaded_ironsource && banneradhided_ironsource)
            ShowBannerad_ironSource();
        else
            LoadBannerAd_ironSource();
    });
    bannerView->OnAdPaid.subscribe(*this, [this](const admob::AdValue& value) {
        engine().log().info("BannerAd paid_Admob : " + std::to_string(value.value));
    });
    bannerView->LoadAd(admob::AdRequest{});
}

void Admanager::ShowBannerAd_Admob() {
    // Returning before the flag changes keeps banneradhided_admob true during a force hide, so the
    // banner can still be shown once the force hide is removed.
    if (!bannerView || forceHideBanner) return;
    bannerView->Show();
    banneradhided_admob = false;
    engine().log().info("BannerAd Showed_Admob");
}

void Admanager::HideBannerAd_Admob() {
    if (!bannerView) return;
    bannerView->Hide();
    banneradhided_admob = true;
    engine().log().info("BannerAd Hided_Admob");
}

// Both flags go back to false together with the view; a loaded flag without a view would make
// Show_a_BannerAd choose a show that does nothing.
void Admanager::DestroyBannerAd_Admob() {
    if (!bannerView) return;
    bannerView->Destroy();
    bannerView.reset();
    banneradLoaded_admob = false;
    banneradhided_admob = false;
    engine().log().info("BannerAd Destroyed_Admob");
}

Routine Admanager::BannerRetryRoutine() {
    // After a failed load the next request comes about 61 seconds of game time later: 60 here and
    // 1 after the hide. If that request fails too, its handler starts a new routine, so the cycle
    // goes on while scene 1 is active.
    co_await waitSeconds(kBannerRetryDelay);
    if (activeSceneIs(1)) {
        HideBannerAdByCheck();
        engine().log().info("des called");
        co_await waitSeconds(1);
        engine().log().info("ad called");
        // Stops the routine stored in retryBannerRoutine, which is this one; the rest of this step still runs.
        Show_a_BannerAd();
    }
    engine().log().info("rtry cortn finish");
    // Outside scene 1 no request is made and the cycle ends here; the cleared field tells
    // Show_a_BannerAd that no retry is pending.
    retryBannerRoutine = {};
}

// ---- ironSource banner ----

void Admanager::LoadBannerAd_ironSource() {
    if (bannerAd_iS) bannerAd_iS->DestroyAd();
    ironsource::BannerConfig config;
    config.size = ironsource::AdSize::Banner;
    config.position = ironsource::BannerPosition::BottomCenter;
    // The banner appears on loading without a ShowAd call, which is why BannerOnAdLoadedEvent has
    // to hide it when it is not wanted.
    config.displayOnLoad = true;
    bannerAd_iS = ironsource::BannerAd::Create(levelplay_banner_adUnitId, config);
    using ironsource::AdError;
    using ironsource::AdInfo;
    bannerAd_iS->OnAdLoaded.subscribe(*this, [this](const AdInfo& i) { BannerOnAdLoadedEvent(i); });
    bannerAd_iS->OnAdLoadFailed.subscribe(*this, [this](const AdError& e) { BannerOnAdLoadFailedEvent(e); });
    bannerAd_iS->OnAdDisplayed.subscribe(*this, [this](const AdInfo& i) { BannerOnAdDisplayedEvent(i); });
    bannerAd_iS->OnAdDisplayFailed.subscribe(
        *this, [this](const AdInfo& i, const AdError& e) { BannerOnAdDisplayFailedEvent(i, e); });
    bannerAd_iS->OnAdClicked.subscribe(*this, [this](const AdInfo& i) { BannerOnAdClickedEvent(i); });
    bannerAd_iS->OnAdCollapsed.subscribe(*this, [this](const AdInfo& i) { BannerOnAdCollapsedEvent(i); });
    bannerAd_iS->OnAdLeftApplication.subscribe(*this, [this](const AdInfo& i) { BannerOnAdLeftApplicationEvent(i); });
    bannerAd_iS->OnAdExpanded.subscribe(*this, [this](const AdInfo& i) { BannerOnAdExpandedEvent(i); });
    bannerAd_iS->LoadAd();
}

void Admanager::BannerOnAdLoadedEvent(const ironsource::AdInfo&) {
    engine().log().info("BannerAd Loaded_ironSource");
    // Hiding sets banneradhided_ironsource; with the loaded flag set next, ShowBannerByCheck can
    // bring the banner up later.
    if (!activeSceneIs(1) || forceHideBanner) HideBannerad_ironSource();
    banneradLoaded_ironsource = true;
}

void Admanager::BannerOnAdLoadFailedEvent(const ironsource::AdError& ironSourceError) {
    // No retry is started for ironSource. Its next request comes from the AdMob failure handler,
    // which loads a new banner because the loaded flag is now false.
    if (banneradLoaded_ironsource) DestroyBannerad_ironSource();
    banneradLoaded_ironsource = false;
    engine().log().info("BannerAd notLoaded_ironSource : " + ironSourceError.errorMessage);
    engine().log().info("Adsources Not Filled Adrequest_bannerAd");
}

void Admanager::BannerOnAdClickedEvent(const ironsource::AdInfo&) {}
void Admanager::BannerOnAdDisplayedEvent(const ironsource::AdInfo&) {}
void Admanager::BannerOnAdDisplayFailedEvent(const ironsource::AdInfo&, const ironsource::AdError&) {}
void Admanager::BannerOnAdCollapsedEvent(const ironsource::AdInfo&) {}
void Admanager::BannerOnAdLeftApplicationEvent(const ironsource::AdInfo&) {}
void Admanager::BannerOnAdExpandedEvent(const ironsource::AdInfo&) {}

void Admanager::ShowBannerad_ironSource() {
    // As with AdMob, the hidden flag stays untouched during a force hide, so a later show call
    // still finds the banner.
    if (forceHideBanner) return;
    if (bannerAd_iS) bannerAd_iS->ShowAd();
    banneradhided_ironsource = false;
    engine().log().info("BannerAd show_ironSource");
}

void Admanager::HideBannerad_ironSource() {
    if (bannerAd_iS) bannerAd_iS->HideAd();
    banneradhided_ironsource = true;
    engine().log().info("BannerAd hide_ironSource");
}

void Admanager::DestroyBannerad_ironSource() {
    // Only the object calls depend on the pointer; the flags are cleared even when no banner is
    // held.
    if (bannerAd_iS) {
        bannerAd_iS->DestroyAd();
        bannerAd_iS.reset();
    }
    banneradLoaded_ironsource = false;
    banneradhided_ironsource = false;
    engine().log().info("BannerAd Destroyed_ironSource");
}

// ---- medium rectangle ----

void Admanager::LoadMRECAd_Admob() {
    if (MREC) MREC->Destroy();
    MREC = admob::BannerView::Create(mrec_adunitid, admob::AdSize::MediumRectangle(), admob::AdPosition::TopLeft);
    MREC->OnBannerAdLoaded.subscribe(*this, [this] {
        engine().log().info("MREC Loaded_Admob");
        // The rectangle belongs to scene 0 and needs allowMREC. If either no longer holds when the
        // load finishes, it is hidden but kept, and ShowMREC can reveal it without a new request.
        if (!(allowMREC && activeSceneIs(0))) HideMREC_admob();
    });
    MREC->OnBannerAdLoadFailed.subscribe(*this, [this](const admob::LoadAdError& error) {
        engine().log().info("MREC notLoaded_Admob : " + error.GetMessage());
        // Resetting MREC makes the next LoadMREC send a new request; there is no timed retry here.
        DestroyMRECAd_Admob();
    });
    MREC->OnAdPaid.subscribe(*this, [this](const admob::AdValue& value) {
        engine().log().info("MREC paid_Admob : " + std::to_string(value.value));
    });
    MREC->LoadAd(admob::AdRequest{});
}

void Admanager::ShowMREC_admob() {
    if (!MREC) return;
    MREC->Show();
    engine().log().info("MREC Showed_Admob");
}

void Admanager::HideMREC_admob() {
    if (!MREC) return;
    MREC->Hide();
    engine().log().info("MREC Hide_Admob");
}

void Admanager::DestroyMRECAd_Admob() {
    if (!MREC) return;
    MREC->Destroy();
    MREC.reset();
    engine().log().info("MREC Destroyed_Admob");
}
