// Chaos sessions: a seed draws the same scenario every time, a deliberately broken ownership rule is caught
// by the monitors and shrunk to a few steps, and a campaign's shards add up to the whole.
#include <iterator>
#include <regex>

#include "platform/ads/admob.h"
#include "sim/chaos.h"
#include "sim/monitors.h"
#include "sim_fixture.h"

namespace simtest {

namespace {

// Breaks the manager's rule on purpose: every return to the foreground makes a new banner view and drops
// the previous one without destroying it.
class CarelessBanner : public platform::Component {
    PLATFORM_COMPONENT(CarelessBanner)
public:
    // There is nothing to load or write, so the component's entry in `kMenu` gives a type and no
    // values.
    template <class V>
    void fields(V&) {}
    // Every view comes from the subscription made here. The first return to the foreground only
    // fills `view`; the second assigns over it, and that is the first time a live view is dropped.
    // One flip is therefore not enough to break the rule.
    void start() override {
        platform::admob::AppStateEventNotifier::AppStateChanged().subscribe(*this, [this](platform::admob::AppState s) {
            // Going to the background changes nothing, so a flip replaces the view once, on the
            // way back.
            if (s != platform::admob::AppState::Foreground) return;
            view = platform::admob::BannerView::Create("ca-app-pub-3940256099942544/6300978111",
                                                       platform::admob::AdSize::Banner(),
                                                       platform::admob::AdPosition::Bottom);
            view->LoadAd({});
        });
    }
    // The component's hold on the current view. Assigning a new one lets the previous go with no
    // `Destroy` call, which is the breach the test wants.
    std::shared_ptr<platform::admob::BannerView> view;
};

// The full catalog plus `CarelessBanner`, kept apart from `testCatalog()` so that the other tests
// never see the faulty component. It is built on the first call and lives until the process ends;
// nothing deletes it.
sim::Catalog& chaosCatalog() {
    static sim::Catalog* c = [] {
        auto* cat = new sim::Catalog;
        sim::registerAll(*cat);
        cat->components.add<CarelessBanner>();
        return cat;
    }();
    return *c;
}

// A scene with the real manager next to the faulty component. It needs `chaosCatalog()`, the one
// that registers `CarelessBanner` here.
const char* kMenu = R"({ "scene": "Menu", "objects": [
    { "name": "AdManager", "tag": "Admanager", "components": [ { "type": "Admanager", "admob_testmode": true } ] },
    { "name": "Careless", "components": [ { "type": "CarelessBanner" } ] } ] })";

// Only the app's flips: the rest of the world stays still, so the shrunk case is the flips alone.
const char* kBase = R"({ "scenes": ["menu.json"],
    "chaos": { "seed": 3, "seconds": 900, "appFlips": 2, "networkDrops": 0, "clockJumps": 0, "sceneLoads": 0,
               "taps": 0, "drags": 0, "noNetworkAtLaunch": 0, "removeAdsAtLaunch": 0 } })";

// The number of steps less one: a scenario with five entries counts as 4. The scenario must have a
// "steps" list, because looking up a missing key in a const Json is not allowed.
int stepsOf(const sim::Json& scenario) { return static_cast<int>(scenario["steps"].size()) - 1; }

}  // namespace

class Chaos : public SimFiles {};

TEST_F(Chaos, ASeedDrawsTheSameScenarioEveryTimeAndAnotherSeedAnother) {
    // The draw works on the Json alone: neither of the scenes named here is written to disk by
    // this test.
    const sim::Json base = sim::parseJson(R"({ "scenes": ["menu.json", "game.json"] })", "base");
    const sim::ChaosRates rates;
    // Comparing the dumped text makes the whole scenario count, down to how its numbers are
    // written.
    const std::string a = sim::chaosScenario(base, 11, 1800, rates).dump();
    EXPECT_EQ(a, sim::chaosScenario(base, 11, 1800, rates).dump());
    EXPECT_NE(a, sim::chaosScenario(base, 12, 1800, rates).dump());
    // Tuning one kind of fault leaves the others' draws alone.
    sim::ChaosRates fewerTaps = rates;
    // Only the rate of taps differs between the two draws, and the seed stays 11. If all kinds
    // drew from one shared sequence, fewer taps would shift the numbers that the ads get.
    fewerTaps.taps = 1;
    EXPECT_EQ(sim::chaosScenario(base, 11, 1800, rates)["ads"], sim::chaosScenario(base, 11, 1800, fewerTaps)["ads"]);
}

