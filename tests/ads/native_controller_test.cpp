// The native-ad visibility controller: one slot tested per frame in turn, what counts as in view, the
// one-second timers, loads one at a time, the retry bar, shows and releases, and the preloads at start.
#include "front_ends/front_end_world.h"

namespace fetest {

using namespace platform;

namespace {

constexpr double kFrame = 1.0 / 60.0;

using NativeController = FrontEndWorld;

int loadingSlots(FrontEndWorld& w) {
    int n = 0;
    for (const NativeAdsAsset& s : *w.manager().nativeAdsAssets) n += s.isLoading ? 1 : 0;
    return n;
}

// ---- the slot sequence ----

TEST_F(NativeController, TestsOneSlotPerFrameInTurnAndSkippedFramesDoNotAdvance) {
    slots = {{{-1, 0, 5}}, {{0, 0, 5}}, {{1, 0, 5}}};
    ads.admob.native = {never()};
    startGame();
    std::vector<int> seen{testedSlot()};
    for (int i = 0; i < 3; ++i) {
        step();
        seen.push_back(testedSlot());
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 0}));

    // Offline: no test at all.
    device().setReachability(Reachability::NotReachable);
    step();
    EXPECT_EQ(testedSlot(), -1);
    device().setReachability(Reachability::ReachableViaCarrierDataNetwork);
    step();
    EXPECT_EQ(testedSlot(), 1);

    // AdMob not initialised (as the front-end mirrors it): no test either.
    manager().admobinitilization_comp = false;
    step();
    EXPECT_EQ(testedSlot(), -1);
    manager().admobinitilization_comp = true;
    step();
    EXPECT_EQ(testedSlot(), 2);
    step();
    EXPECT_EQ(testedSlot(), 0);
}

TEST_F(NativeController, TheMainCameraStandsInForADeactivatedCameraInTheSameFrame) {
    extraGame = [](Engine& e) {
        SceneObject& second = e.createObject("Second Camera");
        second.setTag("MainCamera");
        second.setPosition({0, 1, 0});
        second.addComponent<Camera>();
    };
    startGame();
    ASSERT_TRUE(rayOfThisFrame());
    EXPECT_EQ(rayOfThisFrame()->from, Vec3(0, 0, 0));
    engine.find("Main Camera")->setActive(false);
    step();
    ASSERT_TRUE(rayOfThisFrame());
    EXPECT_EQ(rayOfThisFrame()->from, Vec3(0, 1, 0));
    EXPECT_TRUE(slot(0).isVisible);
}

// ---- what is in view ----

struct ViewCase {
    const char* name;
    Vec3 position;
    bool wall;        // a wall at z = 2.5 on the ad layer
    float rayLength;  // to what the ray struck, or maxDis
    bool visible;
};

class InView : public FrontEndWorld, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(InView, NeedsThePlaceholderStruckWithinRangeAndInsideTheView) {
    const ViewCase& c = GetParam();
    slots = {{c.position}};
    extraGame = [&](Engine& e) { wall(e, 2.5f).setActive(c.wall); };
    startGame();
    step(3);
    EXPECT_EQ(slot(0).isVisible, c.visible);
    ASSERT_TRUE(rayOfThisFrame());
    EXPECT_NEAR(glm::distance(rayOfThisFrame()->from, rayOfThisFrame()->to), c.rayLength, 1e-3f);
    // Never in view: never loaded, however long.
    if (!c.visible) {
        stepSeconds(3);
        EXPECT_EQ(nativeLoads(), 0);
    }
}

