// Interstitials from AdMob and ironSource: one of each kept loaded, a rotation between the two networks and
// a cool-down of a minute of real time after every close.
#include "ads/Admanager.h"

using namespace platform;

namespace {
// Waited out by AllowInterstitial in real time, so pausing or slowing the game does not stretch
// it.
constexpr double kInterstitialCoolDown = 60;  // seconds of real time
}

void Admanager::Show_a_InterstitialAd() {
    if (NOADs) return;
    // Both networks' close handlers clear this flag and AllowInterstitial sets it again, so
    // closing an ironSource ad also holds back this method.
    if (allowInterstitial)
        ShowInterstitialAd_Admob();
    else
        engine().log().info("To Early For interstitialAD");
}

void Admanager::ShowInterstitialWithLoopMediation() {
    if (NOADs) return;
    // Turn 0 is AdMob and turn 1 is ironSource. The ironSource turn does not look at
    // allowInterstitial; only AdMob's turn does.
    if (_currLoopNetwork == 1) {
        ShowInterstitialAd_ironSource();
    } else if (_currLoopNetwork == 0) {
        if (allowInterstitial) {
            ShowInterstitialAd_Admob();
        } else {
            // AdMob's turn during the cool-down goes to ironSource; the advance below brings AdMob back next.
            _currLoopNetwork = 1;
            ShowInterstitialAd_ironSource();
        }
    }
    // loopNetworkAmount is compared as the last turn number, not as a count. With a value of 1 the
    // turns run 0, 1, 0, 1. The turn moves on even when no ad could be shown.
    if (_currLoopNetwork == loopNetworkAmount)
        _currLoopNetwork = 0;
    else
        ++_currLoopNetwork;
}

// ---- AdMob ----

void Admanager::ShowInterstitialAd_Admob() {
    // When AdMob has nothing to show, a new ad is requested for a later call and ironSource gets
    // this one. ShowInterstitialAd_ironSource never calls back to AdMob, so the fallback cannot
    // loop.
    if (interstitialAd_admob && interstitialAd_admob->CanShowAd()) {
        interstitialAd_admob->Show();
        engine().log().info("InterstitialAd Showing_Admob.");
        return;
    }
    engine().log().info("InterstitialAd is notReady_Admob.");
    LoadInterstitialAd_Admob();
    ShowInterstitialAd_ironSource();
}

void Admanager::LoadInterstitialAd_Admob() {
    // The pointer must be empty before the request: the callback below takes a held ad as the
    // result of another request and would destroy the newly loaded one.
    if (interstitialAd_admob) {
        interstitialAd_admob->Destroy();
        interstitialAd_admob.reset();
    }
    admob::InterstitialAd::Load(
        interstitial_adunitid, admob::AdRequest{}, *this,
        [this](std::shared_ptr<admob::InterstitialAd> ad, const std::optional<admob::LoadAdError>& error) {
            // After a failure the pointer stays null and nothing is retried here; the next
            // ShowInterstitialAd_Admob finds no ad and requests one.
            if (!ad || error) {
                engine().log().error("interstitial ad failed to load_Admob an ad with error : " +
                                     (error ? error->ToString() : std::string()));
                return;
            }
            if (interstitialAd_admob) {
                // Two requests were in flight and the other one's ad is held (it may be on screen): that one
                // stays and this one is released, so that no ad object is dropped without being destroyed.
                ad->Destroy();
                return;
            }
            engine().log().info("Interstitial ad loaded_Admob");
            interstitialAd_admob = ad;
            // The handlers capture only the manager. Capturing the shared pointer to the ad in its
            // own handlers would make the ad keep itself alive.
            ad->OnAdFullScreenContentOpened.subscribe(*this, [this] {
                engine().log().info("InterstitialAd Showed_Admob");
                isInterstitialShowing = true;
            });
            // The ad never opened, so no cool-down starts. A replacement is requested and
            // ironSource takes over this showing at once.
            ad->OnAdFullScreenContentFailed.subscribe(*this, [this](const admob::AdError& e) {
                engine().log().info("InterstitialAd notShowed_Admob : " + e.GetMessage());
                isInterstitialShowing = false;
                LoadInterstitialAd_Admob();
                ShowInterstitialAd_ironSource();
            });
            ad->OnAdFullScreenContentClosed.subscribe(*this, [this] {
                engine().log().info("InterstitialAd Closed_Admob");
                isInterstitialShowing = false;
                // A shown ad is used up; this call destroys it and requests the next, so that one
                // can be ready when the cool-down ends.
                LoadInterstitialAd_Admob();
                allowInterstitial = false;
                startRoutine(AllowInterstitial());
            });
        });
}

