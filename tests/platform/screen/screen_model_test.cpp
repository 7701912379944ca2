// The screen model holds what the main camera sees, the canvases' elements in pixels and the ads on screen.
#include "platform/screen/screen_model.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "alloc_count/alloc_count.h"
#include "platform/ads/admob.h"
#include "platform/ads/ironsource.h"
#include "platform/physics/colliders.h"
#include "platform/render/camera.h"
#include "platform/screen/screen_json.h"

using namespace platform;
using screen::ScreenModel;

namespace {

// Each test gets its own fixture and so its own engine, which keeps the objects and ads of one
// test out of the next one's model.
struct ScreenTest : ::testing::Test {
    Engine engine;
    // Taken from the engine, so it must be declared after it: members are initialized in order of
    // declaration.
    ads::AdNetworks& net = engine.system<ads::AdNetworks>();
    Tracked owner;

    // A main camera at the origin looking along +z.
    Camera& camera() {
        SceneObject& o = engine.createObject("Main Camera");
        o.setTag("MainCamera");
        return o.addComponent<Camera>();
    }
    BoxCollider& box(const char* name, Vec3 at) {
        SceneObject& o = engine.createObject(name);
        o.setPosition(at);
        return o.addComponent<BoxCollider>();
    }
    // Advances one frame before building. Where ad time matters, the tests call buildScreenModel
    // directly so that no extra frame passes.
    ScreenModel model() {
        engine.step();
        return screen::buildScreenModel(engine);
    }
    // Returns the first item of that name, or null. The pointer goes into the model's own list, so
    // the model must outlive it.
    const screen::Item3D* item3d(const ScreenModel& m, std::string_view name) {
        for (const auto& it : m.items3d)
            if (it.object == name) return &it;
        return nullptr;
    }
    // Counts 60 frames to the second. Adding 0.5 before the cast rounds to the nearest frame, so a
    // product just under 36 still gives 36 and not 35.
    void seconds(double s) { engine.stepFrames(static_cast<int>(s * 60.0 + 0.5)); }
};

TEST_F(ScreenTest, TheCameraSeesWhatIsAheadOnly) {
    camera().fieldOfView = 50;
    BoxCollider& ahead = box("Ahead", {0, 0, 5});
    ahead.size = {2, 1, 0.5f};
    ahead.object().setEulerAngles({0, 30, 0});
    box("Behind", {0, 0, -5});
    // About 83 degrees off the viewing axis, so it is in front of the camera but far outside its
    // view.
    box("FarLeft", {-40, 0, 5});

    ScreenModel m = model();
    ASSERT_TRUE(m.camera.present);
    EXPECT_EQ(m.camera.object, "Main Camera");
    EXPECT_FLOAT_EQ(m.camera.fieldOfView, 50);
    const screen::Item3D* it = item3d(m, "Ahead");
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->kind, screen::ShapeKind::Box);
    EXPECT_EQ(it->position, Vec3(0, 0, 5));
    // The y part of a rotation quaternion about y is the sine of half the angle, so 30 degrees
    // gives sin(15), about 0.2588.
    EXPECT_NEAR(it->rotation.y, std::sin(glm::radians(15.0f)), 1e-6);
    // The collider's own size, not the larger extent that the turned box covers along the axes.
    EXPECT_EQ(it->size, Vec3(2, 1, 0.5f));
    EXPECT_EQ(item3d(m, "Behind"), nullptr);
    EXPECT_EQ(item3d(m, "FarLeft"), nullptr);
}

TEST_F(ScreenTest, WithoutAMainCameraThereIsNoWorld) {
    // Stands where the camera of the other tests would see it, so the empty list comes from the
    // absent camera.
    box("Ahead", {0, 0, 5});
    ScreenModel m = model();
    EXPECT_FALSE(m.camera.present);
    EXPECT_TRUE(m.items3d.empty());
}

