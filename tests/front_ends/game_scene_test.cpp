// The game-scene front-end: the hand-over of the native slots (the list object the first time, element
// references afterwards), native callbacks that arrive after a scene change, the mirrored flags and the
// forwarded operations.
#include "front_ends/front_end_world.h"

namespace fetest {

using namespace platform;

namespace {

using GameScene = FrontEndWorld;

// Out of the camera's range: only preloads ask for ads.
const std::vector<SlotSpec> kFarSlots = {{{0, 0, 50}}, {{1, 0, 50}}};

// ---- hand-over ----

TEST_F(GameScene, TheFirstSceneGivesTheManagerItsVeryList) {
    // The slots must be set before the scene is loaded, because the fixture reads them while it
    // builds the scene.
    slots = kFarSlots;
    startGame();
    EXPECT_EQ(logged("adManager nativeAdsAssets setted"), 1);
    EXPECT_EQ(logged("adManager nativeAdsAssets resetted"), 0);
    Admanager& m = manager();
    // Compares the addresses of the two lists, not their contents; the writes below rely on this
    // identity.
    ASSERT_EQ(m.nativeAdsAssets.get(), frontEnd().nativeAdsAssets.get());
    EXPECT_EQ(m.nativeAds.size(), 2u);
    EXPECT_EQ(m.desNativeRoutines.size(), 2u);
    // One list: what either writes, both see.
    (*frontEnd().nativeAdsAssets)[1].isVisible = true;
    EXPECT_TRUE(slot(1).isVisible);
    slot(0).disallowThisNative = true;
    EXPECT_TRUE((*frontEnd().nativeAdsAssets)[0].disallowThisNative);
}

// The manager outlives the scene and keeps its own list from the first one. A later scene only
// replaces the element references inside that list, so flags and loaded ads stay with the slot.
TEST_F(GameScene, ALaterSceneRepointsTheElementsAndKeepsFlagsAndHeldAds) {
    // Slot 0 preloads and slot 1 does not. The second scene swaps the two flags, so taking them
    // over by mistake would show up as a load of slot 1.
    slots = {{{0, 0, 50}, true}, {{1, 0, 50}}};
    startGame();
    ASSERT_TRUE(stepUntil([&] { return slot(0).isLoaded; }, 2)) << dumpLog();
    // Held across the scene change to show that the old element really is destroyed, and that the
    // slot must point elsewhere.
    const Ref<SceneObject> oldImage = panels[0].image;

    slots = {{{0, 0, 50}}, {{1, 0, 50}, true}};  // this scene's own flags are ignored
    load(1);
    EXPECT_EQ(logged("adManager nativeAdsAssets resetted"), 1);
    EXPECT_FALSE(oldImage);  // gone with its scene
    EXPECT_NE(manager().nativeAdsAssets.get(), frontEnd().nativeAdsAssets.get());
    // The fixture refills panels on each game scene it builds, so these are the new scene's
    // elements.
    EXPECT_EQ(slot(0).nativeAdImage.get(), panels[0].image.get());
    EXPECT_EQ(slot(1).nativeAdcallToAction.get(), panels[1].cta.get());
    EXPECT_TRUE(slot(0).isLoaded);
    EXPECT_FALSE(slot(1).preLoadOnStart);
    // Longer than the 0.5 s an answer takes, which gives a wrongly started preload time to appear
    // in the log.
    stepSeconds(1);
    EXPECT_EQ(logged("Native ad loading : 1"), 0);
    EXPECT_FALSE(loggedError()) << dumpLog();
}

TEST_F(GameScene, AnAdLoadedInOneSceneAndNeverSeenIsFilledIntoTheNextScenesPanel) {
    slots = {{{0, 0, 50}, true}};
    startGame();
    ASSERT_TRUE(stepUntil([&] { return slot(0).isLoaded; }, 2)) << dumpLog();
    panels[0].headline->getComponent<Text>()->text = "";
    frontEnd().DestroyNative();  // the scene's exit: the unseen ad stays held, its fill is undone
    EXPECT_TRUE(slot(0).isLoaded);
    EXPECT_FALSE(slot(0).isSetted);

    // At z = 50 the panel was out of range and the ad went unseen. At z = 5 the controller's ray
    // can reach it.
    slots = {{{0, 0, 5}}};  // in view in the next scene
    load(1);
    ASSERT_TRUE(stepUntil([&] { return slot(0).isShowing; }, 0.5)) << dumpLog();
    EXPECT_EQ(panels[0].headline->getComponent<Text>()->text, "Sample headline");
    EXPECT_TRUE(panels[0].obj->activeSelf());
    // Still one load over both scenes: the new panel was filled from the held ad and not from a
    // second request.
    EXPECT_EQ(nativeLoads(), 1);
}

TEST_F(GameScene, ALoadAnsweredAfterASceneChangeWritesIntoTheCurrentElements) {
    // The answer takes a full second, longer than the scene change. It must be scripted before
    // startGame, since the preload is already requested in the game scene's first frame.
    ads.admob.native = {loads(1.0, std::nullopt)};
    slots = {{{0, 0, 50}, true}};
    startGame();
    ASSERT_EQ(logged("Native ad loading : 0"), 1);
    load(1);  // the answer is still on its way
    ASSERT_TRUE(stepUntil([&] { return slot(0).isLoaded; }, 2)) << dumpLog();
    // This panel belongs to the second scene, so the answer was written through the slot's present
    // references and not through those it had when the load began.
    EXPECT_EQ(panels[0].headline->getComponent<Text>()->text, "Sample headline");
    EXPECT_FALSE(manager().isLoadingAnyNativeAd);
}

TEST_F(GameScene, ALoadAnsweredAfterTheElementsAreGoneWritesNothingAndKeepsTheAd) {
    ads.admob.native = {loads(1.0, std::nullopt)};
    slots = {{{0, 0, 50}, true}};
    startGame();
    load(0);  // back to the menu: the slot's elements are gone
    ASSERT_TRUE(stepUntil([&] { return slot(0).isLoaded; }, 2)) << dumpLog();
    // The reference is empty because its object went with the game scene. The ad is kept all the
    // same, and the loading flag is cleared.
    EXPECT_FALSE(slot(0).nativeAdHeadline);
    EXPECT_FALSE(manager().isLoadingAnyNativeAd);
}

// The first scene has two slots; later is the number of slots in the scene that follows it.
struct CountCase {
    const char* name;
    size_t later;
};

class SlotCount : public FrontEndWorld, public ::testing::WithParamInterface<CountCase> {};

// The manager's list keeps the size it got from the first scene. Surplus slots of a later scene
// are left out, and with fewer slots only the shared ones are repointed; either way an error is
// logged.
TEST_P(SlotCount, ALaterSceneWithAnotherCountIsReportedAndStaysInBounds) {
    slots = kFarSlots;
    startGame();
    // Every slot of the later scene in view.
    slots.clear();
    // Places the panels side by side at x = -1, 0 and 1, five units in front of the camera.
    for (size_t j = 0; j < GetParam().later; ++j) slots.push_back({{static_cast<float>(j) - 1.0f, 0, 5}});
    load(1);
    EXPECT_EQ(logged("adManager nativeAdsAssets resetted"), 1);
    EXPECT_TRUE(loggedError()) << dumpLog();
    ASSERT_EQ(manager().nativeAdsAssets->size(), 2u);
    // Slots that exist in both scenes: min(2, 3) = 2 for More and min(2, 1) = 1 for Fewer.
    const size_t shared = std::min<size_t>(2, GetParam().later);
    for (size_t j = 0; j < shared; ++j) EXPECT_EQ(slot(static_cast<int>(j)).nativeAdImage.get(), panels[j].image.get());
    // The controller keeps to the manager's slots.
    stepSeconds(6);
    for (size_t j = 0; j < shared; ++j) EXPECT_TRUE(slot(static_cast<int>(j)).isShowing) << j << "\n" << dumpLog();
    // Index 2 would be the third panel of More, which has no slot in the manager.
    EXPECT_EQ(logged("Native ad loading : 2"), 0);
    // The first scene loaded nothing, being out of range and without preloads, so this counts one
    // load per shared slot. In Fewer, the manager's second slot has no panel and must not ask for
    // an ad.
    EXPECT_EQ(nativeLoads(), static_cast<int>(shared));
}

INSTANTIATE_TEST_SUITE_P(Scenes, SlotCount, ::testing::Values(CountCase{"More", 3}, CountCase{"Fewer", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- mirrored flags ----

TEST_F(GameScene, FlagsFollowTheManagerEveryFrameButNOADsIsTakenOnce) {
    startGame();
    Admanager& m = manager();
    Admanager_GameScene& f = frontEnd();
    EXPECT_EQ(f.adManager.get(), &m);
    EXPECT_TRUE(f.admobInitializationComp);
    m.isInterstitialShowing = true;
    m.isRewardedShowing = true;
    m.NOADs = true;
    // The front-end copies the flags once a frame, so a change on the manager shows only after a
    // step.
    step();
    EXPECT_TRUE(f.interstitialShowing);
    EXPECT_TRUE(f.rewardedShowing);
    // NOADs is read when the scene starts, so setting it on the manager afterwards does not reach
    // this front-end.
    EXPECT_FALSE(f.NOADs);
    m.isInterstitialShowing = false;
    step();
    EXPECT_FALSE(f.interstitialShowing);
}

TEST_F(GameScene, NOADsIsCopiedWhenTheSceneStarts) {
    // Must be stored before the menu starts, so that the manager finds it when it comes up.
    store().setInt("removeads", 1);
    startMenu();  // with ads removed nothing is initialised
    // Loaded directly and not through startGame, which waits for AdMob to initialise and would
    // fail here.
    load(1);
    EXPECT_TRUE(frontEnd().NOADs);
}

// ---- operations ----

TEST_F(GameScene, WithoutAManagerNothingIsHandedOverAndEveryOperationDoesNothing) {
    menuHasManager = false;
    startMenu();
    load(1);
    Admanager_GameScene& f = frontEnd();
    EXPECT_FALSE(f.adManager);
    EXPECT_EQ(logged("adManager nativeAdsAssets setted"), 0);
    // Collects the operations the class itself lists, so an operation added there later is covered
    // without changing this test.
    std::vector<platform::ComponentOperation> ops;
    platform::OperationList<Admanager_GameScene> list{ops};
    Admanager_GameScene::operations(list);
    for (auto& op : ops) op.call(f);
    step();
    EXPECT_FALSE(f.admobInitializationComp);
    EXPECT_TRUE(net().calls().empty());
    EXPECT_EQ(StateMachine::find(*engine.find("GameManager"), "HintSystem")->receivedCount("nonetwork"), 0);
}

TEST_F(GameScene, AGoneManagerCountsAsAbsent) {
    startGame();
    Admanager_GameScene& f = frontEnd();
    // Destroys the object at once, so the front-end's reference is already empty on the next line.
    // The calls below must then behave as if there had never been a manager.
    engine.destroyImmediate(manager().object());
    EXPECT_FALSE(f.adManager);
    f.ShowBannerAd();
    f.DestroyNative();
    f.InitializationNoNetwork();
    step();
    EXPECT_EQ(net().countCalls(Network::AdMob, "load", platform::ads::AdFormat::Banner), 0);
}

// The parameter is a pointer to a member function, so HideBanner and DestroyBannerAd run through
// the same test and must have the same effect.
class BannerHide : public FrontEndWorld, public ::testing::WithParamInterface<void (Admanager_GameScene::*)()> {};

TEST_P(BannerHide, HidesTheBannerWithoutDestroyingItAndShowHidedBannerBringsItBack) {
    startGame();
    frontEnd().ShowBannerAd();
    // The banner has to load first, so the test waits for it to show before hiding it.
    ASSERT_TRUE(stepUntil([&] { return net().bannerVisible(Network::AdMob); }, 2)) << dumpLog();
    (frontEnd().*GetParam())();
    step();
    EXPECT_FALSE(net().bannerVisible(Network::AdMob));
    EXPECT_TRUE(net().bannerExists(Network::AdMob));
    EXPECT_TRUE(manager().banneradhided_admob);
    // Holds for DestroyBannerAd too: the network keeps the banner, which is why it can be shown
    // again below.
    EXPECT_EQ(net().countCalls(Network::AdMob, "destroy", platform::ads::AdFormat::Banner), 0);
    frontEnd().ShowHidedBanner();
    step();
    EXPECT_TRUE(net().bannerVisible(Network::AdMob));
}

INSTANTIATE_TEST_SUITE_P(Operations, BannerHide,
                         ::testing::Values(&Admanager_GameScene::HideBanner, &Admanager_GameScene::DestroyBannerAd));

TEST_F(GameScene, ForceHideIsSetAndClearedOnTheManager) {
    startGame();
    frontEnd().SetForceHideBanner();
    EXPECT_TRUE(manager().forceHideBanner);
    frontEnd().RemoveForceHideBanner();
    EXPECT_FALSE(manager().forceHideBanner);
}

TEST_F(GameScene, InitializationNoNetworkFreesTheButtonsAndTellsTheHintMachine) {
    startGame();
    // Both buttons are switched off first, so that finding them on afterwards proves the call did
    // it.
    for (const char* name : {"continueRewardedButton", "getHintRewardedButton"})
        engine.find(name)->getComponent<Button>()->interactable = false;
    frontEnd().InitializationNoNetwork();
    EXPECT_TRUE(engine.find("continueRewardedButton")->getComponent<Button>()->interactable);
    EXPECT_TRUE(engine.find("getHintRewardedButton")->getComponent<Button>()->interactable);
    EXPECT_EQ(StateMachine::find(*engine.find("GameManager"), "HintSystem")->receivedCount("nonetwork"), 1);
    // Both machines sit on the same object, but only HintSystem may receive the event.
    EXPECT_EQ(StateMachine::find(*engine.find("GameManager"), "Continuesystem")->receivedCount("nonetwork"), 0);
}

}  // namespace
}  // namespace fetest
