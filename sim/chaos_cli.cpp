// escape-sim's chaos options: one seed, a campaign of seeds in parallel processes (optionally one shard of
// it), and shrinking a failure to a small scenario.
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <tuple>
#include <vector>

#include "sim/chaos.h"
#include "sim/scenario.h"

namespace sim {

namespace {

// Used when neither the command nor the base's "chaos" object gives a length: one hour of play per
// seed.
constexpr double kDefaultSeconds = 3600;

// The scenario that all runs are drawn from. The anchor is the path of its own file and goes along
// to each run and reproduction, since relative paths start there. Without a "chaos" object the
// settings keep their defaults and hold no seed.
struct Base {
    Json json;
    std::filesystem::path anchor;
    ChaosSettings settings;
};

// Both ends belong to the range: "5..9" gives {5, 9}. stoull stops at the first character it can't
// use, so comparing the consumed counts a and b with the lengths refuses "5..9x". A leading '-' is
// refused beforehand because stoull would accept it and wrap to a huge number; text without digits
// or past 64 bits throws and ends in the catch.
std::optional<std::pair<uint64_t, uint64_t>> parseRange(const std::string& text) {
    const size_t dots = text.find("..");
    if (dots == std::string::npos) return std::nullopt;
    try {
        size_t a = 0, b = 0;
        const std::string first = text.substr(0, dots), last = text.substr(dots + 2);
        if (first.empty() || last.empty() || first[0] == '-' || last[0] == '-') return std::nullopt;
        uint64_t lo = std::stoull(first, &a), hi = std::stoull(last, &b);
        if (a != first.size() || b != last.size() || lo > hi) return std::nullopt;
        return std::pair{lo, hi};
    } catch (...) {
        return std::nullopt;
    }
}

// K counts from 0, so "0/4" to "3/4" are the four shards and "4/4" is refused. N must not be 0, as
// it becomes the step of the seed loop, which would then never advance.
std::optional<std::pair<uint64_t, uint64_t>> parseShard(const std::string& text) {
    const size_t slash = text.find('/');
    if (slash == std::string::npos) return std::nullopt;
    try {
        size_t a = 0, b = 0;
        const std::string k = text.substr(0, slash), n = text.substr(slash + 1);
        if (k.empty() || n.empty() || k[0] == '-' || n[0] == '-') return std::nullopt;
        uint64_t kv = std::stoull(k, &a), nv = std::stoull(n, &b);
        if (a != k.size() || b != n.size() || nv == 0 || kv >= nv) return std::nullopt;
        return std::pair{kv, nv};
    } catch (...) {
        return std::nullopt;
    }
}

std::string hours(double seconds) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", seconds / 3600.0);
    return buf;
}

// Writes the reproduction (and, when asked, its shrunk form) of a failing seed; the lines say where.
void keepFailure(uint64_t seed, const Json& scenario, const Base& base, const ChaosVerdict& v, const ChaosCommand& c,
                 const Catalog& catalog, std::ostream& out) {
    // The name depends on the seed alone, so shards of one campaign, whose seeds don't overlap,
    // can share an output folder.
    const auto file = c.out / ("chaos-" + std::to_string(seed) + ".scenario.json");
    std::string error;
    if (!writeReproduction(scenario, base.anchor, v, file, error)) {
        out << "  " << file.string() << ": " << error << '\n';
        return;
    }
    out << "  reproduce: escape-sim " << file.string() << '\n';
    if (!c.shrink) return;
    // Shrinking starts from the full scenario: writeReproduction took a copy, so the cut it makes
    // at the failure doesn't show here.
    Json small = shrinkScenario(scenario, base.anchor, catalog, v, c.run, c.shrinkBudget, out);
    const auto shrunk = c.out / ("chaos-" + std::to_string(seed) + ".shrunk.scenario.json");
    // The small scenario usually breaks at another frame than the full one, so it is played once
    // more to get the verdict that its file is cut by. If that run doesn't fail in the same way,
    // the first verdict is used instead.
    ChaosVerdict sv = playIsolated(small, base.anchor, catalog, c.run);
    if (writeReproduction(small, base.anchor, sv.sameFailure(v) ? sv : v, shrunk, error))
        out << "  shrunk (" << small["steps"].size() - 1 << " steps): escape-sim " << shrunk.string() << '\n';
    else
        out << "  " << shrunk.string() << ": " << error << '\n';
}

}  // namespace