// The placeholder sits 0.2 in front of its panel and is 0.1 thick.
INSTANTIATE_TEST_SUITE_P(Cases, InView,
                         ::testing::Values(ViewCase{"InFront", {0, 0, 5}, false, 4.75f, true},
                                           ViewCase{"BeyondMaxDis", {0, 0, 12}, false, 10.0f, false},
                                           // Struck by the ray, but outside the view volume.
                                           ViewCase{"BehindTheCamera", {0, 0, -5}, false, 5.15f, false},
                                           ViewCase{"BehindAWall", {0, 0, 5}, true, 2.45f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NativeController, TheImageIsTheTargetOnceThePanelIsUpThePlaceholderBefore) {
    startGame();
    ASSERT_TRUE(stepUntil([&] { return slot(0).isShowing; }, 3)) << dumpLog();
    EXPECT_TRUE(panels[0].obj->activeSelf());
    EXPECT_FALSE(panels[0].detector->activeSelf());
    step();
    EXPECT_TRUE(slot(0).isVisible);  // the ray now strikes the image

    // A placeholder left on in front of the shown image hides it from the ray.
    panels[0].detector->setActive(true);
    step();
    EXPECT_FALSE(slot(0).isVisible);
    panels[0].detector->setActive(false);
    step();
    EXPECT_TRUE(slot(0).isVisible);
}

// ---- timers ----

TEST_F(NativeController, LoadsAfterOneSecondInViewAndABreakStartsTheSecondAgain) {
    SceneObject* wallObject = nullptr;
    extraGame = [&](Engine& e) { wallObject = &wall(e, 2.5f); };
    startGame();
    const double firstSeen = now();
    stepSeconds(0.9);
    wallObject->setActive(true);
    step();
    EXPECT_FALSE(slot(0).isVisible);
    wallObject->setActive(false);
    step();
    const double seenAgain = now();
    ASSERT_TRUE(stepUntil([&] { return nativeLoads() == 1; }, 3)) << dumpLog();
    // The timer starts on the frame after the test that set the flag and must reach exactly 1.
    EXPECT_GE(now() - seenAgain, 1.0 - 1e-6);
    EXPECT_LE(now() - seenAgain, 1.0 + 2 * kFrame);
    EXPECT_GT(now() - firstSeen, 1.9);
    EXPECT_EQ(logged("Native ad loading : 0"), 1);
}

TEST_F(NativeController, APausedGameBringsNoSlotCloserToItsLoad) {
    startGame();
    engine.time().timeScale = 0;
    stepSeconds(5);
    EXPECT_TRUE(slot(0).isVisible);
    EXPECT_EQ(nativeLoads(), 0);
    engine.time().timeScale = 1;
    ASSERT_TRUE(stepUntil([&] { return nativeLoads() == 1; }, 1.5));
}

// ---- loads ----

TEST_F(NativeController, TwoSlotsInViewNeverLoadAtOnce) {
    slots = {{{-1, 0, 5}}, {{1, 0, 5}}};
    ads.admob.native = {loads(2.0, std::nullopt)};
    startGame();
    int most = 0;
    for (double end = now() + 8; now() < end;) {
        step();
        most = std::max(most, loadingSlots(*this));
    }
    EXPECT_EQ(most, 1);
    ASSERT_EQ(nativeLoads(), 2) << dumpLog();
    const auto& calls = net().calls();
    std::vector<double> loadTimes;
    for (const auto& c : calls)
        if (c.op == "load" && c.format == platform::ads::AdFormat::Native) loadTimes.push_back(c.realTime);
    EXPECT_GE(loadTimes[1], loggedAt("Native ad loaded : 0") - 1e-9) << dumpLog();
    EXPECT_TRUE(slot(0).isShowing);
    EXPECT_TRUE(slot(1).isShowing);
}

TEST_F(NativeController, AFailedSlotIsNotAskedAgainForSixtySecondsHoweverLongInView) {
    ads.admob.native = {fails("No fill", 0.5), loads(0.5, std::nullopt)};
    startGame();
    ASSERT_TRUE(stepUntil([&] { return slot(0).disallowThisNative; }, 3)) << dumpLog();
    const double failedAt = now();
    EXPECT_FALSE(stepUntil([&] { return nativeLoads() == 2; }, 59.9));
    EXPECT_TRUE(slot(0).isVisible);
    ASSERT_TRUE(stepUntil([&] { return nativeLoads() == 2; }, 1)) << dumpLog();
    EXPECT_NEAR(now() - failedAt, 60, 2 * kFrame);
}

// ---- show and release ----

TEST_F(NativeController, ShowsWhenLoadedAndInViewThenSchedulesTheReleaseAfterTheImpression) {
    ads.admob.native = {loads(0.5, 1.0)};
    startGame();
    ASSERT_TRUE(stepUntil([&] { return logged("Native ad showed : 0") == 1; }, 3)) << dumpLog();
    EXPECT_TRUE(slot(0).isShowing);
    ASSERT_TRUE(stepUntil([&] { return slot(0).destroyCalled; }, 3)) << dumpLog();
    EXPECT_TRUE(slot(0).impressionRecorded);
    EXPECT_EQ(logged("destroying native : 0 in 80"), 1);
    // Seen again and again while the release waits: scheduled once.
    stepSeconds(5);
    EXPECT_EQ(logged("destroying native : 0 in 80"), 1);
    // After the release the slot is empty, the placeholder is back and a new ad follows a second in view.
    ASSERT_TRUE(stepUntil([&] { return logged("native ad destroyed : 0") == 1; }, 80)) << dumpLog();
    EXPECT_TRUE(panels[0].detector->activeSelf());
    ASSERT_TRUE(stepUntil([&] { return nativeLoads() == 2; }, 1.5)) << dumpLog();
}

// ---- preloads ----

TEST_F(NativeController, PreloadsRunOneAfterAnotherFromTheFirstFrameWithoutWaitingForInitialisation) {
    // Out of range: only the preloads ask for ads.
    slots = {{{0, 0, 50}, true}, {{1, 0, 50}, false}, {{2, 0, 50}, true}};
    startMenu();
    load(1);  // AdMob is still initialising
    ASSERT_FALSE(manager().admobinitilization_comp);
    EXPECT_EQ(logged("Native ad loading : 0"), 1);
    EXPECT_FALSE(slot(0).preLoadOnStart);
    EXPECT_TRUE(slot(2).preLoadOnStart);
    ASSERT_TRUE(stepUntil([&] { return logged("preload finished") == 1; }, 3)) << dumpLog();
    EXPECT_GE(loggedAt("Native ad loading : 2"), loggedAt("Native ad loaded : 0"));
    EXPECT_GE(loggedAt("preload finished"), loggedAt("Native ad loading : 2"));
    EXPECT_EQ(logged("Native ad loading : 1"), 0);
    EXPECT_FALSE(slot(2).preLoadOnStart);

    // A preloaded ad is shown the first time its slot is seen, with no second in view first.
    ASSERT_TRUE(stepUntil([&] { return slot(2).isLoaded; }, 2));
    panels[2].root->setPosition({0, 0, 5});
    ASSERT_TRUE(stepUntil([&] { return slot(2).isShowing; }, 4 * kFrame)) << dumpLog();
}

TEST_F(NativeController, WithoutAManagerThePreloadEndsAtOnceAndNothingIsTested) {
    slots = {{{0, 0, 5}, true}};
    menuHasManager = false;
    startMenu();
    load(1);
    EXPECT_EQ(logged("preload finished"), 1);
    stepSeconds(2);
    EXPECT_FALSE(rayOfThisFrame());
    EXPECT_EQ(nativeLoads(), 0);
    EXPECT_FALSE(frontEnd().admobInitializationComp);
}

TEST_F(NativeController, AnyAvailableToPreloadNamesTheLowestFlaggedSlot) {
    slots = {{{0, 0, 50}}, {{1, 0, 50}, true}, {{2, 0, 50}, true}};
    ads.admob.native = {never()};
    startGame();
    int id = 7;
    EXPECT_TRUE(controller().AnyAvailableToPreload(id));
    EXPECT_EQ(id, 2);  // slot 1's load is in flight and never answers; slot 2 waits for it
    slot(2).preLoadOnStart = false;
    EXPECT_FALSE(controller().AnyAvailableToPreload(id));
    EXPECT_EQ(id, -1);
}

}  // namespace
}  // namespace fetest
