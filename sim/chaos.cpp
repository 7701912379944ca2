/*
 * Draws random scenarios from a seed, plays them in forked child processes, and reduces a failing
 * one to a smaller scenario that fails the same way. readChaosSettings checks the rates,
 * chaosScenario turns seed, length and rates into scenario JSON, and ChildRun plays that JSON and
 * yields a ChaosVerdict; playIsolated wraps it in a blocking loop. shrinkScenario replays edited
 * copies through playIsolated, and writeReproduction cuts a scenario at its failure and saves it.
 * Plain scenario JSON passes from stage to stage, so a drawn run can be edited, replayed or saved
 * without drawing it again.
 */
#include "sim/chaos.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/ads/ad_networks.h"
#include "platform/services/datetime.h"
#include "sim/runner.h"
#include "sim/scenario.h"

namespace sim {

namespace {

// ---- drawing ----

// A small generator of our own (splitmix64) with our own conversions, so that a seed draws the same numbers
// with every standard library.
class Draw {
public:
    // Mixes seed and stream into one start state; the multiplications are meant to wrap. With the
    // same seed, two different streams start from different states, because the stream's
    // multiplier is odd.
    Draw(uint64_t seed, uint64_t stream)
        : state_(seed * 0x9E3779B97F4A7C15ull ^ (stream + 1) * 0xD1B54A32D192ED03ull) {}
    // The state itself only steps by a constant. The shifts and multiplications scramble a copy of
    // it, so neighbouring states give unrelated outputs.
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Keeps the top 53 bits, as many as a double holds exactly, and scales them to [0, 1). The
    // result never reaches 1, which gap() needs, since it takes the logarithm of 1 - unit().
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    double range(double a, double b) { return a + (b - a) * unit(); }
    // Spread evenly over orders of magnitude: short answers are as likely as long ones per decade.
    double logRange(double a, double b) { return a * std::exp(std::log(b / a) * unit()); }
    // `n` must be above 0; below(20) gives 0 to 19.
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    // Uses up one draw whatever `p` is, so changing a probability does not by itself shift the
    // numbers that follow. 0 never hits and 1 always does.
    bool chance(double p) { return unit() < p; }
    // Time to the next event of a process with `perMinute` events per minute.
    double gap(double perMinute) { return -std::log(1.0 - unit()) * 60.0 / perMinute; }

private:
    uint64_t state_;
};

// Streams: one per kind of thing drawn, so that tuning one rate leaves the other draws as they were.
enum Stream : uint64_t { kSetup = 1, kAds = 2, kApp = 3, kNet = 4, kClock = 5, kScenes = 6, kTaps = 7, kDrags = 8 };

// Rounds seconds to whole milliseconds: 1.23456 becomes 1.235.
double ms(double seconds) { return std::round(seconds * 1000.0) / 1000.0; }

enum class Format { Banner, Mrec, Interstitial, Rewarded, AppOpen, Native, MediationBanner, MediationInterstitial };

// One draw is held against stacked thresholds. With fill 0.7 and noFill 0.2, a draw of 0.65 loads,
// 0.85 fails and 0.95 never answers. This is why readChaosSettings refuses a sum above 1. What
// follows a load (show, reward, payment) is drawn even when the load fails.
Json outcome(Draw& d, Format f, const ChaosRates& r) {
    Json o = Json::object();
    const double answer = d.unit();
    if (answer < r.fill) {
        // On the logarithmic scale half of the answers come within about 1.2 s, the square root of
        // 0.05 * 30.
        o["load"] = ms(d.logRange(0.05, 30));
    } else if (answer < r.fill + r.noFill) {
        o["fail"] = d.chance(0.8) ? "No fill" : "Network error";
        o["after"] = ms(d.logRange(0.05, 30));
    } else {
        o["never"] = true;
    }
    const bool fullScreen = f == Format::Interstitial || f == Format::Rewarded || f == Format::AppOpen ||
                            f == Format::MediationInterstitial;
    if (fullScreen) {
        if (d.chance(r.failToShow))
            o["show"] = {{"failToOpen", "Internal error"}};
        else
            o["show"] = {{"close", ms(d.logRange(0.5, 40))}};
    }
    // The reward time is drawn apart from the close time above, so a reward can come before or
    // after the close. A braced list is evaluated left to right, so the amount is always drawn
    // before the time.
    if (f == Format::Rewarded) {
        if (d.chance(r.rewardPays))
            o["reward"] = {{"type", "coins"}, {"amount", 1 + d.below(20)}, {"at", ms(d.logRange(0.2, 30))}};
        else
            o["reward"] = nullptr;
    }
    const bool paid = f == Format::Banner || f == Format::Mrec || f == Format::Interstitial || f == Format::Rewarded ||
                      f == Format::AppOpen;
    // The format test comes first, so formats that are not in `paid` use up no draw here. Amounts
    // run from 1000 to 5000000 in steps of 1000.
    if (paid && d.chance(r.paid)) {
        o["paid"] = 1000 * (1 + d.below(5000));
        o["currency"] = "USD";
    }
    if (f == Format::Native) {
        static const char* const roles[] = {"icon", "adChoices",    "headline", "advertiser",
                                            "body", "callToAction", "images"};
        Json ad = {{"icon", d.chance(0.8)}, {"images", d.below(3)}};
        // One native ad in ten names a single role whose registration fails.
        if (d.chance(0.1)) ad["registerFails"] = Json::array({roles[d.below(7)]});
        o["ad"] = ad;
        o["impression"] = d.chance(0.9) ? Json(ms(d.logRange(0.3, 5))) : Json(nullptr);
    }
    return o;
}

// The entries come one after another from the caller's generator, so a different `count` also
// changes everything drawn from it afterwards.
Json outcomes(Draw& d, Format f, const ChaosRates& r, int count) {
    Json list = Json::array();
    for (int i = 0; i < count; ++i) list.push_back(outcome(d, f, r));
    return list;
}

// `at` stays unrounded until the steps are sorted; rounding happens when they are written out.
struct Timed {
    double at;
    Json step;
};

// The build index active at `t`, from the scene loads drawn so far (a load takes effect a frame later).
int sceneAt(const std::vector<std::pair<double, int>>& loads, double t) {
    // `loads` must be in time order, since the last load that qualifies wins. A load at 10.0 s
    // does not count at 10.05 s but does at 10.2 s. Before the first load the answer is scene 0.
    int scene = 0;
    for (const auto& [when, index] : loads)
        if (when + 0.1 <= t) scene = index;
    return scene;
}

std::string clockText(int64_t secondsSince2024) {
    auto t = platform::LocalDateTime::fromCivil(2024, 1, 1);
    return t ? platform::formatDateTime(t->addSeconds(secondsSince2024)) : "2024-01-01 00:00:00";
}

}  // namespace

// ---- settings ----

ChaosSettings readChaosSettings(const Json& chaos, const std::string& file) {
    // Starts from the defaults of ChaosSettings and overwrites what the JSON names. The first bad
    // key throws BadInput, so a caller never gets half-checked settings.
    ChaosSettings s;
    auto fail = [&](const std::string& key, const std::string& m) { throw BadInput(file, "chaos." + key, m); };
    struct Rate {
        const char* key;
        double* value;
        bool probability;
    };
    ChaosRates& r = s.rates;
    // This table drives the lookup, the range check and the list of known keys in the error text.
    // A rate without a row here is refused as unknown. The pointers lead into `s`, so storing
    // through them fills the result.
    const Rate rates[] = {{"fill", &r.fill, true},
                          {"noFill", &r.noFill, true},
                          {"failToShow", &r.failToShow, true},
                          {"rewardPays", &r.rewardPays, true},
                          {"paid", &r.paid, true},
                          {"initNever", &r.initNever, true},
                          {"initFails", &r.initFails, true},
                          {"noNetworkAtLaunch", &r.noNetworkAtLaunch, true},
                          {"removeAdsAtLaunch", &r.removeAdsAtLaunch, true},
                          {"appFlips", &r.appFlips, false},
                          {"networkDrops", &r.networkDrops, false},
                          {"clockJumps", &r.clockJumps, false},
                          {"sceneLoads", &r.sceneLoads, false},
                          {"taps", &r.taps, false},
                          {"drags", &r.drags, false}};
    for (auto it = chaos.begin(); it != chaos.end(); ++it) {
        const std::string& k = it.key();
        if (k == "seed") {
            // The JSON parser stores whole numbers from 0 up as unsigned, so this test refuses
            // both -1 and 1.5.
            if (!it->is_number_unsigned()) fail(k, "expected a seed, a whole number 0 or more, found " + it->dump());
            s.seed = it->get<uint64_t>();
            continue;
        }
        if (k == "seconds") {
            if (!it->is_number() || it->get<double>() <= 0) fail(k, "expected seconds above 0, found " + it->dump());
            s.seconds = it->get<double>();
            continue;
        }
        // `fail` throws, so past the check for null below `rate` is known to be set.
        const Rate* rate = nullptr;
        for (const Rate& x : rates)
            if (k == x.key) rate = &x;
        if (!rate) {
            std::string known = "seed, seconds";
            for (const Rate& x : rates) known += std::string(", ") + x.key;
            fail(k, "unknown key \"" + k + "\" (" + known + ")");
        }
        if (!it->is_number()) fail(k, "expected a number, found " + it->dump());
        const double v = it->get<double>();
        // Written as "not inside the range" so that NaN, which fails every comparison, is refused
        // too.
        if (rate->probability ? !(v >= 0 && v <= 1) : !(v >= 0 && v <= 600))
            fail(k, rate->probability ? "expected a probability from 0 to 1, found " + it->dump()
                                      : "expected events per minute from 0 to 600, found " + it->dump());
        *rate->value = v;
    }
    // Checked after the loop because the two keys can come in either order, and one of them may
    // still hold its default.
    if (r.fill + r.noFill > 1) fail("noFill", "fill and noFill add up to more than 1");
    return s;
}

// ---- the scenario a seed draws ----

Json chaosScenario(const Json& base, uint64_t seed, double seconds, const ChaosRates& r) {
    // Only the setup keys listed here are taken over from the base. Ads and steps in it are
    // ignored and drawn anew, and the same arguments give the same JSON.
    Json sc = Json::object();
    for (const char* key : {"scenes", "frameTime", "fixedStep", "screen", "clock", "invariants"})
        if (base.contains(key)) sc[key] = base[key];
    const int sceneCount =
        base.contains("scenes") && base["scenes"].is_array() ? static_cast<int>(base["scenes"].size()) : 1;

    // The device at launch.
    Draw setup(seed, kSetup);
    // A fixed start time keeps the scenario independent of the date on the machine that plays it.
    if (!sc.contains("clock")) sc["clock"] = "2024-05-03 09:00:00";
    sc["network"] = setup.chance(r.noNetworkAtLaunch) ? "none" : (setup.chance(0.7) ? "wifi" : "carrier");
    Json store = base.contains("store") && base["store"].is_object() ? base["store"] : Json::object();
    // "removeads" as the last launch left it: bought (1), never bought (absent or 0), or a value that is not 1.
    const double removed = setup.unit();
    // Stacked thresholds again. With removeAdsAtLaunch at 0.1, a draw below 0.1 stores 1, below
    // 0.15 stores 2, below 0.4 stores 0, and the rest erase the key, even one the base had set.
    if (removed < r.removeAdsAtLaunch)
        store["removeads"] = 1;
    else if (removed < r.removeAdsAtLaunch + 0.05)
        store["removeads"] = 2;
    else if (removed < r.removeAdsAtLaunch + 0.3)
        store["removeads"] = 0;
    else
        store.erase("removeads");
    sc["store"] = store;

    // Every ad request's answer, per format and network, in request order. Enough for the stretch played:
    // past the end of a list its last answer repeats.
    Draw ads(seed, kAds);
    // 600 seconds give 54 entries per list. As all lists share one generator, playing the same
    // seed for a different length can change the ad answers as well as the number of steps.
    const int count = 24 + static_cast<int>(seconds / 20);
    auto init = [&](bool mediation) -> Json {
        if (ads.chance(r.initNever)) return nullptr;
        (void)mediation;
        return ms(ads.logRange(0.05, 20));
    };
    // The order of the draws from here to the mediation lists is part of what a seed means. Moving
    // a line, or adding a format in the middle, gives old seeds different scenarios.
    Json admob = {{"init", init(false)}};
    admob["banner"] = outcomes(ads, Format::Banner, r, count);
    admob["mrec"] = outcomes(ads, Format::Mrec, r, count);
    admob["interstitial"] = outcomes(ads, Format::Interstitial, r, count);
    admob["rewarded"] = outcomes(ads, Format::Rewarded, r, count);
    admob["appOpen"] = outcomes(ads, Format::AppOpen, r, count);
    admob["native"] = outcomes(ads, Format::Native, r, count);
    Json mediation = {{"init", init(true)}, {"initFails", ads.chance(r.initFails)}};
    mediation["banner"] = outcomes(ads, Format::MediationBanner, r, count);
    mediation["interstitial"] = outcomes(ads, Format::MediationInterstitial, r, count);
    sc["ads"] = {{"admob", admob}, {"mediation", mediation}};

    // Each block below adds its own steps in its own time order; they are merged by the sort at
    // the end.
    std::vector<Timed> steps;
    // App flips: to the background and back after a while.
    if (r.appFlips > 0) {
        Draw d(seed, kApp);
        // Gaps are exponential: at 2 flips a minute, a draw of 0.5 gives 0.693 * 60 / 2, about
        // 20.8 s. `t` also moves on by the time away, so one flip ends before the next begins. A
        // return past the end is left out, and the run then ends in the background.
        for (double t = d.gap(r.appFlips); t < seconds; t += d.gap(r.appFlips)) {
            steps.push_back({t, {{"app", "background"}}});
            t += d.logRange(0.2, 120);
            if (t < seconds) steps.push_back({t, {{"app", "foreground"}}});
        }
    }
    // Network drops and returns.
    if (r.networkDrops > 0) {
        Draw d(seed, kNet);
        // Same pattern as the app flips: an outage ends before the next can start, and one that
        // outlasts the run is never lifted.
        for (double t = d.gap(r.networkDrops); t < seconds; t += d.gap(r.networkDrops)) {
            steps.push_back({t, {{"network", "none"}}});
            t += d.logRange(0.5, 300);
            if (t < seconds) steps.push_back({t, {{"network", d.chance(0.7) ? "wifi" : "carrier"}}});
        }
    }
    // Local clock jumps: forward by minutes to days, sometimes backwards (set, since offsets only go forward).
    if (r.clockJumps > 0) {
        Draw d(seed, kClock);
        auto start = platform::parseDateTime(sc["clock"].is_string() ? sc["clock"].get<std::string>() : "");
        auto origin = platform::LocalDateTime::fromCivil(2024, 1, 1);
        // Seconds from the start of 2024 to the scenario's start time: 10659600 for 2024-05-03
        // 09:00:00. It stays 0 when the clock cannot be parsed, and backward jumps are then
        // reckoned from the start of 2024.
        int64_t shift =
            start && origin ? (start->milliseconds() - origin->milliseconds()) / 1000 : 0;  // clock minus real time
        for (double t = d.gap(r.clockJumps); t < seconds; t += d.gap(r.clockJumps)) {
            const int64_t by = static_cast<int64_t>(d.logRange(60, 4 * 86400));
            if (d.chance(0.2)) {
                // A backward jump needs an absolute time, so it adds the seconds played to the
                // shift. Starting at 09:00:00, a jump back of 3600 s at 120 s sets the clock to
                // 08:02:00.
                shift -= by;
                steps.push_back({t, {{"clock", clockText(shift + static_cast<int64_t>(t))}}});
            } else {
                // The forward step is relative, but the shift must still be kept up, or a later
                // backward jump would forget this one.
                shift += by;
                steps.push_back({t, {{"clock", "+" + std::to_string(by) + "s"}}});
            }
        }
    }
    // Scene loads between the menu and the game; mostly to the other one, sometimes the same one again.
    std::vector<std::pair<double, int>> loads;
    if (r.sceneLoads > 0) {
        Draw d(seed, kScenes);
        int scene = 0;
        for (double t = d.gap(r.sceneLoads); t < seconds; t += d.gap(r.sceneLoads)) {
            // Switching takes scene 0 to 1 and any other scene to 0, so scenes past index 1 are
            // never loaded. With a single scene the chance is not drawn and scene 0 is loaded
            // again.
            int next = sceneCount > 1 && d.chance(0.85) ? 1 - std::min(scene, 1) : scene;
            next = std::min(next, sceneCount - 1);
            // Kept besides the step itself because taps and drags look up the active scene here.
            // This block must therefore run before theirs.
            loads.push_back({t, next});
            steps.push_back({t, {{"load", next}}});
            scene = next;
        }
    }
    // Taps on what the active scene offers: its front-end's operations (the scenes' buttons call them) and
    // the back button.
    if (r.taps > 0) {
        Draw d(seed, kTaps);
        // Repeating a name raises its weight: LoadMREC is two of these ten entries and PlayMusic
        // one. In the game list Show_a_RewardedAd is three of fourteen.
        static const char* const menu[] = {"LoadMREC",
                                           "LoadMREC",
                                           "AllowMREC",
                                           "HideMREC",
                                           "DestroyMREC",
                                           "Show_a_InterstitialAd",
                                           "Show_a_InterstitialAd",
                                           "CheckInitialization",
                                           "CheckInitialization",
                                           "PlayMusic"};
        static const char* const game[] = {"Show_a_RewardedAd",     "Show_a_RewardedAd",
                                           "Show_a_RewardedAd",     "Show_a_InterstitialAd",
                                           "Show_a_InterstitialAd", "ShowBannerAd",
                                           "ShowBannerAd",          "SetForceHideBanner",
                                           "RemoveForceHideBanner", "HideBanner",
                                           "ShowHidedBanner",       "DestroyBannerAd",
                                           "DestroyNative",         "InitializationNoNetwork"};
        for (double t = d.gap(r.taps); t < seconds; t += d.gap(r.taps)) {
            if (d.chance(0.08)) {
                steps.push_back({t, {{"key", "Escape"}}});
                continue;
            }
            // Either branch takes exactly one draw. A change in the scene loads can therefore
            // alter what is tapped, but not when.
            const bool inGame = sceneAt(loads, t) == 1;
            const std::string op = inGame ? "Admanager_GameScene." + std::string(game[d.below(std::size(game))])
                                          : "Admanager_MainMenu." + std::string(menu[d.below(std::size(menu))]);
            steps.push_back({t, {{"tap", op}}});
        }
    }
    // Stick drags (finger 0, bottom left) and look drags (finger 1, right half), in the game scene.
    if (r.drags > 0) {
        Draw d(seed, kDrags);
        // The time from which each finger is free again, so that two drags of one finger never
        // overlap.
        double freeAt[2] = {0, 0};
        for (double t = d.gap(r.drags); t < seconds; t += d.gap(r.drags)) {
            const int finger = d.below(2);
            const int frames = 5 + d.below(40);
            // A drag that finds its finger busy, or another scene active, is dropped and not put
            // off.
            if (t < freeAt[finger] || sceneAt(loads, t) != 1) continue;
            // The duration is counted in steps of 1/50 s with three to spare: 20 frames from 5.0 s
            // hold the finger until 5.46 s.
            freeAt[finger] = t + (frames + 3) / 50.0;
            Json from, to;
            if (finger == 0) {
                from = {200, 200};
                // Each coordinate ends within 80 of the start, so from 120 to 280.
                to = {200 + d.below(161) - 80, 200 + d.below(161) - 80};
            } else {
                // The start lies at x 700 to 1199 and y 200 to 599. The end is at most 300 away
                // across and 200 up or down.
                const int x = 700 + d.below(500), y = 200 + d.below(400);
                from = {x, y};
                to = {x + d.below(601) - 300, y + d.below(401) - 200};
            }
            Json drag = {{"id", finger}, {"from", from}, {"to", to}, {"frames", frames}, {"hold", false}};
            steps.push_back({t, {{"drag", std::move(drag)}}});
        }
    }
    // Stable, so steps at the same time keep the order in which the blocks above added them, and a
    // seed gives one fixed list.
    std::stable_sort(steps.begin(), steps.end(), [](const Timed& a, const Timed& b) { return a.at < b.at; });
    Json list = Json::array();
    for (auto& s : steps) {
        Json step = {{"at", ms(s.at)}};
        step.update(s.step);
        list.push_back(std::move(step));
    }
    // Shrinker::actionSteps counts on this bare time being the last entry.
    list.push_back({{"at", ms(seconds)}});  // play to the end
    sc["steps"] = std::move(list);
    return sc;
}

// ---- one run in a child process ----

namespace {

// The form in which a verdict crosses the pipe from child to parent. verdictFrom must read the
// same keys, and a key it does not find silently becomes a default.
Json verdictJson(const ChaosVerdict& v) {
    return {{"kind", static_cast<int>(v.kind)},
            {"invariant", v.invariant},
            {"frame", v.frame},
            {"time", v.realTime},
            {"line", v.line},
            {"simulated", v.simulated},
            {"dropped", v.dropped}};
}

ChaosVerdict verdictFrom(const Json& j) {
    ChaosVerdict v;
    v.kind = static_cast<ChaosVerdict::Kind>(j.value("kind", 0));
    v.invariant = j.value("invariant", "");
    v.frame = j.value("frame", int64_t{0});
    v.realTime = j.value("time", 0.0);
    v.line = j.value("line", "");
    v.simulated = j.value("simulated", 0.0);
    v.dropped = j.value("dropped", int64_t{0});
    return v;
}

// Plays the scenario in the calling process, so a crash or hang in it takes that process along.
// The ChildRun constructor calls it on the child's side of the fork.
ChaosVerdict playHere(const Json& scenario, const std::filesystem::path& anchor, const Catalog& catalog,
                      const ChaosRun& run, std::atomic<int64_t>* frameProbe) {
    ChaosVerdict v;
    std::optional<Scenario> sc;
    try {
        sc.emplace(readScenarioJson(scenario, anchor, catalog));
    } catch (const BadInput& e) {
        v.kind = ChaosVerdict::Kind::BadInput;
        v.line = e.what();
        return v;
    }
    RunOptions options;
    // The verdict is the only result wanted, so the runner's text goes into a stream that nobody
    // reads.
    options.quiet = true;
    options.stopOnBreach = true;
    options.allocationCheck = run.allocationCheck;
    options.frameProbe = frameProbe;
    std::ostringstream sink;
    Runner runner(*sc, catalog, options, sink);
    const int status = runner.run();
    const auto& t = runner.engine().time();
    v.frame = t.frameCount;
    v.realTime = t.unscaledTime;
    v.simulated = t.unscaledTime;
    // Without an AdNetworks system in the engine, `dropped` keeps its default.
    if (auto* ads = runner.engine().findSystem<platform::ads::AdNetworks>())
        v.dropped = static_cast<int64_t>(ads->deliveryCounts().ownerGone + ads->deliveryCounts().adDestroyed);
    // A breach outranks a failed check. Frame and time are replaced by those of the breach, while
    // `simulated` keeps the full time played.
    if (!runner.breaches().empty()) {
        const Breach& b = runner.breaches().front();
        v.kind = ChaosVerdict::Kind::Breach;
        v.invariant = b.invariant;
        v.frame = b.frame;
        v.realTime = b.realTime;
        v.line = b.line();
    } else if (status != 0) {
        v.kind = ChaosVerdict::Kind::CheckFailed;
        v.line = runner.failures().empty() ? "a check failed" : runner.failures().front();
    }
    return v;
}

}  // namespace

// Lives in memory shared by both processes: the child's run writes the frame and the parent reads
// it. The number outlives a crash or a kill, when no verdict comes through the pipe.
struct ChildRun::Probe {
    std::atomic<int64_t> frame{0};
};

namespace {
// Measures waiting time with a clock that does not jump when the system time is set.
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

ChildRun::ChildRun(const Json& scenario, const std::filesystem::path& anchor, const Catalog& catalog,
                   const ChaosRun& run)
    : hangSeconds_(run.hangSeconds),
      frameTime_(scenario.contains("frameTime") && scenario["frameTime"].is_number()
                     ? scenario["frameTime"].get<double>()
                     : 1.0 / 60.0) {
    // The mapping must be shared and made before the fork. Private memory would be copied, and the
    // parent would never see the child's frame number move.
    void* mem = ::mmap(nullptr, sizeof(Probe), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    probe_ = mem == MAP_FAILED ? nullptr : new (mem) Probe{};
    int fds[2];
    if (!probe_ || ::pipe(fds) != 0) {
        failed_ = true;
        return;
    }
    // Empties the stdio buffers first. The child would otherwise inherit unwritten output, and it
    // could appear twice.
    std::fflush(nullptr);
    pid_ = ::fork();
    // The child stays inside this branch and leaves through _exit, which skips destructors and
    // exit handlers that belong to the parent.
    if (pid_ == 0) {
        ::close(fds[0]);
        int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) ::dup2(devnull, STDOUT_FILENO);
        const std::string out = verdictJson(playHere(scenario, anchor, catalog, run, &probe_->frame)).dump();
        size_t done = 0;
        // A write may take only part of the text, so the loop goes on from where it stopped. The
        // verdict is sent once, after the run; a child that dies earlier sends nothing.
        while (done < out.size()) {
            ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    if (pid_ < 0) {
        ::close(fds[0]);
        failed_ = true;
        return;
    }
    // The parent closed its copy of the write end just above. Only so can a read here return 0
    // once the child is gone, which is how poll() learns of the end.
    fd_ = fds[0];
    // The hang timer starts now, so time spent loading before the first frame counts as well.
    lastProgress_ = steadySeconds();
}

// An unfinished child is killed and then waited for, so that neither a running process nor a
// zombie stays behind.
ChildRun::~ChildRun() {
    if (pid_ > 0 && !done_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) ::close(fd_);
    if (probe_) ::munmap(probe_, sizeof(Probe));
}

// Meant to be called again and again until it returns true. `readable` must come from a real poll
// of the descriptor, because the read below blocks when there is nothing to read. Each call reads
// at most once, so a verdict longer than 4096 bytes arrives over several calls.
bool ChildRun::poll(bool readable) {
    if (done()) return true;
    if (readable) {
        char buf[4096];
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0) {
            text_.append(buf, static_cast<size_t>(n));
            return false;
        }
        // End of the pipe: the child has exited or crashed, and finish() finds out which.
        if (n == 0) return finish(false);
    }
    const int64_t frame = probe_->frame.load(std::memory_order_relaxed);
    const double now = steadySeconds();
    // Any change of the frame number counts as progress, however slow the frames are. The hang
    // limit applies to a single stretch without one.
    if (frame != lastFrame_) {
        lastFrame_ = frame;
        lastProgress_ = now;
    } else if (now - lastProgress_ > hangSeconds_) {
        ::kill(pid_, SIGKILL);
        // The kill has to come first, since finish() waits for the child and a hung one would
        // never exit by itself.
        return finish(true);
    }
    return false;
}

// A run that could not be started is reported as a crash, with a line of its own to tell it apart.
ChaosVerdict ChildRun::verdict() const {
    if (failed_) {
        ChaosVerdict v;
        v.kind = ChaosVerdict::Kind::Crash;
        v.line = "could not start a run (fork or pipe failed)";
        return v;
    }
    return verdict_;
}

bool ChildRun::finish(bool hung) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    done_ = true;
    const int64_t frame = probe_->frame.load(std::memory_order_relaxed);
    // 120 frames of 1/60 s give 2 s. This estimate stands for crashes and hangs; a verdict from
    // the child replaces it.
    verdict_.realTime = static_cast<double>(frame) * frameTime_;  // of the last finished frame, near enough
    if (hung) {
        verdict_.kind = ChaosVerdict::Kind::Hang;
        verdict_.frame = frame;
        verdict_.line = "hang: no frame finished for " + std::to_string(static_cast<int>(hangSeconds_)) +
                        " s of wall time after frame " + std::to_string(frame);
        return true;
    }
    // With exceptions off, empty or cut-off text gives a discarded value, which the next test
    // turns into a crash.
    Json j = Json::parse(text_, nullptr, false);
    // A complete verdict alone is not enough: a child that sent one and then died abnormally still
    // counts as crashed.
    if (!j.is_discarded() && j.is_object() && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        verdict_ = verdictFrom(j);
        return true;
    }
    verdict_.kind = ChaosVerdict::Kind::Crash;
    verdict_.frame = frame;
    verdict_.line = WIFSIGNALED(status)
                        ? "crash: signal " + std::to_string(WTERMSIG(status)) + " after frame " + std::to_string(frame)
                        : "crash: exit status " + std::to_string(WEXITSTATUS(status)) +
                              " without a verdict after frame " + std::to_string(frame);
    return true;
}

ChaosVerdict playIsolated(const Json& scenario, const std::filesystem::path& anchor, const Catalog& catalog,
                          const ChaosRun& run) {
    ChildRun child(scenario, anchor, catalog, run);
    while (!child.done()) {
        pollfd p{child.fd(), POLLIN, 0};
        // Wakes at least every 500 ms even when the child sends nothing, so that the hang check
        // gets its turn. A closed pipe also makes `n` positive, which lets the read see the end.
        int n = ::poll(&p, 1, 500);
        child.poll(n > 0);
    }
    return child.verdict();
}

// ---- reproductions ----

namespace {

// A crash or hang happens in the frame after the last one that finished.
double failureTime(const ChaosVerdict& v, double frameTime) {
    const double t = v.kind == ChaosVerdict::Kind::Breach ? v.realTime : v.realTime + frameTime;
    // Rounds up to the next millisecond so that the failing frame is still played. A crash after
    // 2.0 s at 1/60 s a frame gives 2.017. The small subtraction keeps floating-point noise on a
    // whole millisecond from adding another.
    return std::ceil(t * 1000.0 - 1e-6) / 1000.0;
}

// Steps after the failure are dropped and the run ends there.
Json cutAtFailure(Json sc, const ChaosVerdict& v) {
    // Passed runs and bad input have no moment of failure to cut at, so they come back unchanged.
    if (v.passed() || v.kind == ChaosVerdict::Kind::BadInput || !sc.contains("steps")) return sc;
    if (v.kind == ChaosVerdict::Kind::Crash || v.kind == ChaosVerdict::Kind::Hang) {
        if (v.frame == 0) return sc;  // nothing known about when
    }
    const double frameTime = sc.value("frameTime", 1.0 / 60.0);
    const double end = failureTime(v, frameTime);
    Json kept = Json::array();
    for (const Json& s : sc["steps"]) {
        const bool timed = s.contains("at") && s["at"].is_number();
        // Stopping at the first late step relies on the steps being in time order. Steps without a
        // time before that point are kept.
        if (timed && s["at"].get<double>() > end) break;
        if (timed && s.size() == 1) continue;  // an earlier end marker
        kept.push_back(s);
    }
    kept.push_back({{"at", end}});
    sc["steps"] = std::move(kept);
    // The end is now set by the bare time just added.
    sc.erase("seconds");
    return sc;
}

// Puts each step and each ad list on a line of its own, which dump() does not offer: it writes
// either one long line or every nested value on its own. Keys go through dump() as well, so that
// they are quoted and escaped.
std::string render(const Json& sc) {
    std::string out = "{\n";
    bool first = true;
    for (auto it = sc.begin(); it != sc.end(); ++it) {
        if (!first) out += ",\n";
        first = false;
        out += "  " + Json(it.key()).dump() + ": ";
        if (it.key() == "steps" && it->is_array()) {
            out += "[\n";
            for (size_t i = 0; i < it->size(); ++i)
                out += "    " + (*it)[i].dump() + (i + 1 < it->size() ? ",\n" : "\n");
            out += "  ]";
        } else if (it.key() == "ads" && it->is_object()) {
            out += "{\n";
            bool firstNet = true;
            for (auto n = it->begin(); n != it->end(); ++n) {
                if (!firstNet) out += ",\n";
                firstNet = false;
                out += "    " + Json(n.key()).dump() + ": {\n";
                bool firstKey = true;
                for (auto k = n->begin(); k != n->end(); ++k) {
                    if (!firstKey) out += ",\n";
                    firstKey = false;
                    out += "      " + Json(k.key()).dump() + ": " + k->dump();
                }
                out += "\n    }";
            }
            out += "\n  }";
        } else {
            out += it->dump();
        }
    }
    return out + "\n}\n";
}

}  // namespace

// Scene paths in the scenario are relative to the anchor's folder and must be rewritten for the
// new file's folder. With anchor /a/s/base.json and file /a/out/r.json, "menu.json" becomes
// "../s/menu.json".
bool writeReproduction(Json sc, const std::filesystem::path& anchor, const ChaosVerdict& verdict,
                       const std::filesystem::path& file, std::string& error) {
    namespace fs = std::filesystem;
    sc = cutAtFailure(std::move(sc), verdict);
    sc.erase("chaos");
    std::error_code ec;
    // The weak form accepts a folder that does not exist yet; it is created further down.
    const fs::path folder = fs::weakly_canonical(fs::absolute(file).parent_path(), ec);
    const fs::path from = fs::weakly_canonical(fs::absolute(anchor).parent_path(), ec);
    if (sc.contains("scenes") && sc["scenes"].is_array())
        for (Json& s : sc["scenes"])
            if (s.is_string()) {
                fs::path p = fs::path(s.get<std::string>());
                if (p.is_relative()) p = from / p;
                s = fs::weakly_canonical(p, ec).lexically_relative(folder).generic_string();
            }
    if (!folder.empty()) fs::create_directories(folder, ec);
    std::ofstream out(file);
    out << render(sc);
    out.close();
    // Tested after close(), because buffered text may reach the disk only then and a late write
    // error would otherwise be missed. A folder that could not be created shows up here too.
    if (!out) {
        error = "cannot be written";
        return false;
    }
    return true;
}

// ---- shrinking ----

namespace {

// Greedy reduction: `best` is the scenario to beat, each edit is made on a copy, and the copy
// takes its place only if it still fails alike. Each try costs one whole run, which `budget`
// limits. The reference members must outlive the shrinker.
struct Shrinker {
    const std::filesystem::path& anchor;
    const Catalog& catalog;
    const ChaosVerdict& failure;
    const ChaosRun& run;
    int budget;
    std::ostream& out;
    int trials = 0;
    Json best;
    ChaosVerdict bestVerdict;

