// Native-ad slots: the fill of a loaded ad into a panel, show, the 60 s bar after a failure, the 80 s
// delayed destroy, the clean-up between scenes and handlers that arrive after their scene is gone.
#include <algorithm>

#include "ads_fixture.h"

namespace adtest {

using namespace platform;

namespace {

// Tests that use slots need the hand-over first, either through startInGame() or by calling
// handOverSlots() after loading scene 1. Answers arrive only while the engine is stepped, so each
// check on an answer follows a wait.
class NativeSlots : public AdsFixture {
public:
    // Networks up, the game scene loaded and its slots handed to the manager.
    void startInGame() {
        // The two seconds let both networks answer before the scene loads, so a later
        // LoadNativeAd() does not meet an unfinished initialisation. The slots come last because
        // they point at elements of the loaded scene.
        start();
        stepSeconds(2);
        load(1);
        handOverSlots();
    }
    // Loads slot `id` and waits for its answer.
    void loadSlot(int id) {
        // Loaded and failed lines are counted together and the wait ends only when the sum grows,
        // so a second load of the same slot is not satisfied by the first one's line. Only a
        // failure with the text "No fill" counts; with another text the wait would run into its 5
        // s limit.
        const int before = logged("Native ad loaded : " + std::to_string(id)) +
                           logged("Native ad failed to load : " + std::to_string(id) + " : No fill");
        manager().LoadNativeAd(id);
        ASSERT_TRUE(stepUntil(
            [&] {
                return logged("Native ad loaded : " + std::to_string(id)) +
                           logged("Native ad failed to load : " + std::to_string(id) + " : No fill") >
                       before;
            },
            5))
            << dumpLog();
    }
    static std::string textOf(const Ref<SceneObject>& o) {
        Text* t = o ? o->getComponent<Text>() : nullptr;
        return t ? t->text : "<none>";
    }
    static std::string textureOf(const Ref<SceneObject>& o) {
        RawImage* r = o ? o->getComponent<RawImage>() : nullptr;
        return r && r->texture ? r->texture->name : "<none>";
    }
};

// Starts from a plain successful load and replaces its assets. `registerFails` holds the asset
// names whose registration the ad refuses; "body" there matches the "description" line in the
// manager's log.
ads::AdOutcome nativeAd(bool icon, int images, std::vector<std::string> registerFails = {}) {
    ads::AdOutcome o = loads();
    o.ad.icon = icon;
    o.ad.images = images;
    o.ad.headline = "Escape the house";
    o.ad.advertiser = "Studio";
    o.ad.body = "A body text";
    o.ad.callToAction = "Play";
    o.ad.registerFails = std::move(registerFails);
    return o;
}

// ---- the fill ----

struct FillCase {
    const char* name;
    ads::AdOutcome ad;
    bool iconFrame;     // the icon's frame is active after the fill
    const char* icon;   // texture on the icon element
    const char* image;  // texture on the image element
    // Failure lines in the order they must be logged; empty means that none of the seven may
    // appear.
    std::vector<std::string> failures;
};

class NativeFill : public NativeSlots, public ::testing::WithParamInterface<FillCase> {};

TEST_P(NativeFill, LoadedAdIsWrittenIntoTheSlotsElements) {
    const FillCase& c = GetParam();
    ads.admob.native = {c.ad};
    startInGame();
    const Panel& p = panels[0];
    // A known texture is put on the element first, so the case without images can show that the
    // fill leaves the element alone instead of clearing it.
    p.image->getComponent<RawImage>()->texture = std::make_shared<Texture>(Texture{"placeholder", 1, 1});
    Admanager& m = manager();

    // The call only starts the load: both loading flags are up when it returns, and the answer
    // needs further steps.
    m.LoadNativeAd(0);
    EXPECT_EQ(logged("Native ad loading : 0"), 1);
    EXPECT_TRUE(m.isLoadingAnyNativeAd);
    EXPECT_TRUE(slot(0).isLoading);
    // Taken after the request's own lines, so the ordered search below sees only what the answer
    // logs.
    const size_t from = logSize();
    ASSERT_TRUE(stepUntil([&] { return logged("Native ad loaded : 0") == 1; }, 2));

    // The order checked is loaded, then the refusals, then set. With all seven registrations
    // refused that makes nine lines, with none refused two.
    std::vector<std::string> expected{"Native ad loaded : 0"};
    expected.insert(expected.end(), c.failures.begin(), c.failures.end());
    expected.push_back("setted nativead : 0");
    EXPECT_TRUE(loggedInOrder(expected, from)) << dumpLog(from);
    // Checks the lines a case does not list as well: each must occur exactly as often as in
    // `failures`. An ad without an icon therefore must not log a refused icon.
    for (const char* failure : {"Native ad icon register fail. : 0", "Native ad adChoices register fail. : 0",
                                "Native ad headline register fail. : 0", "Native ad advertiser register fail. : 0",
                                "Native ad description register fail. : 0", "Native ad images register fail. : 0",
                                "Native ad callToACtion register fail. : 0"})
        EXPECT_EQ(logged(failure), std::count(c.failures.begin(), c.failures.end(), failure)) << failure;

    // Without an icon the frame is switched off too, so no empty frame stays in the panel.
    EXPECT_EQ(p.iconContainer->activeSelf(), c.iconFrame);
    EXPECT_EQ(textureOf(p.icon), c.icon);
    EXPECT_EQ(textureOf(p.image), c.image);
    EXPECT_EQ(textureOf(p.adChoices), "native 1 adchoices");
    EXPECT_EQ(textOf(p.headline), "Escape the house");
    EXPECT_EQ(textOf(p.advertiser), "Studio");
    EXPECT_EQ(textOf(p.description), "A body text");
    EXPECT_EQ(textOf(p.cta), "Play");

    // Failed registrations are ignored: the ad counts as loaded and set, and its panel is still closed.
    const NativeAdsAsset& s = slot(0);
    EXPECT_TRUE(s.isLoaded);
    EXPECT_TRUE(s.isSetted);
    EXPECT_FALSE(s.isLoading);
    EXPECT_FALSE(m.isLoadingAnyNativeAd);
    EXPECT_FALSE(p.obj->activeSelf());
    EXPECT_TRUE(p.detector->activeSelf());
    // One entry per slot, whether filled or not; the loaded ad sits at its slot's index.
    ASSERT_EQ(m.nativeAds.size(), 2u);
    EXPECT_TRUE(m.nativeAds[0]);
}

// "Complete" brings two images, yet the element must show image 0, so only the first is used. The
// refused case expects the same texts and textures as a good ad, since a refusal does not undo the
// writing.
INSTANTIATE_TEST_SUITE_P(
    Cases, NativeFill,
    ::testing::Values(
        FillCase{"Complete", nativeAd(true, 2), true, "native 1 icon", "native 1 image 0", {}},
        FillCase{"NoIcon", nativeAd(false, 1), false, "<none>", "native 1 image 0", {}},
        FillCase{"NoImages", nativeAd(true, 0), true, "native 1 icon", "placeholder", {}},
        FillCase{"RegistrationsRefused",
                 nativeAd(true, 1, {"icon", "adChoices", "headline", "advertiser", "body", "images", "callToAction"}),
                 true,
                 "native 1 icon",
                 "native 1 image 0",
                 {"Native ad icon register fail. : 0", "Native ad adChoices register fail. : 0",
                  "Native ad headline register fail. : 0", "Native ad advertiser register fail. : 0",
                  "Native ad description register fail. : 0", "Native ad images register fail. : 0",
                  "Native ad callToACtion register fail. : 0"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- show and impression ----

TEST_F(NativeSlots, ShowSwapsPlaceholderAndPanelOnlyForALoadedSlotNotShowing) {
    startInGame();
    Admanager& m = manager();
    // An unchanged log size is the sign that the call was turned down silently; a successful show
    // would log a line.
    size_t lines = logSize();
    m.ShowNativeAd(0);  // not loaded
    EXPECT_EQ(logSize(), lines);

    loadSlot(0);
    m.ShowNativeAd(0);
    EXPECT_EQ(logged("Native ad showed : 0"), 1);
    EXPECT_TRUE(panels[0].obj->activeSelf());
    EXPECT_FALSE(panels[0].detector->activeSelf());
    EXPECT_TRUE(slot(0).isShowing);
    lines = logSize();
    m.ShowNativeAd(0);  // already showing
    EXPECT_EQ(logSize(), lines);

    // The registered views are on screen: the impression is recorded a second later.
    ASSERT_TRUE(stepUntil([&] { return slot(0).impressionRecorded; }, 3));
    EXPECT_EQ(logged("Native ad impression recorded : 0"), 1);
    // The impression belongs to the slot that was shown and must not spill over to its neighbour.
    EXPECT_FALSE(slot(1).impressionRecorded);
}

TEST_F(NativeSlots, FailedLoadHidesTheActivePanelAndBarsTheSlotFor60sOfRealTime) {
    ads.admob.native = {fails("No fill"), loads()};
    startInGame();
    Admanager& m = manager();
    // The panel is opened by hand, with its placeholder off, so that the failure has something to
    // swap back.
    panels[0].obj->setActive(true);
    panels[0].detector->setActive(false);
    loadSlot(0);
    EXPECT_EQ(logged("Native ad failed to load : 0 : No fill"), 1) << dumpLog();
    // Read just after the step in which the failure was seen. The 0.05 s tolerance below covers
    // that small lag.
    const double failedAt = now();
    EXPECT_FALSE(panels[0].obj->activeSelf());
    EXPECT_TRUE(panels[0].detector->activeSelf());
    const NativeAdsAsset& s = slot(0);
    EXPECT_TRUE(s.disallowThisNative);
    EXPECT_FALSE(s.isLoading || s.isLoaded || s.isShowing);
    EXPECT_FALSE(m.isLoadingAnyNativeAd);

    engine.time().timeScale = 0;  // paused: the bar still runs out
    // stepUntil() gives the time at which the condition came true, or nothing on a timeout, so it
    // is tested before it is dereferenced. The limit of 70 s leaves room beyond the expected 60.
    auto cleared = stepUntil([&] { return !slot(0).disallowThisNative; }, 70);
    ASSERT_TRUE(cleared);
    EXPECT_NEAR(*cleared - failedAt, 60, 0.05);
}

// ---- delayed destroy ----

TEST_F(NativeSlots, DelayedDestroyRestartsWhenScheduledAgain) {
    // Set before the hand-over so that slot 0 carries the flag; the reset at the end must leave it
    // standing.
    preLoad = {true, false};
    startInGame();
    Admanager& m = manager();
    loadSlot(0);
    m.ShowNativeAd(0);
    ASSERT_TRUE(stepUntil([&] { return slot(0).impressionRecorded; }, 3));

    // This call only schedules: the slot is marked and the routine kept, while the ad stays until
    // the delay has run out.
    m.StartRoutineToDestroyNativeAd(0);
    EXPECT_EQ(logged("destroying native : 0 in 80"), 1);
    EXPECT_TRUE(slot(0).destroyCalled);
    EXPECT_TRUE(m.desNativeRoutines[0]);
    // With the first schedule at 0 s and the second at 40 s, the destroy is due at 120 s. After 79
    // more seconds the clock is at 119 s, well past the 80 s at which the first one would have
    // fired.
    stepSeconds(40);
    const double rescheduledAt = now();
    m.StartRoutineToDestroyNativeAd(0);
    EXPECT_EQ(logged("destroying native : 0 in 80"), 2);
    // Raised by hand so that the reset has this flag to clear as well.
    slot(0).isVisible = true;

    stepSeconds(79);
    EXPECT_EQ(logged("native ad destroyed : 0"), 0) << "the first schedule was stopped";
    auto destroyed = stepUntil([&] { return logged("native ad destroyed : 0") == 1; }, 3);
    ASSERT_TRUE(destroyed);
    EXPECT_NEAR(*destroyed - rescheduledAt, 80, 0.05);

    const NativeAdsAsset& s = slot(0);
    // The destroy clears the slot's running state, so it can be loaded afresh; preLoadOnStart is a
    // setting and survives.
    EXPECT_FALSE(s.isLoaded || s.isLoading || s.isShowing || s.isVisible || s.disallowThisNative ||
                 s.impressionRecorded || s.destroyCalled || s.isSetted);
    EXPECT_TRUE(s.preLoadOnStart);
    EXPECT_FALSE(m.nativeAds[0]);
    EXPECT_FALSE(m.desNativeRoutines[0]);
    EXPECT_FALSE(panels[0].obj->activeSelf());
    EXPECT_TRUE(panels[0].detector->activeSelf());
    EXPECT_EQ(calls(Network::AdMob, "destroy", platform::ads::AdFormat::Native), 1);
    // Longer than a whole 80 s delay, so a routine left over from either schedule would show up as
    // a second destroy.
    stepSeconds(90);
    EXPECT_EQ(logged("native ad destroyed : 0"), 1);
}

// ---- clean-up between scenes ----

TEST_F(NativeSlots, CleanUpReleasesSeenAdsAndKeepsAnUnseenOneForTheNextScene) {
    startInGame();
    Admanager& m = manager();
    loadSlot(0);
    // Slot 1 is loaded but not shown, which is what makes its ad worth keeping.
    loadSlot(1);
    m.ShowNativeAd(0);
    ASSERT_TRUE(stepUntil([&] { return slot(0).impressionRecorded; }, 3));
    EXPECT_FALSE(slot(1).isShowing);

    m.DestroyAllShowedNativeAds();
    EXPECT_EQ(logged("native ad destroyed : 0"), 1);
    EXPECT_EQ(logged("native ad destroyed : 1"), 0);
    EXPECT_FALSE(slot(0).isLoaded);
    EXPECT_TRUE(slot(1).isLoaded);
    // The ad stays loaded but no longer counts as set, because the panel it was written into goes
    // away with the scene. This is what makes the next show fill it again.
    EXPECT_FALSE(slot(1).isSetted);
    EXPECT_FALSE(panels[0].obj->activeSelf());
    EXPECT_TRUE(m.nativeAds[1]);

    // The next game scene re-points the slots; showing the kept ad fills it into the new panel.
    auto list = m.nativeAdsAssets;
    // Loading scene 0 removes the old panels and loading scene 1 builds new ones; the hand-over
    // then points the existing slots at them.
    load(0);
    load(1);
    handOverSlots();
    // The list must be the same object, not an equal copy: the kept ad's loaded state lives in it.
    EXPECT_EQ(m.nativeAdsAssets, list);
    EXPECT_TRUE(slot(1).isLoaded);
    EXPECT_EQ(textOf(panels[1].headline), "");
    m.ShowNativeAd(1);
    // The first line came from the fill at load time, the second from the fill that ShowNativeAd()
    // makes up for.
    EXPECT_EQ(logged("setted nativead : 1"), 2);
    EXPECT_EQ(textOf(panels[1].headline), "Sample headline");
    EXPECT_TRUE(panels[1].obj->activeSelf());
    EXPECT_TRUE(slot(1).isSetted && slot(1).isShowing);
}

// ---- handlers that outlive their scene or their manager ----

TEST_F(NativeSlots, LoadAnsweredAfterTheNextSceneRepointedTheSlotFillsTheNewPanel) {
    // The answer comes one second after the request, late enough for the scene to be changed in
    // between.
    ads.admob.native = {loads(1.0)};
    startInGame();
    manager().LoadNativeAd(0);
    Ref<SceneObject> oldHeadline = panels[0].headline;
    load(0);
    EXPECT_FALSE(oldHeadline);
    load(1);
    handOverSlots();
    stepSeconds(1.5);
    // One fill only, made when the answer arrives. It has to look up the slot's elements at that
    // moment; elements remembered from the request would be the destroyed ones.
    EXPECT_EQ(logged("setted nativead : 0"), 1);
    EXPECT_EQ(textOf(panels[0].headline), "Sample headline");
    EXPECT_EQ(logged("Native ad headline register fail. : 0"), 0);
}

TEST_F(NativeSlots, LoadAnsweredAfterTheSceneWasUnloadedTouchesNothing) {
    ads.admob.native = {loads(1.0)};
    startInGame();
    manager().LoadNativeAd(0);
    // No hand-over follows, so the slot still refers to elements of the unloaded scene when the
    // answer arrives.
    load(0);
    stepSeconds(1.5);
    // Every element is gone: nothing written, every registration refused and logged, the slot loaded.
    EXPECT_EQ(logged("setted nativead : 0"), 1);
    EXPECT_EQ(logged("Native ad headline register fail. : 0"), 1);
    EXPECT_EQ(logged("Native ad icon register fail. : 0"), 1);
    EXPECT_TRUE(slot(0).isLoaded);
    EXPECT_FALSE(manager().isLoadingAnyNativeAd);
    // Show, clean-up and destroy must all cope with a slot whose panel is gone. Only the end state
    // is checked, not which call released the ad.
    manager().ShowNativeAd(0);
    manager().DestroyAllShowedNativeAds();
    manager().DestroyNativeAd(0);
    EXPECT_FALSE(slot(0).isLoaded);
}

TEST_F(NativeSlots, FailureAnsweredAfterTheSceneWasUnloaded) {
    ads.admob.native = {fails("No fill", 1.0)};
    startInGame();
    manager().LoadNativeAd(0);
    // The panel that the failure would hide no longer exists; the failure must still be logged and
    // the slot barred.
    load(0);
    stepSeconds(1.5);
    EXPECT_EQ(logged("Native ad failed to load : 0 : No fill"), 1);
    EXPECT_TRUE(slot(0).disallowThisNative);
}

TEST_F(NativeSlots, AnswersForADestroyedManagerAreDropped) {
    ads.admob.native = {loads(1.0)};
    startInGame();
    manager().LoadNativeAd(1);
    findAny("AdManager")->destroy();
    // The step lets the destroy take effect, as the next check confirms, while the answer is still
    // pending.
    engine.step();
    ASSERT_EQ(managerCount(), 0);
    // Two seconds take the clock past the one-second answer, so a handler still acting for the
    // dead manager would have logged.
    stepSeconds(2);
    EXPECT_EQ(logged("Native ad loaded : 1"), 0);
}

// ---- slot list ----

TEST_F(NativeSlots, ManagerAndSceneShareOneSlotList) {
    start();
    stepSeconds(2);
    load(1);
    auto list = handOverSlots();
    Admanager& m = manager();
    // Identity is what counts: a flag written through the scene's list must be seen through the
    // manager, as the last lines try out.
    EXPECT_EQ(m.nativeAdsAssets.get(), list.get());
    // The per-slot arrays follow the length of the list, so an id that is valid for one is valid
    // for all three.
    EXPECT_EQ(m.nativeAds.size(), 2u);
    EXPECT_EQ(m.desNativeRoutines.size(), 2u);
    (*list)[1].disallowThisNative = true;
    EXPECT_TRUE(slot(1).disallowThisNative);
}

TEST_F(NativeSlots, SlotIdsOutOfRangeAreLoggedAndIgnored) {
    start();
    stepSeconds(2);
    Admanager& m = manager();
    // Before a hand-over the count is 0, so even id 0 is out of range.
    m.LoadNativeAd(0);  // no slots yet
    EXPECT_EQ(logged("LoadNativeAd: native ad slot 0 is out of range (0 slots)"), 1) << dumpLog();
    load(1);
    handOverSlots();
    // With two slots the valid ids are 0 and 1. The calls try the first id past the end, a
    // negative one and a distant one, and each entry point must name itself in its error.
    m.LoadNativeAd(2);
    m.ShowNativeAd(-1);
    m.StartRoutineToDestroyNativeAd(7);
    m.DestroyNativeAd(2);
    EXPECT_EQ(logged("LoadNativeAd: native ad slot 2 is out of range (2 slots)"), 1);
    EXPECT_EQ(logged("ShowNativeAd: native ad slot -1 is out of range (2 slots)"), 1);
    EXPECT_EQ(logged("StartRoutineToDestroyNativeAd: native ad slot 7 is out of range (2 slots)"), 1);
    EXPECT_EQ(logged("DestroyNativeAd: native ad slot 2 is out of range (2 slots)"), 1);
    EXPECT_EQ(line("DestroyNativeAd: native ad slot 2 is out of range (2 slots)")->level, LogLevel::Error);
    // The refusal comes before any request is sent or the loading flag is raised; a flag left up
    // would claim a load that never ends.
    EXPECT_EQ(calls(Network::AdMob, "load", platform::ads::AdFormat::Native), 0);
    EXPECT_FALSE(m.isLoadingAnyNativeAd);
}

}  // namespace
}  // namespace adtest