// Checks the base, then takes one of three ways: no seed anywhere shrinks the base itself, a
// campaign plays its range, and otherwise a single seed is played. A campaign wins over a seed
// given beside it.
int runChaosCommand(const ChaosCommand& c, const Catalog& catalog, std::ostream& out, std::ostream& err) {
    Base base;
    base.anchor = c.scenario;
    try {
        base.json = readJsonFile(c.scenario);
        if (!base.json.is_object()) throw BadInput(c.scenario.string(), "", "a scenario file is an object");
        if (base.json.contains("chaos")) {
            if (!base.json["chaos"].is_object()) throw BadInput(c.scenario.string(), "chaos", "expected an object");
            base.settings = readChaosSettings(base.json["chaos"], c.scenario.string());
        }
        // The base must be a good scenario itself: its faults are reported against its own file.
        readScenarioJson(base.json, c.scenario, catalog);
    } catch (const BadInput& e) {
        err << e.what() << '\n';
        return 2;
    }
    // The command's length comes before the file's, and the file's before the default.
    const double seconds = c.seconds ? *c.seconds : base.settings.seconds.value_or(kDefaultSeconds);

    // A scenario that fails as it is (no seed): shrink it.
    if (!c.seed && !c.campaign && !base.settings.seed) {
        ChaosVerdict v = playIsolated(base.json, base.anchor, catalog, c.run);
        // describe() begins with "seed 0: " here, which is 8 characters; they are cut off because
        // no seed was involved.
        out << describe(0, v).substr(8) << '\n';
        if (v.passed()) {
            out << "1 passed, 0 failed\n";
            return 0;
        }
        // A scenario that can't be played has no failure to reduce.
        if (v.kind == ChaosVerdict::Kind::BadInput) return 2;
        Json small = shrinkScenario(base.json, base.anchor, catalog, v, c.run, c.shrinkBudget, out);
        std::string stem = c.scenario.filename().string();
        // "jam.scenario.json" becomes "jam", and so "jam.shrunk.scenario.json"; a name without
        // that ending is kept whole. Shrinking a shrunk file again adds a second ".shrunk", so the
        // input isn't overwritten.
        if (auto p = stem.find(".scenario.json"); p != std::string::npos) stem.resize(p);
        const auto file = c.out / (stem + ".shrunk.scenario.json");
        std::string error;
        ChaosVerdict sv = playIsolated(small, base.anchor, catalog, c.run);
        if (!writeReproduction(small, base.anchor, sv.sameFailure(v) ? sv : v, file, error))
            out << file.string() << ": " << error << '\n';
        else
            out << "shrunk (" << small["steps"].size() - 1 << " steps): escape-sim " << file.string() << '\n';
        out << "0 passed, 1 failed\n";
        return 1;
    }

    std::vector<uint64_t> seeds;
    if (c.campaign) {
        auto range = parseRange(*c.campaign);
        if (!range) {
            err << "--chaos-campaign: expected FIRST..LAST (whole numbers, FIRST <= LAST), found \"" << *c.campaign
                << "\"\n";
            return 2;
        }
        uint64_t k = 0, n = 1;
        if (!c.shard.empty()) {
            auto shard = parseShard(c.shard);
            if (!shard) {
                err << "--shard: expected K/N with 0 <= K < N, found \"" << c.shard << "\"\n";
                return 2;
            }
            std::tie(k, n) = *shard;
        }
        // With 10..20 and shard 1/4 this takes 11, 15 and 19. The second condition ends the loop
        // when adding n passes the top of 64 bits and wraps round below FIRST.
        for (uint64_t s = range->first + k; s <= range->second && s >= range->first; s += n) seeds.push_back(s);
    } else {
        seeds.push_back(c.seed ? *c.seed : *base.settings.seed);
    }

    const auto start = std::chrono::steady_clock::now();
    int passed = 0, failed = 0;
    double simulated = 0;
    int64_t dropped = 0;
    // The scenario is kept beside its child because a failure is written out after the child has
    // ended. The child sits behind a pointer since it can't be copied, while the vector moves its
    // entries when it grows or erases.
    struct Running {
        uint64_t seed;
        Json scenario;
        std::unique_ptr<ChildRun> child;
    };
    std::vector<Running> running;
    size_t next = 0;
    // At least one job, or no child would ever start and the loop below would never end.
    const size_t jobs = static_cast<size_t>(std::max(1, c.jobs));
    while (next < seeds.size() || !running.empty()) {
        while (running.size() < jobs && next < seeds.size()) {
            Running r{seeds[next], chaosScenario(base.json, seeds[next], seconds, base.settings.rates), nullptr};
            r.scenario["chaos"] = {{"seed", seeds[next]}};  // says where it came from; a plain run ignores it
            if (c.run.allocationCheck) r.scenario["invariants"]["allocations"] = true;  // so that the file reproduces
            // Started only after the additions above, so that the child plays exactly what a
            // failure would write to disk.
            r.child = std::make_unique<ChildRun>(r.scenario, base.anchor, catalog, c.run);
            running.push_back(std::move(r));
            ++next;
        }
        // Rebuilt on each pass, as children come and go. fds[i] belongs to running[i], which holds
        // only until the erasing loop below.
        std::vector<pollfd> fds;
        for (auto& r : running) fds.push_back({r.child->fd(), POLLIN, 0});
        // Waits at most half a second, so that silent children are polled too and a hang gets
        // noticed. On a timeout or an error no descriptor counts as readable; POLLHUP does, so
        // that the end of a child's output is seen.
        const int ready = ::poll(fds.data(), fds.size(), 500);
        for (size_t i = 0; i < running.size(); ++i)
            running[i].child->poll(ready > 0 && (fds[i].revents & (POLLIN | POLLHUP)));
        // Erasing moves the next entry into slot i, so i advances only past a child that stays.
        for (size_t i = 0; i < running.size();) {
            if (!running[i].child->done()) {
                ++i;
                continue;
            }
            const ChaosVerdict v = running[i].child->verdict();
            // A failed run counts only up to the frame it reached.
            simulated += v.kind == ChaosVerdict::Kind::Passed ? v.simulated : v.realTime;
            dropped += v.dropped;
            if (v.passed()) {
                ++passed;
                if (!c.campaign) out << describe(running[i].seed, v) << '\n';
            } else {
                ++failed;
                out << describe(running[i].seed, v) << std::endl;  // a long campaign shows its failures as they come
                keepFailure(running[i].seed, running[i].scenario, base, v, c, catalog, out);
            }
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char rate[64];
    // Ten seeds of 3600 s finished in 20 s of wall time give 0.50.
    std::snprintf(rate, sizeof rate, "%.2f", wall > 0 ? simulated / 3600.0 / wall : 0.0);
    char wallText[32];
    std::snprintf(wallText, sizeof wallText, "%.1f", wall);
    out << passed << " passed, " << failed << " failed: " << hours(simulated) << " game hours in " << wallText << " s ("
        << rate << " game hours per second), " << dropped << " callbacks dropped for owners that were gone\n";
    return failed == 0 ? 0 : 1;
}

}  // namespace sim
