#pragma once
// Chaos sessions: a seed draws everything the outside world does to the game for a stretch of play (every ad
// request's answer per format and network, app background and foreground flips, network drops, local clock
// jumps, scene loads, button taps, stick and look drags, the stored "removeads" at launch) and writes it down
// as an ordinary scenario: outcome lists under "ads" and faults as timed steps. The invariant monitors
// (monitors.h) judge the run. The same seed gives the same scenario, and so the same run, byte for byte.
//
// Each run plays in a child process, so that a crash (under the sanitizers) or a hang ends that run only and
// the parent can still write the scenario that reproduces it. A failure is written as a scenario file that
// fails the same way under a plain `escape-sim FILE`; `shrink` reduces such a file while it keeps failing.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "sim/catalog.h"
#include "sim/json_file.h"

namespace sim {

// How often things happen. Probabilities are per ad request; rates are per minute of play.
struct ChaosRates {
    double fill = 0.6, noFill = 0.25;          // the rest of the requests never answer
    double failToShow = 0.1;                   // full-screen ads that fail to open when shown
    double rewardPays = 0.7;                   // rewarded ads that pay before the player closes them
    double paid = 0.3;                         // loads followed by a paid event
    double initNever = 0.05, initFails = 0.1;  // network initialisation never answers / (mediation) fails
    double noNetworkAtLaunch = 0.1, removeAdsAtLaunch = 0.15;
    double appFlips = 0.5, networkDrops = 0.3, clockJumps = 0.2, sceneLoads = 1.0, taps = 6.0, drags = 3.0;
};

// Reads the rates of a scenario's "chaos" object (its "seed" and "seconds" too, when given). Throws BadInput
// naming `file` and the key for an unknown key or a value out of range.
struct ChaosSettings {
    std::optional<uint64_t> seed;
    std::optional<double> seconds;
    ChaosRates rates;
};
ChaosSettings readChaosSettings(const Json& chaos, const std::string& file);

// The scenario a seed draws on top of `base` (its scenes, screen, frame time and device set-up; its steps
// are left out, since they expect a scripted session). Paths stay relative to the base's folder.
Json chaosScenario(const Json& base, uint64_t seed, double seconds, const ChaosRates& rates);

// How a run ended.
struct ChaosVerdict {
    enum class Kind { Passed, Breach, CheckFailed, Crash, Hang, BadInput };
    Kind kind = Kind::Passed;
    std::string invariant;  // Breach: its name
    int64_t frame = 0;      // the last frame that completed
    double realTime = 0;    // of that frame (Breach: of the breaking frame)
    std::string line;       // what went wrong, one line
    double simulated = 0;   // seconds of play covered
    int64_t dropped = 0;    // callbacks the ad clients dropped for an owner that was gone
    bool passed() const { return kind == Kind::Passed; }
    // The same failure: the same kind and, for a breach, the same invariant.
    bool sameFailure(const ChaosVerdict& o) const { return kind == o.kind && invariant == o.invariant; }
};

struct ChaosRun {
    double hangSeconds = 120;  // wall-clock seconds without a finished frame before a run counts as hung
    bool allocationCheck = false;
};

// A run in a child process: started at once, watched with poll() on fd() and then poll(readable), until
// done(); a run without a finished frame for hangSeconds is killed and counts as hung.
class ChildRun {
public:
    ChildRun(const Json& scenario, const std::filesystem::path& anchor, const Catalog& catalog, const ChaosRun& run);
    ~ChildRun();
    ChildRun(const ChildRun&) = delete;
    ChildRun& operator=(const ChildRun&) = delete;
    int fd() const { return fd_; }
    bool done() const { return done_ || failed_; }
    bool poll(bool readable);
    ChaosVerdict verdict() const;

private:
    struct Probe;
    bool finish(bool hung);

    double hangSeconds_;
    double frameTime_;
    Probe* probe_ = nullptr;
    int pid_ = -1;
    int fd_ = -1;
    bool failed_ = false;
    bool done_ = false;
    std::string text_;
    int64_t lastFrame_ = 0;
    double lastProgress_ = 0;  // steady-clock seconds
    ChaosVerdict verdict_;
};

// Plays `scenario` (a whole scenario object; `anchor` is the file its relative paths start from) in a child
// process, stopping at the first broken invariant.
ChaosVerdict playIsolated(const Json& scenario, const std::filesystem::path& anchor, const Catalog& catalog,
                          const ChaosRun& run);

// The scenario cut to end at the failure, with paths made relative to `file`'s folder; written to `file`.
// False with `error` when it cannot be written.
bool writeReproduction(Json scenario, const std::filesystem::path& anchor, const ChaosVerdict& verdict,
                       const std::filesystem::path& file, std::string& error);

// Reduces a failing scenario (drops steps and outcomes, shortens waits) while it fails as `failure` did;
// at most `budget` trial runs. Progress goes to `out`.
Json shrinkScenario(Json scenario, const std::filesystem::path& anchor, const Catalog& catalog,
                    const ChaosVerdict& failure, const ChaosRun& run, int budget, std::ostream& out);

// "seed 12: invariant ad-objects broken at 61.250s f3675: ..."
std::string describe(uint64_t seed, const ChaosVerdict& v);

// What escape-sim's chaos options ask for (chaos_cli.cpp).
struct ChaosCommand {
    std::filesystem::path scenario;       // the base (the demo when none is given)
    std::optional<uint64_t> seed;         // --chaos SEED
    std::optional<std::string> campaign;  // --chaos-campaign FIRST..LAST
    std::string shard;                    // --shard K/N: every N-th seed of the campaign, from the K-th
    int jobs = 1;
    bool shrink = false;
    int shrinkBudget = 200;
    std::optional<double> seconds;
    std::filesystem::path out = "chaos-out";  // where failing scenarios are written
    ChaosRun run;
};
// Exit status as escape-sim's: 0 all passed, 1 a failure, 2 bad input.
int runChaosCommand(const ChaosCommand& command, const Catalog& catalog, std::ostream& out, std::ostream& err);

}  // namespace sim
