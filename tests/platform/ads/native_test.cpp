/*
 * Checks native ads: the content a loaded ad carries, the registration of scene objects as its
 * views, and when an impression is counted. The fixture's loader passes each loaded ad to a
 * handler that keeps the latest one and notes the event. Tests then register objects with that ad
 * and step frames, hiding, showing or destroying the objects in between. An impression needs a
 * living ad with accepted views that stay visible for the scripted time without a break.
 */
#include "ads_fixture.h"
#include "platform/core/object.h"

namespace platform::ads::testing {
namespace {

using admob::AdLoader;
using admob::AdRequest;
using admob::NativeAd;

// A native panel: headline, body and image elements under one panel object.
class Native : public AdsTest {
protected:
    // The three elements are children of the panel, so switching the panel off or destroying it
    // affects them all together.
    SceneObject& panel = engine.createObject("Panel");
    SceneObject& headline = engine.createObject("Headline", &panel);
    SceneObject& image = engine.createObject("Image", &panel);
    SceneObject& icon = engine.createObject("Icon", &panel);

    std::shared_ptr<AdLoader> loader = AdLoader::Builder("native-unit").ForNativeAd().Build();
    // Only the latest loaded ad; a test that needs an earlier one must keep its own pointer before
    // loading again.
    std::shared_ptr<NativeAd> ad;
    Strings seen;

    void SetUp() override {
        loader->OnNativeAdLoaded.subscribe(owner, [this](std::shared_ptr<NativeAd> a) {
            ad = a;
            seen.push_back("loaded");
        });
        loader->OnAdFailedToLoad.subscribe(
            owner, [this](const admob::LoadAdError& e) { seen.push_back("failed: " + e.GetMessage()); });
        loader->OnNativeAdImpression.subscribe(owner, [this] { seen.push_back("impression"); });
    }
    // Counted apart from the other entries because seen also holds "loaded" and failures.
    int impressions() const { return static_cast<int>(std::count(seen.begin(), seen.end(), "impression")); }
};

TEST_F(Native, LoadedAdCarriesTheScriptedContent) {
    configure(R"({"admob": {"native": {"load": 0.3, "ad": {"headline": "Escape now", "advertiser": "Studio",
        "body": "A house at night", "callToAction": "Play", "icon": false, "images": 2}}}})");
    loader->LoadAd(AdRequest{});
    EXPECT_TRUE(seen.empty());
    seconds(0.3);
    // Stops here if nothing loaded, since ad would be null in the lines below.
    ASSERT_EQ(seen, (Strings{"loaded"}));
    EXPECT_EQ(ad->GetHeadlineText(), "Escape now");
    EXPECT_EQ(ad->GetAdvertiserText(), "Studio");
    EXPECT_EQ(ad->GetBodyText(), "A house at night");
    EXPECT_EQ(ad->GetCallToActionText(), "Play");
    EXPECT_EQ(ad->GetIconTexture(), nullptr);
    // The script doesn't mention the AdChoices logo, yet the ad has one.
    ASSERT_NE(ad->GetAdChoicesLogoTexture(), nullptr);
    ASSERT_EQ(ad->GetImageTextures().size(), 2u);
    EXPECT_NE(ad->GetImageTextures()[0]->name, ad->GetImageTextures()[1]->name);
}

TEST_F(Native, DefaultContentHasAnIconAndOneImage) {
    loader->LoadAd(AdRequest{});
    seconds(0.5);
    ASSERT_TRUE(ad);
    EXPECT_NE(ad->GetIconTexture(), nullptr);
    EXPECT_EQ(ad->GetImageTextures().size(), 1u);
}

