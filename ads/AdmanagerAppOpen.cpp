// App-open ads (AdMob): shown once over the menu's loading screen at launch when one is ready in time, and
// on every return to the foreground. A loaded ad counts as available for 4 hours of the local clock.
#include "ads/Admanager.h"
#include "platform/services/services.h"

using namespace platform;

namespace {
constexpr int64_t kAppOpenLifetimeHours = 4;
}

void Admanager::LoadAppOpenAd() {
    if (appOpenAd) {
        appOpenAd->Destroy();
        appOpenAd.reset();
    }
    engine().log().info("Loading the app open ad.");
    admob::AppOpenAd::Load(
        appopen_adunitid, admob::AdRequest{}, *this,
        [this](std::shared_ptr<admob::AppOpenAd> ad, const std::optional<admob::LoadAdError>& error) {
            if (ad && !error && appOpenAd) {
                // Two requests were in flight and the other one's ad is held (it may be on screen): that one
                // stays and this one is released, so that no ad object is dropped without being destroyed.
                ad->Destroy();
                return;
            }
            if (ad && !error) {
                engine().log().info("App open ad loaded");
                expireTime = device().clock().now().addHours(kAppOpenLifetimeHours);
                appOpenAd = ad;
                RegisterEventHandlers(ad);
                return;
            }
            engine().log().error("app open ad failed to load an ad with error : " +
                                 (error ? error->GetMessage() : std::string()));
            // Set to none only when nothing is held: a held ad comes from a later answer of another request
            // and is neither dropped undestroyed nor taken off the screen by this failure.
        });
}

bool Admanager::IsAdAvailable() const {
    if (isShowingAppOpenAd || !appOpenAd) return false;
    return device().clock().now() < expireTime;
}

void Admanager::RegisterEventHandlers(const std::shared_ptr<admob::AppOpenAd>& ad) {
    // Closing and failing to open both end a start-up hand-off and load the next ad.
    auto afterFullScreen = [this] {
        isShowingAppOpenAd = false;
        if (appopenShowed) {
            deactivateActive("loadingforinitialize");
            playMenuMusic(false);
            appopenShowed = false;
        }
        LoadAppOpenAd();
    };
    ad->OnAdPaid.subscribe(*this, [this](const admob::AdValue& value) {
        engine().log().info("App open ad paid " + std::to_string(value.value) + " " + value.currencyCode + ".");
    });
    ad->OnAdImpressionRecorded.subscribe(*this, [this] { engine().log().info("App open ad recorded an impression."); });
    ad->OnAdFullScreenContentOpened.subscribe(*this, [this] {
        engine().log().info("App open ad full screen content opened.");
        isShowingAppOpenAd = true;
    });
    ad->OnAdFullScreenContentClosed.subscribe(*this, [this, afterFullScreen] {
        engine().log().info("App open ad full screen content closed.");
        afterFullScreen();
    });
    ad->OnAdFullScreenContentFailed.subscribe(*this, [this, afterFullScreen](const admob::AdError& error) {
        engine().log().error("App open ad failed to open full screen content with error : " + error.GetMessage());
        afterFullScreen();
    });
}

void Admanager::OnAppStateChanged(admob::AppState state) {
    engine().log().info("App State changed to : " + std::string(admob::ToString(state)));
    if (state == admob::AppState::Foreground) ShowAppOpenAd();
}

void Admanager::ShowAppOpenAd() {
    if (!admobinitilization_comp) return;
    if (IsAdAvailable()) {
        engine().log().info("Showing app open ad.");
        appOpenAd->Show();
        return;
    }
    engine().log().info("App open ad is not ready yet.");
    // The ad on screen is not reloaded under the player: destroyed there, it would never report its close,
    // and a start-up hand-off would leave the loading screen up for good. Its closed handler reloads.
    if (isShowingAppOpenAd) return;
    LoadAppOpenAd();  // destroys a stale ad first
}
