// The ad timeline's SVG, read back element by element.
#include "sim/timeline.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "platform/ads/admob.h"

namespace {

using namespace platform;

// A time of -1 means the element lacks that attribute, so a mark that has only data-time keeps -1
// as its start and end.
struct Element {
    std::string cls, row, title;
    double start = -1, end = -1, time = -1;
};

// The grouped elements of the timeline: <g class="..." data-...><title>...</title>...</g>.
std::vector<Element> elements(const std::string& svg) {
    std::vector<Element> out;
    // Group 1 is the class, 2 the remaining attributes and 3 the title. The class must come first
    // in the tag and the title directly after it; without a title, group 3 is empty.
    const std::regex g(R"re(<g class="([^"]*)"([^>]*)>(?:<title>([^<]*)</title>)?)re");
    const std::regex attr(R"re(data-([a-z]+)="([^"]*)")re");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), g); it != std::sregex_iterator(); ++it) {
        Element e;
        e.cls = (*it)[1];
        e.title = (*it)[3];
        // Needs a named string: the iterator below points into it and would dangle over a
        // temporary.
        const std::string attrs = (*it)[2];
        for (auto a = std::sregex_iterator(attrs.begin(), attrs.end(), attr); a != std::sregex_iterator(); ++a) {
            const std::string key = (*a)[1], value = (*a)[2];
            if (key == "row") e.row = value;
            if (key == "start") e.start = std::stod(value);
            if (key == "end") e.end = std::stod(value);
            if (key == "time") e.time = std::stod(value);
        }
        out.push_back(e);
    }
    return out;
}

// Compares the whole class string, so "mark" alone would not find "mark failed".
std::vector<Element> ofClass(const std::vector<Element>& all, const std::string& cls) {
    std::vector<Element> out;
    for (const auto& e : all)
        if (e.cls == cls) out.push_back(e);
    return out;
}

class TimelineTest : public ::testing::Test {
protected:
    // Must be declared before net and timeline, which are initialised from it in declaration
    // order.
    Engine engine;
    ads::AdNetworks& net = engine.system<ads::AdNetworks>();
    Tracked owner;
    sim::TimelineRecorder timeline{engine};
    static constexpr double kFrame = 1.0 / 60.0;

    // Samples after each step, so the recorder sees the state at the end of every frame; 60 frames
    // make one second.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine.step();
            timeline.sample();
        }
    }
};

TEST_F(TimelineTest, ABarPerShowAndTheFailureWithItsText) {
    net.configure(ads::parseAdsConfig(nlohmann::json::parse(
        R"({ "admob": { "banner": { "load": 0.5 }, "interstitial": { "fail": "No fill", "after": 0.25 } } })")));
    auto banner = admob::BannerView::Create("unit", admob::AdSize::Banner(), admob::AdPosition::Bottom);
    banner->LoadAd(admob::AdRequest{});
    admob::InterstitialAd::Load(
        "unit", admob::AdRequest{}, owner,
        [](std::shared_ptr<admob::InterstitialAd>, const std::optional<admob::LoadAdError>&) {});
    frames(60);  // shown from 0.5 s
    banner->Hide();
    frames(30);
    banner->Show();  // again from 1.5 s, until the end at 2 s
    frames(30);

    const auto all = elements(timeline.svg());
    const auto bars = ofClass(all, "bar");
    ASSERT_EQ(bars.size(), 2u);
    struct Expected {
        double start, end;
    };
    // Hidden after 60 frames, at 1.0 s, and shown again after 30 more, at 1.5 s. The second bar is
    // still open when the run stops at 2.0 s, so it ends there. Sampling once a frame allows an
    // error of one frame.
    const Expected expected[] = {{0.5, 1.0}, {1.5, 2.0}};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(bars[i].row, "banner AdMob");
        EXPECT_NEAR(bars[i].start, expected[i].start, kFrame);
        EXPECT_NEAR(bars[i].end, expected[i].end, kFrame);
    }
    const auto failed = ofClass(all, "mark failed");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].row, "interstitial AdMob");
    EXPECT_EQ(failed[0].title, "No fill");
    EXPECT_NEAR(failed[0].time, 0.25, kFrame);
    // One request from the banner and one from the interstitial; the later Show() adds a shown
    // mark but no request.
    EXPECT_EQ(ofClass(all, "mark requested").size(), 2u);
    EXPECT_EQ(ofClass(all, "mark shown").size(), 2u) << "one shown mark per time on screen";
}

TEST_F(TimelineTest, BandsForTheBackgroundAndThePause) {
    frames(30);
    net.setAppState(ads::AppState::Background);
    engine.time().timeScale = 0;
    // Records the change at the current time, 0.5 s, without running a frame.
    timeline.sample();
    frames(30);
    net.setAppState(ads::AppState::Foreground);
    timeline.sample();
    frames(30);
    const auto all = elements(timeline.svg());
    const auto background = ofClass(all, "band background"), paused = ofClass(all, "band paused");
    ASSERT_EQ(background.size(), 1u);
    EXPECT_NEAR(background[0].start, 0.5, kFrame);
    EXPECT_NEAR(background[0].end, 1.0, kFrame);
    ASSERT_EQ(paused.size(), 1u);
    // The time scale is never put back, so the band runs through all 90 frames to 1.5 s. It also
    // shows that the timeline follows real time, since scaled time stands still from 0.5 s on.
    EXPECT_NEAR(paused[0].end, 1.5, kFrame) << "still paused at the end";
}

}  // namespace