    bool left() const { return trials < budget; }

    // Keeps the candidate when it still fails the same way.
    bool attempt(Json candidate) {
        if (!left()) return false;
        ++trials;
        ChaosVerdict v = playIsolated(candidate, anchor, catalog, run);
        // Compared with the original failure and not with the latest one, so that a chain of small
        // differences cannot drift to another problem.
        if (!v.sameFailure(failure)) return false;
        // The candidate may fail sooner than `best` did, so it is cut again, which can remove more
        // steps at no further cost.
        best = cutAtFailure(std::move(candidate), v);
        bestVerdict = v;
        return true;
    }

    // Needs a `steps` array with at least one entry, or the unsigned subtraction wraps;
    // shrinkScenario sees to that before the rounds start.
    size_t actionSteps() const { return best["steps"].size() - 1; }  // the last step only ends the run

    void dropSteps() {
        // Tries large blocks first because one run can then remove many steps: 10 steps are tried
        // in blocks of 5, then 2, then 1.
        for (size_t chunk = std::max<size_t>(actionSteps() / 2, 1); chunk >= 1; chunk /= 2) {
            for (size_t i = 0; i < actionSteps() && left();) {
                Json c = best;
                Json& steps = c["steps"];
                const size_t n = std::min(chunk, actionSteps() - i);
                steps.erase(steps.begin() + static_cast<std::ptrdiff_t>(i),
                            steps.begin() + static_cast<std::ptrdiff_t>(i + n));
                // After a success `i` stays, since the following steps have moved up into its
                // place. Only a failed try moves on.
                if (!attempt(std::move(c))) i += n;
            }
            if (chunk == 1) break;
        }
    }