TEST_F(ScreenTest, CanvasElementsInScreenPixelsInDrawingOrder) {
    SceneObject& canvas = engine.createObject("Canvas");
    canvas.addComponent<Canvas>();
    SceneObject& button = engine.createObject("Play", &canvas);
    RectTransform& r = rectOf(button);
    // Anchor and pivot both sit at the bottom right corner, so the position below is the offset of
    // the button's own corner from the screen's.
    r.setAnchor({1, 0});
    r.setPivot({1, 0});
    r.setAnchoredPosition({-40, 30});
    r.setSize({200, 80});
    button.addComponent<Image>().color = {1, 0, 0, 1};
    // One object with an image and a button yields two items, the image first.
    button.addComponent<Button>().interactable = false;
    SceneObject& label = engine.createObject("Label", &button);
    rectOf(label).setSize({200, 80});
    Text& text = label.addComponent<Text>();
    text.text = "Play";
    text.fontSize = 40;
    SceneObject& hidden = engine.createObject("Hidden", &canvas);
    rectOf(hidden);
    hidden.addComponent<Image>();
    // Has an image like the button, but being inactive it adds no item: the count below stays at
    // three.
    hidden.setActive(false);

    ScreenModel m = model();
    ASSERT_EQ(m.canvases.size(), 1u);
    ASSERT_EQ(m.items2d.size(), 3u);
    // Right edge 40 px from the screen's right, bottom 30 px up.
    const screen::ScreenRect expected{1280 - 40 - 200, 30, 200, 80};
    EXPECT_EQ(m.items2d[0].kind, screen::UiKind::Image);
    EXPECT_EQ(m.items2d[0].rect, expected);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(m.items2d[0].color, (Color{1, 0, 0, 1}));
    EXPECT_EQ(m.items2d[1].kind, screen::UiKind::Button);
    EXPECT_FALSE(m.items2d[1].interactable);
    EXPECT_EQ(m.items2d[2].kind, screen::UiKind::Text);
    EXPECT_EQ(m.items2d[2].text, "Play");
    EXPECT_EQ(m.items2d[2].fontSize, 40);
    // The label is as large as its parent and was given no offset, so it covers the same pixels.
    EXPECT_EQ(m.items2d[2].rect, expected);
}

TEST_F(ScreenTest, ABannerIsOnScreenFromItsLoadUntilItIsHidden) {
    auto banner = admob::BannerView::Create("unit", admob::AdSize::Banner(), admob::AdPosition::Bottom);
    banner->LoadAd(admob::AdRequest{});
    EXPECT_TRUE(model().banners.empty()) << "not loaded yet";
    // Loading takes engine time: the banner is missing after the single frame in model() and there
    // after 36 more.
    seconds(0.6);
    ScreenModel m = screen::buildScreenModel(engine);
    ASSERT_EQ(m.banners.size(), 1u);
    EXPECT_EQ(m.banners[0].network, ads::Network::AdMob);
    EXPECT_EQ(m.banners[0].format, ads::AdFormat::Banner);
    // Centred and at the bottom: (1280 - 320) / 2 = 480 from the left, with y counted up from the
    // lower edge.
    EXPECT_EQ(m.banners[0].rect, (screen::ScreenRect{(1280 - 320) / 2, 0, 320, 50}));
    banner->Hide();
    // Built again without a step, so hiding takes effect at once.
    EXPECT_TRUE(screen::buildScreenModel(engine).banners.empty());
}

TEST_F(ScreenTest, TheFullScreenAdWithItsTimeAndReward) {
    net.configure(ads::parseAdsConfig(
        nlohmann::json::parse(R"({ "admob": { "rewarded": { "load": 0.1, "reward": { "at": 1.0 } } } })")));
    std::shared_ptr<admob::RewardedAd> ad;
    admob::RewardedAd::Load(
        "unit", admob::AdRequest{}, owner,
        [&](std::shared_ptr<admob::RewardedAd> a, const std::optional<admob::LoadAdError>&) { ad = a; });
    // Twelve frames, past the configured load time of 0.1 s, so the callback has filled in the ad.
    seconds(0.2);
    ASSERT_TRUE(ad);
    ad->Show(owner, [](const admob::Reward&) {});
    // Half a second into the ad, the reward configured for 1.0 s is still pending.
    seconds(0.5);
    ScreenModel m = screen::buildScreenModel(engine);
    EXPECT_EQ(m.fullScreen.format, ads::AdFormat::Rewarded);
    EXPECT_NEAR(m.fullScreen.secondsShown, 0.5, 1e-6);
    EXPECT_TRUE(m.fullScreen.rewardPending);
    // Brings the time shown to 1.1 s, past the reward. The ad remains up until it is closed below.
    seconds(0.6);
    EXPECT_FALSE(screen::buildScreenModel(engine).fullScreen.rewardPending);
    ASSERT_TRUE(net.closeFullScreenAd());
    EXPECT_FALSE(screen::buildScreenModel(engine).fullScreen.format);
}

