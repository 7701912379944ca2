#pragma once
// The game scene's way to the persistent ad manager. Buttons and state machines call the operations below;
// each forwards to the manager and does nothing while there is none (a destroyed manager counts as none).
// The component also carries the scene's native-ad slots and hands them to the manager when it is created,
// which happens before any component of the scene starts, so the native-ad controller finds them in place.
//
// Hand-over of the slots. The first game scene loaded while the manager holds no slots gives the manager its
// very list object: from then on the manager and that front-end see every flag either writes, and the slot
// count is fixed. Every later game scene only re-points the manager's slots at its own element objects, index
// by index; the manager's flags, and any ad it holds, carry over. A later scene with a different number of
// slots is a scene error: it is logged, only the slots both lists have are re-pointed, and the scene's extra
// slots stay without ads (the manager's count never changes, so no slot id can run past its arrays).
#include <memory>
#include <vector>

#include "ads/Admanager.h"
#include "ads/NativeAdsAsset.h"
#include "ads/NativeAdsHost.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"

class Admanager_GameScene : public NativeAdsHost {
    PLATFORM_COMPONENT(Admanager_GameScene)

public:
    platform::Ref<Admanager> adManager;    // found when created; absent when there is none
    bool NOADs = false;                    // the manager's NOADs when this was created; not refreshed
    bool admobInitializationComp = false;  // the manager's admobinitilization_comp, every frame
    bool interstitialShowing = false;      // the manager's isInterstitialShowing, every frame
    bool rewardedShowing = false;          // the manager's isRewardedShowing, every frame
    // This scene's slots; slot j here is slot j of the manager.
    std::shared_ptr<std::vector<NativeAdsAsset>> nativeAdsAssets = std::make_shared<std::vector<NativeAdsAsset>>();

    template <class V>
    void fields(V& v) {
        v("adManager", adManager);
        v("NOADs", NOADs);
        v("admobInitializationComp", admobInitializationComp);
        v("interstitialShowing", interstitialShowing);
        v("rewardedShowing", rewardedShowing);
        v("nativeAdsAssets", nativeAdsAssets);
    }

    template <class O>
    static void operations(O& o) {
        o("Show_a_InterstitialAd", &Admanager_GameScene::Show_a_InterstitialAd);
        o("Show_a_RewardedAd", &Admanager_GameScene::Show_a_RewardedAd);
        o("ShowBannerAd", &Admanager_GameScene::ShowBannerAd);
        o("SetForceHideBanner", &Admanager_GameScene::SetForceHideBanner);
        o("RemoveForceHideBanner", &Admanager_GameScene::RemoveForceHideBanner);
        o("HideBanner", &Admanager_GameScene::HideBanner);
        o("ShowHidedBanner", &Admanager_GameScene::ShowHidedBanner);
        o("DestroyBannerAd", &Admanager_GameScene::DestroyBannerAd);
        o("DestroyNative", &Admanager_GameScene::DestroyNative);
        o("InitializationNoNetwork", &Admanager_GameScene::InitializationNoNetwork);
    }

    void onCreate() override;
    void update() override;

    Admanager* nativeAdsManager() const override { return adManager.get(); }
    bool nativeAdsInitialized() const override { return admobInitializationComp; }

    void Show_a_InterstitialAd();
    void Show_a_RewardedAd();
    void ShowBannerAd();
    void SetForceHideBanner();
    void RemoveForceHideBanner();
    void HideBanner();
    void ShowHidedBanner();
    // Hides the banner, as HideBanner does; it is not destroyed, and ShowHidedBanner brings it back.
    void DestroyBannerAd();
    void DestroyNative();
    // Makes the rewarded buttons usable again and tells the hint machine there is no network.
    void InitializationNoNetwork();

private:
    void handOverSlots(Admanager& manager);
};