    // Each outcome list: gone (the default answer), then cut short, then entry by entry.
    void dropOutcomes() {
        if (!best.contains("ads")) return;
        // The names are collected beforehand because each success replaces `best`, which would
        // leave iterators into it dangling.
        std::vector<std::pair<std::string, std::string>> lists;
        for (auto n = best["ads"].begin(); n != best["ads"].end(); ++n)
            for (auto k = n->begin(); k != n->end(); ++k)
                if (k->is_array() || k->is_object()) lists.push_back({n.key(), k.key()});
        for (const auto& [net, key] : lists) {
            if (!left()) return;
            Json c = best;
            c["ads"][net].erase(key);
            if (attempt(std::move(c))) continue;
            if (!best["ads"][net][key].is_array()) continue;
            // A list of 24 is tried at 12, 6, 3 and 1 entries, and the first length that loses the
            // failure ends the halving.
            for (size_t keep = best["ads"][net][key].size() / 2; keep >= 1 && left(); keep /= 2) {
                Json t = best;
                Json& l = t["ads"][net][key];
                l.erase(l.begin() + static_cast<std::ptrdiff_t>(keep), l.end());
                if (!attempt(std::move(t))) break;
            }
            for (size_t i = 0; best["ads"][net][key].is_array() && i < best["ads"][net][key].size() && left();) {
                if (best["ads"][net][key].size() == 1) break;
                Json t = best;
                Json& l = t["ads"][net][key];
                l.erase(l.begin() + static_cast<std::ptrdiff_t>(i));
                // A removed entry hands the later answers to earlier requests, so the same index
                // is tried again after a success.
                if (!attempt(std::move(t))) ++i;
            }
        }
    }