TEST_F(Native, FailedAndNeverAnsweringLoads) {
    configure(R"({"admob": {"native": [{"fail": "No fill", "after": 0.1}, {"never": true}]}})");
    loader->LoadAd(AdRequest{});
    seconds(0.2);
    EXPECT_EQ(seen, (Strings{"failed: No fill"}));
    loader->LoadAd(AdRequest{});
    // 3600 frames pass without adding to the one failure already noted.
    seconds(60);
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(Native, LoaderWithoutTheNativeFormatFails) {
    // Without ForNativeAd() the loader has no format to ask for, and LoadAd answers with a failure
    // by the next frame.
    auto plain = AdLoader::Builder("native-unit").Build();
    Strings errors;
    plain->OnAdFailedToLoad.subscribe(owner, [&](const admob::LoadAdError& e) { errors.push_back(e.GetMessage()); });
    plain->LoadAd(AdRequest{});
    frames(1);
    EXPECT_EQ(errors, (Strings{"No ad format was requested."}));
}

TEST_F(Native, RegistrationsFailWhereScriptedOrForAbsentObjects) {
    configure(R"({"admob": {"native": {"ad": {"registerFails": ["icon", "images"]}}}})");
    loader->LoadAd(AdRequest{});
    seconds(0.5);
    ASSERT_TRUE(ad);
    EXPECT_FALSE(ad->RegisterIconImageObject(&icon));
    EXPECT_FALSE(ad->RegisterImageObjects({&image}));
    EXPECT_TRUE(ad->RegisterHeadlineTextObject(&headline));
    // The refusal goes by role, not by object: the same icon object refused as the icon image is
    // accepted as the AdChoices logo.
    EXPECT_TRUE(ad->RegisterAdChoicesLogoObject(&icon));
    // Null is refused even for roles the script leaves alone.
    EXPECT_FALSE(ad->RegisterBodyTextObject(nullptr));
    EXPECT_FALSE(ad->RegisterCallToActionObject(nullptr));

    ad->Destroy();
    EXPECT_FALSE(ad->RegisterHeadlineTextObject(&headline)) << "a destroyed ad takes no views";
}

TEST_F(Native, ImageListRegistrationIsAllOrNothing) {
    loader->LoadAd(AdRequest{});
    seconds(0.5);
    ASSERT_TRUE(ad);
    EXPECT_FALSE(ad->RegisterImageObjects({}));
    // One null refuses the whole list, though the other object is valid; that object can still be
    // registered afterwards.
    EXPECT_FALSE(ad->RegisterImageObjects({&image, nullptr}));
    EXPECT_TRUE(ad->RegisterImageObjects({&image}));
}

TEST_F(Native, ImpressionAfterTheRegisteredViewsWereShownLongEnough) {
    configure(R"({"admob": {"native": {"impression": 1.0}}})");
    // Hidden before the views are registered, so no visible time can build up yet.
    panel.setActive(false);
    loader->LoadAd(AdRequest{});
    seconds(0.5);
    ASSERT_TRUE(ad);
    ASSERT_TRUE(ad->RegisterHeadlineTextObject(&headline));
    ASSERT_TRUE(ad->RegisterImageObjects({&image}));
    seconds(5);
    EXPECT_EQ(impressions(), 0) << "registered but never on screen";

    panel.setActive(true);
    seconds(0.5);
    panel.setActive(false);  // a break starts the count again
    seconds(0.5);
    panel.setActive(true);
    // Visible for 0.5 s and then 0.9 s, 1.4 s in all, but only the unbroken 54 frames count and 60
    // are needed. The next 12 frames make 66 and pass the mark.
    seconds(0.9);
    EXPECT_EQ(impressions(), 0);
    seconds(0.2);
    EXPECT_EQ(impressions(), 1);
    seconds(5);
    EXPECT_EQ(impressions(), 1) << "once per ad";
}

// Each case breaks one condition for an impression and must end with none.
TEST_F(Native, NoImpressionWithoutRegisteredVisibleViewsOrWhenScriptedNever) {
    struct Case {
        const char* name;
        const char* config;
        bool registerViews;
        bool destroy;
    };
    const Case cases[] = {
        {"never scripted", R"({"impression": null})", true, false},
        {"nothing registered", R"({"impression": 0.5})", false, false},
        {"registrations refused", R"({"impression": 0.5, "ad": {"registerFails": ["headline", "images"]}})", true,
         false},
        {"destroyed", R"({"impression": 0.5})", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        AdNetworks& n = e.system<AdNetworks>();
        // Puts the case's text in place as the whole native entry, so the first case reads
        // {"admob": {"native": {"impression": null}}}.
        n.configure(parseAdsConfig(nlohmann::json::parse(std::string(R"({"admob": {"native": )") + c.config + "}}")));
        Owner o;
        SceneObject& h = e.createObject("Headline");
        SceneObject& img = e.createObject("Image");
        auto l = AdLoader::Builder("u").ForNativeAd().Build();
        std::shared_ptr<NativeAd> a;
        int count = 0;
        l->OnNativeAdLoaded.subscribe(o, [&](std::shared_ptr<NativeAd> x) { a = x; });
        l->OnNativeAdImpression.subscribe(o, [&] { ++count; });
        l->LoadAd(AdRequest{});
        e.stepFrames(30);
        ASSERT_TRUE(a);
        if (c.registerViews) {
            // The results are ignored on purpose: in the refused case both calls return false,
            // which leaves the ad without views.
            a->RegisterHeadlineTextObject(&h);
            a->RegisterImageObjects({&img});
        }
        if (c.destroy) a->Destroy();
        // 300 frames are 5 s, ten times the 0.5 s scripted, so an impression wrongly counted would
        // have time to show up.
        e.stepFrames(300);
        EXPECT_EQ(count, 0);
    }
}

TEST_F(Native, ViewsRegisteredWithANewerAdNoLongerCountForTheOldOne) {
    configure(R"({"admob": {"native": {"impression": 0.5}}})");
    // The second load takes as long as an impression needs, 0.5 s, so a visible headline could
    // earn the first ad one before the second arrives.
    panel.setActive(false);
    loader->LoadAd(AdRequest{});
    seconds(0.5);
    // The loaded handler will overwrite ad, so this keeps the first ad alive to compete for the
    // view.
    auto first = ad;
    first->RegisterHeadlineTextObject(&headline);
    loader->LoadAd(AdRequest{});
    seconds(0.5);
    ASSERT_NE(ad, first);
    ad->RegisterHeadlineTextObject(&headline);
    panel.setActive(true);
    seconds(1);
    // If the headline still counted for the first ad as well, there would be 2.
    EXPECT_EQ(impressions(), 1);
}

TEST_F(Native, ImpressionOfAViewWhoseSceneWasUnloaded) {
    configure(R"({"admob": {"native": {"impression": 0.5}}})");
    loader->LoadAd(AdRequest{});
    seconds(0.5);
    ad->RegisterHeadlineTextObject(&headline);
    // The headline goes with its panel right after being registered, so the ad is left with a view
    // that no longer exists. It must step on through 2 s, four times the scripted time, without
    // counting it.
    panel.destroy();
    seconds(2);
    EXPECT_EQ(impressions(), 0);
}

}  // namespace
}  // namespace platform::ads::testing
