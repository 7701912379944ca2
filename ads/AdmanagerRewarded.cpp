// Rewarded videos (AdMob) for the game scene's continue and hint. The reward is delivered whenever the ad
// ends, fails to open or is not there at all; it never depends on the ad having been watched to the end.
#include <charconv>

#include "ads/Admanager.h"
#include "platform/services/services.h"

using namespace platform;

namespace {

// Shortest decimal form that reads back as the same double ("10", "2.5").
std::string shortestDecimal(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::to_string(value);
}

}  // namespace

void Admanager::Show_a_RewardedAd() {
    if (NOADs) return;
    if (!networkReachable()) {
        if (SceneObject* message = FindInActiveObjectByName("Nonetworktext")) message->setActive(true);
        sendToGameManager("HintSystem", "nonetwork");
        return;
    }
    RewardedButtonNotInteractable();
    if (Adsinitialization_comp) {
        ShowRewardedAd_Admob();
        return;
    }
    if (SceneObject* screen = FindInActiveObjectByName("loadingforinitialize_gamescene")) screen->setActive(true);
    if (!admobinitilization_comp) InitializeAdmob();
    if (!ironSourceitilization_comp) InitializeironSource();
    stopAllRoutines();
    startRoutine(WaitInitializationAndShowRewarded());
}

void Admanager::ShowRewardedAd_Admob() {
    if (rewardedAd && rewardedAd->CanShowAd()) {
        engine().log().info("RewardedAd Showing_Admob");
        rewardedAd->Show(*this, [this](const admob::Reward& reward) {
            engine().log().info("Rewarded ad rewarded the user. Type: " + reward.type +
                                ", amount: " + shortestDecimal(reward.amount) + ".");
        });
        return;
    }
    engine().log().info("RewardedAd is notReady_Admob");
    RewardedButtonInteractable();
    RewardedAdComplete();
    LoadRewardedAd_Admob();
}

void Admanager::LoadRewardedAd_Admob() {
    if (rewardedAd) {
        rewardedAd->Destroy();
        rewardedAd.reset();
    }
    admob::RewardedAd::Load(
        rewarded_adunitid, admob::AdRequest{}, *this,
        [this](std::shared_ptr<admob::RewardedAd> ad, const std::optional<admob::LoadAdError>& error) {
            if (!ad || error) {
                engine().log().error("Rewarded ad failed to load_admob an ad with error : " +
                                     (error ? error->ToString() : std::string()));
                return;
            }
            if (rewardedAd) {
                // Two requests were in flight and the other one's ad is held (it may be on screen): that one
                // stays and this one is released, so that no ad object is dropped without being destroyed.
                ad->Destroy();
                return;
            }
            engine().log().info("Rewarded ad loaded_admob");
            rewardedAd = ad;
            ad->OnAdFullScreenContentOpened.subscribe(*this, [this] {
                engine().log().info("RewardedAd Showed_Admob");
                isRewardedShowing = true;
            });
            ad->OnAdFullScreenContentFailed.subscribe(*this, [this](const admob::AdError& e) {
                engine().log().info("RewardedAd notShowed_Admob : " + e.GetMessage());
                isRewardedShowing = false;
                RewardedButtonInteractable();
                RewardedAdComplete();
                LoadRewardedAd_Admob();
            });
            ad->OnAdFullScreenContentClosed.subscribe(*this, [this] {
                engine().log().info("RewardedAd Closed_Admob");
                isRewardedShowing = false;
                RewardedButtonInteractable();
                RewardedAdComplete();
                LoadRewardedAd_Admob();
            });
        });
}

void Admanager::RewardedButtonNotInteractable() { setRewardedButtons(false, "Loading...", "  Loading..."); }

void Admanager::RewardedButtonInteractable() { setRewardedButtons(true, "Continue", "  Get Hint"); }

void Admanager::RewardedAdComplete() {
    sendToGameManager("Continuesystem", "rewardedvideocomplete");
    sendToGameManager("HintSystem", "adcomplete");
}
