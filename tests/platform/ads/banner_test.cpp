/*
 * Checks AdMob and ironSource banners from both sides: the callbacks a view sends and what
 * AdNetworks reports as existing or visible. A test scripts the network where the defaults won't
 * do, creates a view, subscribes before calling LoadAd, then steps the engine so that the answer
 * can arrive. Visibility changes made by Show, Hide and Destroy are read back without a step in
 * between. The engine, networks and callback owner come from the shared fixture.
 */
#include "ads_fixture.h"

namespace platform::ads::testing {
namespace {

using admob::AdPosition;
using admob::AdRequest;
using admob::AdSize;
using admob::BannerView;

// The member watch() hides the fixture header's free template of the same name, so the tests here
// record banner events rather than full-screen ones.
class Banners : public AdsTest {
protected:
    // Records a view's events as short words.
    std::shared_ptr<Strings> watch(BannerView& v) {
        // The handlers share ownership of the list, so it stays valid after this function returns,
        // for as long as either they or the test hold it.
        auto seen = std::make_shared<Strings>();
        v.OnBannerAdLoaded.subscribe(owner, [seen] { seen->push_back("loaded"); });
        v.OnBannerAdLoadFailed.subscribe(
            owner, [seen](const admob::LoadAdError& e) { seen->push_back("failed: " + e.ToString()); });
        v.OnAdPaid.subscribe(owner,
                             [seen](const admob::AdValue& p) { seen->push_back("paid " + std::to_string(p.value)); });
        return seen;
    }
    std::shared_ptr<BannerView> bottomBanner() {
        return BannerView::Create("banner-unit",
                                  AdSize::GetCurrentOrientationAnchoredAdaptiveBannerAdSizeWithWidth(AdSize::FullWidth),
                                  AdPosition::Bottom);
    }
};

TEST_F(Banners, ViewShowsItselfWhenItLoadsAndFollowsShowAndHide) {
    configure(R"({"admob": {"banner": {"load": 0.5, "paid": 1200}}})");
    auto view = bottomBanner();
    auto seen = watch(*view);
    // FullWidth is resolved when the view is created: the reported width is already that of the
    // screen before any load.
    EXPECT_EQ(view->GetAdSize().Width(), engine.screen().width);
    EXPECT_EQ(view->GetAdSize().AdType(), AdSize::Type::AnchoredAdaptive);
    EXPECT_TRUE(net.bannerExists(Network::AdMob));
    EXPECT_FALSE(net.bannerVisible(Network::AdMob)) << "nothing to show before it loads";

    view->LoadAd(AdRequest{});
    // 0.5 s is 30 frames, just enough for the scripted load; the paid event must follow within the
    // same frames.
    seconds(0.5);
    EXPECT_EQ(*seen, (Strings{"loaded", "paid 1200"}));
    EXPECT_TRUE(net.bannerVisible(Network::AdMob));
    EXPECT_FALSE(net.bannerVisible(Network::IronSource));

    view->Hide();
    EXPECT_FALSE(net.bannerVisible(Network::AdMob));
    view->Show();
    EXPECT_TRUE(net.bannerVisible(Network::AdMob));
    view->Destroy();
    EXPECT_FALSE(net.bannerExists(Network::AdMob));
    EXPECT_FALSE(net.bannerVisible(Network::AdMob));
}

// Hide() runs while the load is being reported, so showing on load must not override it
// afterwards.
TEST_F(Banners, HiddenInsideTheLoadedHandlerStaysHidden) {
    auto view = bottomBanner();
    view->OnBannerAdLoaded.subscribe(owner, [&] { view->Hide(); });
    view->LoadAd(AdRequest{});
    seconds(1);
    EXPECT_TRUE(net.bannerExists(Network::AdMob));
    EXPECT_FALSE(net.bannerVisible(Network::AdMob));
}

// Banner and medium rectangle have separate scripts and separate visibility. The failure is due at
// 0.1 s (frame 6) and the rectangle at 0.2 s (frame 12), both inside the 30 frames stepped.
TEST_F(Banners, FailedLoadAndTheMediumRectangleIsNotABanner) {
    configure(R"({"admob": {"banner": {"fail": "No fill", "after": 0.1}, "mrec": {"load": 0.2}}})");
    auto view = bottomBanner();
    auto seen = watch(*view);
    auto mrec = BannerView::Create("mrec-unit", AdSize::MediumRectangle(), AdPosition::TopLeft);
    view->LoadAd(AdRequest{});
    mrec->LoadAd(AdRequest{});
    seconds(0.5);
    EXPECT_EQ(*seen, (Strings{"failed: No fill"}));
    EXPECT_FALSE(net.bannerVisible(Network::AdMob));
    EXPECT_TRUE(net.mrecVisible());
    // Calls are logged in the order they were made, and the ad size decides whether the line says
    // banner or mrec.
    EXPECT_EQ(net.callLines(), (Strings{"admob create banner banner-unit", "admob create mrec mrec-unit",
                                        "admob load banner banner-unit", "admob load mrec mrec-unit"}));
}

TEST_F(Banners, DestroyedViewNeverCallsBack) {
    auto view = bottomBanner();
    auto seen = watch(*view);
    view->LoadAd(AdRequest{});
    view->Destroy();
    seconds(1);
    EXPECT_TRUE(seen->empty());
    // The test still holds the object, so these calls reach a destroyed view; they must neither
    // send events nor bring the banner back.
    view->LoadAd(AdRequest{});
    view->Show();
    seconds(1);
    EXPECT_TRUE(seen->empty());
    EXPECT_FALSE(net.bannerExists(Network::AdMob));
}

TEST_F(Banners, DestroyInsideAHandlerSilencesTheRest) {
    configure(R"({"admob": {"banner": {"paid": 5}}})");
    auto view = bottomBanner();
    int later = 0;
    view->OnBannerAdLoaded.subscribe(owner, [&] {
        view->Destroy();
        // Drops the test's own reference while the event is still being delivered, so the delivery
        // can't depend on it.
        view.reset();
    });
    // Subscribed after the destroying handler: must not run once the view is gone.
    auto& loaded = view->OnBannerAdLoaded;
    loaded.subscribe(owner, [&] { ++later; });
    // The payment belongs to the same load and must be dropped too; if both of these handlers ran,
    // later would be 2.
    view->OnAdPaid.subscribe(owner, [&](const admob::AdValue&) { ++later; });
    view->LoadAd(AdRequest{});
    seconds(1);
    EXPECT_EQ(later, 0);
}

TEST_F(Banners, NewLoadReplacesThePendingAnswer) {
    // Each load takes the next entry of the list. The first would fail at 1 s and the second loads
    // at 0.2 s, so stepping 2 s passes both moments and would reveal a stale failure.
    configure(R"({"admob": {"banner": [{"fail": "stale", "after": 1.0}, {"load": 0.2}]}})");
    auto view = bottomBanner();
    auto seen = watch(*view);
    view->LoadAd(AdRequest{});
    view->LoadAd(AdRequest{});
    seconds(2);
    EXPECT_EQ(*seen, (Strings{"loaded"}));
}

TEST_F(Banners, IronSourceBannerDisplaysOnLoadOnlyWhenAskedTo) {
    configure(R"({"mediation": {"init": 0}})");
    ironsource::LevelPlay::Init("85460dcd");
    frames(1);
    ASSERT_TRUE(net.mediationInitialized());

    for (bool displayOnLoad : {true, false}) {
        SCOPED_TRACE(displayOnLoad);
        ironsource::BannerConfig config;
        config.displayOnLoad = displayOnLoad;
        auto banner = ironsource::BannerAd::Create("ls-banner", config);
        Strings seen;
        banner->OnAdLoaded.subscribe(owner,
                                     [&](const ironsource::AdInfo& i) { seen.push_back("loaded " + i.adUnitId); });
        banner->OnAdDisplayed.subscribe(owner, [&](const ironsource::AdInfo&) { seen.push_back("displayed"); });
        banner->LoadAd();
        seconds(0.5);
        EXPECT_EQ(net.bannerVisible(Network::IronSource), displayOnLoad);
        // With displayOnLoad the banner is already up and this adds no second event; without it,
        // this call causes the only "displayed". Both passes therefore expect the same list.
        banner->ShowAd();
        frames(1);
        EXPECT_TRUE(net.bannerVisible(Network::IronSource));
        EXPECT_EQ(seen, (Strings{"loaded ls-banner", "displayed"}));
        banner->HideAd();
        EXPECT_FALSE(net.bannerVisible(Network::IronSource));
        banner->DestroyAd();
        EXPECT_FALSE(net.bannerExists(Network::IronSource));
    }
}

TEST_F(Banners, IronSourceBannerFailsBeforeInitialisationAndOnNoFill) {
    configure(R"({"mediation": {"init": 1.0, "banner": {"fail": "No Fill", "after": 0.1}}})");
    ironsource::LevelPlay::Init("85460dcd");
    auto banner = ironsource::BannerAd::Create("ls-banner");
    Strings errors;
    banner->OnAdLoadFailed.subscribe(owner, [&](const ironsource::AdError& e) { errors.push_back(e.errorMessage); });
    // Initialisation takes 1 s, so this load is refused by the next frame instead of waiting for
    // it.
    banner->LoadAd();
    frames(1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Load failed - LevelPlay is not initialized");
    // Together with the frame above this makes 61 frames, past the 60 that initialisation needs,
    // so the next load gets the scripted answer.
    seconds(1);
    banner->LoadAd();
    seconds(0.2);
    EXPECT_EQ(errors.back(), "No Fill");
    EXPECT_FALSE(net.bannerVisible(Network::IronSource));
}

}  // namespace
}  // namespace platform::ads::testing