// ---- ironSource ----

void Admanager::ShowInterstitialAd_ironSource() {
    // This is the last step of the fallback: if ironSource is not ready either, no ad appears and
    // only a load for a later call is started.
    if (interstitialAd_iS && interstitialAd_iS->IsAdReady()) {
        interstitialAd_iS->ShowAd();
        engine().log().info("InterstitialAd Showing_ironSource");
        return;
    }
    engine().log().info("InterstitialAd notReady_ironSource");
    engine().log().info("Adsources Not Filled Adrequest_interstitialAd");
    LoadInterstitialAd_ironSource();
}

void Admanager::LoadInterstitialAd_ironSource() {
    // The previous ad is destroyed before its pointer is overwritten, and each load uses a new
    // object, so all handlers have to be attached again below.
    if (interstitialAd_iS) interstitialAd_iS->DestroyAd();
    interstitialAd_iS = ironsource::InterstitialAd::Create(levelplay_interstitial_adUnitId);
    using ironsource::AdError;
    using ironsource::AdInfo;
    auto& ad = *interstitialAd_iS;
    ad.OnAdLoaded.subscribe(*this, [this](const AdInfo& i) { InterstitialOnAdLoadedEvent(i); });
    ad.OnAdLoadFailed.subscribe(*this, [this](const AdError& e) { InterstitialOnAdLoadFailedEvent(e); });
    ad.OnAdDisplayed.subscribe(*this, [this](const AdInfo& i) { InterstitialOnAdDisplayedEvent(i); });
    ad.OnAdDisplayFailed.subscribe(
        *this, [this](const AdInfo& i, const AdError& e) { InterstitialOnAdDisplayFailedEvent(i, e); });
    ad.OnAdClicked.subscribe(*this, [this](const AdInfo& i) { InterstitialOnAdClickedEvent(i); });
    ad.OnAdClosed.subscribe(*this, [this](const AdInfo& i) { InterstitialOnAdClosedEvent(i); });
    ad.OnAdInfoChanged.subscribe(*this, [this](const AdInfo& i) { InterstitialOnAdInfoChangedEvent(i); });
    ad.LoadAd();
}

void Admanager::InterstitialOnAdLoadedEvent(const ironsource::AdInfo&) {
    engine().log().info("InterstitialAd Loaded_ironSource");
}

// Only logs. The ad object stays but is not ready, so the next ShowInterstitialAd_ironSource
// starts another load.
void Admanager::InterstitialOnAdLoadFailedEvent(const ironsource::AdError& ironSourceError) {
    engine().log().info("InterstitialAd notLoaded_ironSource : " + ironSourceError.errorMessage);
}

void Admanager::InterstitialOnAdDisplayedEvent(const ironsource::AdInfo&) {
    engine().log().info("InterstitialAd Showed_ironSource");
    isInterstitialShowing = true;
}

// Unlike the AdMob handler, this one does not try the other network; it only prepares a new ad.
void Admanager::InterstitialOnAdDisplayFailedEvent(const ironsource::AdInfo&, const ironsource::AdError& error) {
    engine().log().info("InterstitialAd notShowed_ironSource : " + error.errorMessage);
    isInterstitialShowing = false;
    LoadInterstitialAd_ironSource();
}

void Admanager::InterstitialOnAdClickedEvent(const ironsource::AdInfo&) {}

void Admanager::InterstitialOnAdClosedEvent(const ironsource::AdInfo&) {
    engine().log().info("InterstitialAd Closed_ironSource");
    isInterstitialShowing = false;
    LoadInterstitialAd_ironSource();
    // The flag is shared with AdMob, so this close starts the same cool-down. It is cleared before
    // the routine that will set it again.
    allowInterstitial = false;
    startRoutine(AllowInterstitial());
}

void Admanager::InterstitialOnAdInfoChangedEvent(const ironsource::AdInfo&) {}

// Earlier cool-downs are not stopped: the first to end lets interstitials through again.
Routine Admanager::AllowInterstitial() {
    // Example: with closes at 0 and 30 seconds, the first routine sets the flag at 60 seconds, and
    // the second sets it again at 90.
    co_await waitRealSeconds(kInterstitialCoolDown);
    allowInterstitial = true;
}