TEST_F(Chaos, ADrawnSessionPlaysTheSameTwiceByteForByte) {
    const std::filesystem::path demo = std::filesystem::path(ESCAPE_SOURCE_DIR) / "scenes/demo/demo.scenario.json";
    const sim::Json drawn = sim::chaosScenario(sim::readJsonFile(demo), 5, 240, sim::ChaosRates{});
    // Each call reads the drawn scenario afresh and plays it with a new runner, so the second run
    // inherits no state from the first. The separate file names keep one trace from being mistaken
    // for the other.
    auto traceOf = [&](const std::string& name) {
        sim::Scenario s = sim::readScenarioJson(drawn, demo, testCatalog());
        sim::RunOptions options;
        options.quiet = true;
        options.trace = dir_ / name;
        std::ostringstream out;
        // The runner is a temporary that is destroyed at the end of this statement, before the
        // trace is opened for reading below.
        sim::Runner(s, testCatalog(), options, out).run();
        std::ifstream in(dir_ / name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string first = traceOf("a.jsonl");
    // Two empty traces would also be equal, so the first must hold a real amount of text before
    // the comparison means anything.
    EXPECT_GT(first.size(), 1000u);
    EXPECT_EQ(first, traceOf("b.jsonl"));
}

TEST_F(Chaos, BadRatesNameTheirKey) {
    struct Case {
        const char* chaos;
        const char* place;
    };
    // In the last row each rate is valid alone, but 0.8 + 0.5 = 1.3 is more than a whole, and the
    // error must name the second key of the pair.
    const Case cases[] = {{R"({ "fill": 1.5 })", "chaos.fill"},
                          {R"({ "taps": -1 })", "chaos.taps"},
                          {R"({ "storms": 1 })", "chaos.storms"},
                          {R"({ "seed": -4 })", "chaos.seed"},
                          {R"({ "fill": 0.8, "noFill": 0.5 })", "chaos.noFill"}};
    for (const Case& c : cases) {
        // Stays empty when nothing is thrown, so a setting that is wrongly accepted fails the
        // search below and its row is printed.
        std::string what;
        try {
            sim::readChaosSettings(sim::parseJson(c.chaos, "s.json"), "s.json");
        } catch (const sim::BadInput& e) {
            what = e.what();
        }
        EXPECT_NE(what.find(c.place), std::string::npos) << c.chaos << " -> " << what;
    }
}

TEST_F(Chaos, ABrokenOwnershipRuleIsCaughtAndShrunkToAFewSteps) {
    write("menu.json", kMenu);
    const auto basePath = write("base.scenario.json", kBase);
    const sim::Json base = sim::readJsonFile(basePath);
    // `kBase` gives both the seed (3) and the length (900), which is why the two can be
    // dereferenced on the next line without a check.
    const auto settings = sim::readChaosSettings(base["chaos"], basePath.string());
    const sim::Json drawn = sim::chaosScenario(base, *settings.seed, *settings.seconds, settings.rates);
    sim::ChaosRun run;
    run.hangSeconds = 60;

    const sim::ChaosVerdict v = sim::playIsolated(drawn, basePath, chaosCatalog(), run);
    // Fatal on purpose: the shrinking below takes this verdict as the failure it has to preserve.
    ASSERT_EQ(v.kind, sim::ChaosVerdict::Kind::Breach) << v.line;
    EXPECT_EQ(v.invariant, "ad-objects");

    std::ostringstream progress;
    const sim::Json small = sim::shrinkScenario(drawn, basePath, chaosCatalog(), v, run, 150, progress);
    EXPECT_LE(stepsOf(small), 4) << small.dump();  // two returns to the foreground
    // The bound above would also hold for a draw that was short to begin with; this line shows
    // that steps were really removed.
    EXPECT_LT(stepsOf(small), stepsOf(drawn));

    // Written out, it fails the same way under a plain run.
    std::string error;
    const auto file = dir_ / "out" / "small.scenario.json";
    ASSERT_TRUE(sim::writeReproduction(small, basePath, v, file, error)) << error;
    // The reproduction still names `CarelessBanner`, so it has to be read with the catalog that
    // knows it.
    sim::Scenario s = sim::readScenario(file, chaosCatalog());
    std::ostringstream out;
    sim::Runner runner(s, chaosCatalog(), {}, out);
    EXPECT_EQ(runner.run(), 1);
    // Must stop the test when there is no breach, because the next line takes the first one.
    ASSERT_FALSE(runner.breaches().empty()) << out.str();
    EXPECT_EQ(runner.breaches().front().invariant, "ad-objects");
}

TEST_F(Chaos, TheShardsOfACampaignAddUpToTheWhole) {
    write("menu.json", R"({ "scene": "Menu", "objects": [] })");
    const auto basePath = write("base.scenario.json", R"({ "scenes": ["menu.json"] })");
    // Runs one shard of the campaign and returns how many sessions it reports, taken from the
    // closing "N passed, M failed" line.
    auto closing = [&](const std::string& shard) {
        sim::ChaosCommand c;
        c.scenario = basePath;
        // Both ends count: 5 to 11 is 11 - 5 + 1 = 7 seeds, the 7 expected below.
        c.campaign = "5..11";
        c.shard = shard;
        c.jobs = 2;
        c.seconds = 20;
        c.out = dir_ / "out";
        std::ostringstream out, err;
        EXPECT_EQ(sim::runChaosCommand(c, testCatalog(), out, err), 0) << out.str() << err.str();
        std::smatch m;
        // The matches point into this string, so it needs a name and must outlive their use in the
        // return statement.
        const std::string text = out.str();
        EXPECT_TRUE(std::regex_search(text, m, std::regex(R"((\d+) passed, (\d+) failed)"))) << text;
        return std::stoi(m[1]) + std::stoi(m[2]);
    };
    // An empty shard means the whole campaign.
    EXPECT_EQ(closing(""), 7);
    EXPECT_EQ(closing("0/3") + closing("1/3") + closing("2/3"), 7);
}

TEST_F(Chaos, AnInvariantTurnedOffByAnUnknownNameIsBadInput) {
    write("menu.json", R"({ "scene": "Menu", "objects": [] })");
    // One letter short of "ad-objects", the name the monitors report. A near miss has to be
    // refused, or the scenario would seem to switch off a check that is still on.
    const auto s = write("s.scenario.json", R"({ "scenes": ["menu.json"], "invariants": { "off": ["ad-object"] } })");
    EXPECT_NE(fault(s).find("invariants.off[0]: unknown invariant \"ad-object\""), std::string::npos) << fault(s);
}

}  // namespace simtest