TEST_F(ScreenTest, ANativePanelWithWhatItsTextsHold) {
    camera();
    SceneObject& panel = engine.createObject("Panel");
    panel.setPosition({0, 0, 4});
    panel.addComponent<BoxCollider>().size = {2, 1, 0.1f};
    SceneObject& headline = engine.createObject("Headline", &panel);
    headline.addComponent<Text>().text = "Night Shift Motel";
    SceneObject& cta = engine.createObject("CTA", &panel);
    cta.addComponent<Text>().text = "Install";
    std::shared_ptr<admob::NativeAd> ad;
    auto loader = admob::AdLoader::Builder("unit").ForNativeAd().Build();
    loader->OnNativeAdLoaded.subscribe(owner, [&](std::shared_ptr<admob::NativeAd> a) { ad = a; });
    loader->LoadAd(admob::AdRequest{});
    seconds(0.6);
    ASSERT_TRUE(ad);
    // A loaded ad alone is not on screen; it shows up once its text objects are registered.
    EXPECT_TRUE(screen::buildScreenModel(engine).natives.empty()) << "no views registered yet";
    ad->RegisterHeadlineTextObject(&headline);
    ad->RegisterCallToActionObject(&cta);
    ScreenModel m = screen::buildScreenModel(engine);
    ASSERT_EQ(m.natives.size(), 1u);
    // The parent of both registered objects, which themselves are named Headline and CTA.
    EXPECT_EQ(m.natives[0].panel, "Panel");
    EXPECT_EQ(m.natives[0].headline, "Night Shift Motel");
    EXPECT_EQ(m.natives[0].callToAction, "Install");
    ASSERT_TRUE(m.natives[0].hasRect);
    // The middle of the 1280 by 720 screen, which the camera's axis passes through, as it does the
    // panel.
    EXPECT_TRUE(m.natives[0].rect.contains(640, 360)) << "the panel is straight ahead";
    // Only the parent is switched off; the ad and its registered objects still exist.
    panel.setActive(false);
    EXPECT_TRUE(screen::buildScreenModel(engine).natives.empty());
}

TEST_F(ScreenTest, RebuildingAWarmModelAllocatesNothing) {
    camera();
    box("Ahead", {0, 0, 5});
    SceneObject& canvas = engine.createObject("Canvas");
    canvas.addComponent<Canvas>();
    SceneObject& label = engine.createObject("A label with a long name", &canvas);
    rectOf(label);
    // Like the object's name, too long for the usual in-place string storage, so a rebuild that
    // made new strings would show in the count.
    label.addComponent<Text>().text = "a text longer than a short string";
    ScreenModel m;
    engine.step();
    // The first build fills the model and grows its buffers. The second writes into the same model
    // and can reuse them.
    screen::buildScreenModel(engine, m);
    EXPECT_EQ(alloc_count::allocationsDuring([&] { screen::buildScreenModel(engine, m); }), 0u);
    // Still one item after two builds: a rebuild replaces the contents instead of appending to
    // them.
    EXPECT_EQ(m.items2d.size(), 1u);
}

TEST_F(ScreenTest, JsonNamesEveryPart) {
    camera();
    box("Ahead", {0, 0, 5});
    auto j = screen::toJson(model());
    EXPECT_EQ(j["screen"], nlohmann::json::parse("[1280, 720]"));
    EXPECT_EQ(j["world"]["items"][0]["kind"], "box");
    // The JSON library compares numbers by value, so the integer 5 here equals a position written
    // as 5.0.
    EXPECT_EQ(j["world"]["items"][0]["position"], nlohmann::json::parse("[0, 0, 5]"));
    EXPECT_TRUE(j["ads"]["fullScreen"].is_null());
    EXPECT_TRUE(j["ui"]["items"].empty());
}

}  // namespace
