/*
 * Ties a scene to the ad manager that outlives it. Creation looks the manager up once, copies its
 * NOADs and settles which native-ad slot list is used; after that each update copies three of the
 * manager's flags here, and the button operations pass straight through to it. A manager missing
 * at creation is not looked for again, and one found then may vanish later, so the reference is
 * tested at each use.
 */
#include "front_ends/Admanager_GameScene.h"

#include <algorithm>
#include <string>

#include "platform/core/engine.h"
#include "platform/fsm/state_machine.h"

using namespace platform;

void Admanager_GameScene::onCreate() {
    adManager = engine().findComponent<Admanager>();
    Admanager* manager = adManager.get();
    if (!manager) return;  // inert for the life of the scene
    NOADs = manager->NOADs;
    handOverSlots(*manager);
}

// Ends in one of two ways: the manager adopts this scene's list, or the slots it already holds
// receive this scene's elements.
void Admanager_GameScene::handOverSlots(Admanager& manager) {
    // The list is a public, field-bound pointer and may be null; an empty list keeps the
    // dereferences below valid.
    if (!nativeAdsAssets) nativeAdsAssets = std::make_shared<std::vector<NativeAdsAsset>>();
    // An empty list counts as no list: if this scene has no slots either, the next one can still
    // supply them.
    if (!manager.nativeAdsAssets || manager.nativeAdsAssets->empty()) {
        // The very list object: this scene's editor values, preLoadOnStart included, become the slot state.
        manager.nativeAdsAssets = nativeAdsAssets;
        manager.InitializeNativeArrays();
        engine().log().info("adManager nativeAdsAssets setted");
        return;
    }

    std::vector<NativeAdsAsset>& held = *manager.nativeAdsAssets;
    const std::vector<NativeAdsAsset>& mine = *nativeAdsAssets;
    if (mine.size() != held.size()) {
        std::string what = "Admanager_GameScene on \"" + object().name() + "\": this scene has " +
                           std::to_string(mine.size()) + " native ad slots but the manager holds " +
                           std::to_string(held.size()) + "; ";
        // The reported ranges are zero-based and inclusive: 5 slots here against 3 held names
        // slots 3 to 4 of this scene, and 2 against 5 names the manager's slots 2 to 4. The sizes
        // differ here, so the larger is at least 1 and the subtraction cannot wrap.
        what += mine.size() > held.size() ? "slots " + std::to_string(held.size()) + " to " +
                                                std::to_string(mine.size() - 1) + " of this scene get no ads"
                                          : "the manager's slots " + std::to_string(mine.size()) + " to " +
                                                std::to_string(held.size() - 1) + " are left without elements";
        engine().log().error(what);
    }
    // Element references only: the manager's flags and held ads stay, this scene's flag values are ignored.
    const size_t shared = std::min(mine.size(), held.size());
    for (size_t j = 0; j < shared; ++j) held[j].takeElementsFrom(mine[j]);
    engine().log().info("adManager nativeAdsAssets resetted");
}

// The copies are as old as the last update, and nativeAdsInitialized() answers from one of them.
// If the manager goes away, they keep their last values.
void Admanager_GameScene::update() {
    Admanager* manager = adManager.get();
    if (!manager) return;
    admobInitializationComp = manager->admobinitilization_comp;
    interstitialShowing = manager->isInterstitialShowing;
    rewardedShowing = manager->isRewardedShowing;
}

// ---- forwards ----

void Admanager_GameScene::Show_a_InterstitialAd() {
    if (Admanager* m = adManager.get()) m->ShowInterstitialWithLoopMediation();
}

void Admanager_GameScene::Show_a_RewardedAd() {
    if (Admanager* m = adManager.get()) m->Show_a_RewardedAd();
}

void Admanager_GameScene::ShowBannerAd() {
    if (Admanager* m = adManager.get()) m->Show_a_BannerAd();
}

void Admanager_GameScene::SetForceHideBanner() {
    if (Admanager* m = adManager.get()) m->SetForceHideBanner();
}

void Admanager_GameScene::RemoveForceHideBanner() {
    if (Admanager* m = adManager.get()) m->RemoveForceHideBaner();
}

void Admanager_GameScene::HideBanner() {
    if (Admanager* m = adManager.get()) m->HideBannerAdByCheck();
}

void Admanager_GameScene::ShowHidedBanner() {
    if (Admanager* m = adManager.get()) m->ShowBannerByCheck();
}

void Admanager_GameScene::DestroyBannerAd() {
    if (Admanager* m = adManager.get()) m->HideBannerAdByCheck();
}

void Admanager_GameScene::DestroyNative() {
    if (Admanager* m = adManager.get()) m->DestroyAllShowedNativeAds();
}

void Admanager_GameScene::InitializationNoNetwork() {
    Admanager* m = adManager.get();
    if (!m) return;
    // Comes before the lookups, so it happens even in a scene without a GameManager or a
    // HintSystem machine.
    m->RewardedButtonInteractable();
    SceneObject* gameManager = engine().find("GameManager");
    if (!gameManager) return;
    if (StateMachine* hints = StateMachine::find(*gameManager, "HintSystem")) hints->sendEvent("nonetwork");
}