    // Shorter waits: the steps pulled earlier, answers and closes made quick.
    void shortenWaits() {
        // Each factor works on the current best, so successes multiply: 0.25 and then 0.5 leave an
        // eighth of the times. The end marker is scaled along.
        for (double factor : {0.25, 0.5, 0.75}) {
            if (!left()) return;
            Json c = best;
            for (Json& s : c["steps"])
                if (s.contains("at") && s["at"].is_number()) s["at"] = ms(s["at"].get<double>() * factor);
            attempt(std::move(c));
        }
        // The whole session earlier, gaps kept: most failures need the order of things, not the hour.
        for (double keep : {0.0, 0.5}) {
            if (!left() || actionSteps() == 0 || !best["steps"][0].contains("at")) break;
            const double first = best["steps"][0]["at"].get<double>();
            // With a first step at 40 s, everything moves 40 s earlier, or 20 s if that loses the
            // failure. A gain under 0.1 s is not worth a run.
            const double by = ms(first * (1 - keep));
            if (by < 0.1) break;
            Json c = best;
            for (Json& st : c["steps"])
                if (st.contains("at") && st["at"].is_number())
                    st["at"] = ms(std::max(0.0, st["at"].get<double>() - by));
            if (attempt(std::move(c))) break;
        }
        for (size_t i = 1; i < actionSteps() && left(); ++i) {
            Json c = best;
            Json& steps = c["steps"];
            if (!steps[i].contains("at") || !steps[i - 1].contains("at")) continue;
            const double prev = steps[i - 1]["at"].get<double>(), at = steps[i]["at"].get<double>();
            if (at - prev < 0.1) continue;
            // Cuts one wait to a quarter. Steps at 10 and 14 s become 10 and 11, and everything
            // after moves up by the same 3 s, so the later gaps stay as they were.
            const double pulled = ms(prev + (at - prev) / 4);
            for (size_t j = i; j < steps.size(); ++j)
                if (steps[j].contains("at")) steps[j]["at"] = ms(steps[j]["at"].get<double>() - (at - pulled));
            attempt(std::move(c));
        }
        if (!best.contains("ads")) return;
        std::function<void(Json&)> quick = [&](Json& o) {
            if (o.is_array()) {
                for (Json& e : o) quick(e);
                return;
            }
            if (!o.is_object()) return;
            if (o.contains("load")) o["load"] = 0.05;
            if (o.contains("after")) o["after"] = 0.05;
            if (o.contains("show") && o["show"].contains("close")) o["show"]["close"] = 0.5;
        };
        // All ad times are made quick in a single try, so one answer that has to stay slow keeps
        // all of them as they were.
        Json c = best;
        for (auto n = c["ads"].begin(); n != c["ads"].end(); ++n) {
            if (n->contains("init") && (*n)["init"].is_number()) (*n)["init"] = 0.05;
            for (auto k = n->begin(); k != n->end(); ++k) quick(*k);
        }
        attempt(std::move(c));
    }
};

}  // namespace

Json shrinkScenario(Json scenario, const std::filesystem::path& anchor, const Catalog& catalog,
                    const ChaosVerdict& failure, const ChaosRun& run, int budget, std::ostream& out) {
    Shrinker s{anchor, catalog, failure, run, budget, out, 0, scenario, failure};
    s.best = scenario;
    s.bestVerdict = failure;
    // The first try also shows whether the failure can be repeated at all, and it counts towards
    // the budget.
    if (!s.attempt(cutAtFailure(scenario, failure))) {
        out << "shrink: the scenario does not fail the same way when cut at the failure; kept whole\n";
        s.best = scenario;
    }
    if (!s.best.contains("steps") || !s.best["steps"].is_array() || s.best["steps"].empty())
        s.best["steps"] = Json::array({{{"at", 0}}});
    size_t before = 0;
    // Rounds until one changes nothing (or the budget is spent).
    for (int round = 0; round < 4 && s.left(); ++round) {
        // Compared as text after the round. Several rounds pay off because a shortened wait or a
        // dropped answer can make further steps unnecessary.
        const std::string was = s.best.dump();
        before = s.actionSteps();
        s.dropSteps();
        s.dropOutcomes();
        s.shortenWaits();
        out << "shrink: round " << round + 1 << ": " << before << " -> " << s.actionSteps() << " steps, " << s.trials
            << " runs\n";
        if (s.best.dump() == was) break;
    }
    return s.best;
}

std::string describe(uint64_t seed, const ChaosVerdict& v) {
    std::string head = "seed " + std::to_string(seed) + ": ";
    switch (v.kind) {
        case ChaosVerdict::Kind::Passed: return head + "passed";
        case ChaosVerdict::Kind::Breach:
        case ChaosVerdict::Kind::CheckFailed:
        case ChaosVerdict::Kind::BadInput: return head + v.line;
        case ChaosVerdict::Kind::Crash:
        case ChaosVerdict::Kind::Hang: return head + v.line;
    }
    // Reached only for a value outside the listed kinds. With no default case in the switch, a
    // compiler can warn when a new kind is added and not handled.
    return head + v.line;
}

}  // namespace sim
