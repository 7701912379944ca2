// The screen picture, read back pixel by pixel at places whose colour is known.
#include "sim/screen_picture.h"

#include <gtest/gtest.h>

#include <cstring>

#include <nlohmann/json.hpp>

#include "platform/ads/admob.h"
#include "platform/physics/colliders.h"
#include "platform/render/camera.h"

namespace {

using namespace platform;

// Objects and ads are set up in a real engine, picture() draws the resulting screen model into
// memory with cairo, and at() picks single pixels out of it. The tests then judge colours loosely
// with bluish() and grey(), or compare whole pictures. The camera stands at height 1.5 and looks
// along +z, so walls centred at that height and a positive z appear in the middle of the screen.
struct Rgb {
    int r, g, b;
};

class ScreenPictureTest : public ::testing::Test {
protected:
    Engine engine;
    // Taken from the engine, so it must stay declared after it.
    ads::AdNetworks& net = engine.system<ads::AdNetworks>();
    Tracked owner;

    void SetUp() override {
        SceneObject& cam = engine.createObject("Main Camera");
        cam.setTag("MainCamera");
        cam.setPosition({0, 1.5f, 0});
        cam.addComponent<Camera>();
    }
    SceneObject& wall(Vec3 at, Vec3 size) {
        SceneObject& o = engine.createObject("Wall");
        o.setPosition(at);
        o.addComponent<BoxCollider>().size = size;
        return o;
    }
    // The picture of the screen now, as 8-bit RGB rows from the top.
    std::vector<uint32_t> picture() {
        // Each picture advances the engine by one frame, so changes made just before are taken in.
        engine.step();
        screen::ScreenModel model = screen::buildScreenModel(engine);
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, model.width, model.height);
        cairo_t* cr = cairo_create(s);
        sim::ScreenPainter().draw(cr, model);
        cairo_destroy(cr);
        // Cairo asks for a flush before the pixels are read directly.
        cairo_surface_flush(s);
        // A row in the surface may be longer than width * 4 bytes, so rows are copied one by one
        // into a buffer without gaps.
        const int stride = cairo_image_surface_get_stride(s);
        std::vector<uint32_t> px(static_cast<size_t>(model.width * model.height));
        for (int y = 0; y < model.height; ++y)
            std::memcpy(&px[static_cast<size_t>(y * model.width)], cairo_image_surface_get_data(s) + y * stride,
                        static_cast<size_t>(model.width) * 4);
        cairo_surface_destroy(s);
        return px;
    }
    // At (x, y) in screen pixels from the bottom left, as the model counts them.
    static Rgb at(const std::vector<uint32_t>& px, int x, int y) {
        // Assumes a 1280 by 720 screen and does not check the range. Rows are stored from the top,
        // so y = 0 is row 719. Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7.
        const uint32_t v = px[static_cast<size_t>((719 - y) * 1280 + x)];
        return {static_cast<int>((v >> 16) & 255), static_cast<int>((v >> 8) & 255), static_cast<int>(v & 255)};
    }
    static bool bluish(Rgb c) { return c.b > 150 && c.b > c.r + 80; }
    // The lower bound on red keeps black and very dark pixels from passing as grey.
    static bool grey(Rgb c) { return c.r > 70 && std::abs(c.r - c.g) < 20 && std::abs(c.g - c.b) < 25; }
};

TEST_F(ScreenPictureTest, AWallStraightAheadFillsTheMiddle) {
    wall({0, 1.5f, 6}, {8, 6, 0.2f});
    auto px = picture();
    for (auto [x, y] : {std::pair{640, 360}, {500, 300}, {780, 420}}) EXPECT_TRUE(grey(at(px, x, y))) << x << "," << y;
    // The floor shows under it: darker and warmer than the wall.
    EXPECT_FALSE(grey(at(px, 640, 10)));
}

TEST_F(ScreenPictureTest, NothingBehindTheCameraIsDrawn) {
    // Taken before the walls exist, as the picture to match.
    const auto empty = picture();
    wall({0, 1.5f, -3}, {8, 6, 0.2f});
    // The box is 0.4 deep around z = 0, so its front face is at 0.2 and the camera is inside it.
    wall({0, 1.5f, 0}, {8, 6, 0.4f});  // its front face ahead of the camera but nearer than the near plane
    EXPECT_EQ(picture(), empty);
}

TEST_F(ScreenPictureTest, TheBannerStripIsAtTheBottomWhileShown) {
    auto banner = admob::BannerView::Create(
        "unit", admob::AdSize::GetCurrentOrientationAnchoredAdaptiveBannerAdSizeWithWidth(admob::AdSize::FullWidth),
        admob::AdPosition::Bottom);
    banner->LoadAd(admob::AdRequest{});
    // Gives the banner frames to load in before the picture is taken.
    engine.stepFrames(40);
    auto shown = picture();
    // Points near both edges show that the strip spans the full width.
    for (int x : {5, 320, 1275}) EXPECT_TRUE(bluish(at(shown, x, 3))) << x;
    EXPECT_FALSE(bluish(at(shown, 640, 200)));
    banner->Hide();
    auto hidden = picture();
    for (int x : {5, 320, 1275}) EXPECT_FALSE(bluish(at(hidden, x, 3))) << x;
}

TEST_F(ScreenPictureTest, TheFullScreenAdCoversEverything) {
    // The wall and the button give the ad something to cover.
    wall({0, 1.5f, 6}, {8, 6, 0.2f});
    SceneObject& canvas = engine.createObject("Canvas");
    canvas.addComponent<Canvas>();
    SceneObject& button = engine.createObject("Button", &canvas);
    rectOf(button).setSize({400, 200});
    button.addComponent<Image>();
    std::shared_ptr<admob::InterstitialAd> ad;
    // The callback writes to the local variable by reference, so it has to run while this test is
    // still going; the frames stepped below are for that.
    admob::InterstitialAd::Load(
        "unit", admob::AdRequest{}, owner,
        [&](std::shared_ptr<admob::InterstitialAd> a, const std::optional<admob::LoadAdError>&) { ad = a; });
    engine.stepFrames(40);
    // Must stop the test here, since Show() is called through the pointer.
    ASSERT_TRUE(ad);
    ad->Show();
    auto px = picture();
    // The layer's own colour where neither its texts nor its close box are.
    const Rgb layer = at(px, 20, 20);
    // The three channels together stay below 80, so the layer is nearly black.
    EXPECT_LT(layer.r + layer.g + layer.b, 80);
    for (auto [x, y] : {std::pair{640, 150}, {100, 650}, {1000, 100}, {460, 380}})
        EXPECT_EQ(at(px, x, y).r, layer.r) << x << "," << y;
}

}  // namespace
