// escape-sim [SCENARIO.json] [--picture FILE.png|FILE.svg] [--trace FILE.jsonl] [--quiet] [--seconds N]
//            [--max-frames N] [--max-trace-mb N] [--make-folders]
//            [--view top|screen|both] [--screen-json FILE.json] [--at T]... [--timeline FILE.svg|FILE.png]
// escape-sim --serve [--port N] [--host ADDR] [--record FILE] [SCENARIO.json]: the live page.
// escape-sim --chaos SEED [--seconds S] [--shrink] [SCENARIO.json]       (chaos.h)
// escape-sim --chaos-campaign FIRST..LAST [--jobs N] [--shard K/N] [--seconds S] [SCENARIO.json]
// Exit status: 0 every check held, 1 a check failed, 2 bad input (nothing ran) or an output that failed,
// 130 interrupted (the summary so far is printed).
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "sim/chaos.h"
#include "sim/live/live_server.h"
#include "sim/project_files.h"
#include "sim/reference.h"
#include "sim/runner.h"
#include "sim/suggest.h"

namespace {

// The bundled demo: beside the working folder, or beside the program (build/<preset>/escape-sim).
std::filesystem::path demoScenario() { return sim::findProjectFile("scenes/demo/demo.scenario.json"); }

// The handler does nothing but set this flag, as a signal may arrive in the middle of any other
// work. The run is handed its address and ends by its own means.
volatile std::sig_atomic_t interrupted = 0;
extern "C" void onInterrupt(int) { interrupted = 1; }

// A number of seconds, 0 or more and finite; a short message otherwise (not the whole double range).
CLI::Validator secondsValue() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            // strtod must use up the whole text: for "5s" it stops at the s, so `end` falls short
            // and the text is refused. "nan" and "1e999" are read to the end, but the finite test
            // refuses them.
            char* end = nullptr;
            const double v = std::strtod(text.c_str(), &end);
            if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(v) || v < 0)
                return "expected seconds, a finite number 0 or more, found \"" + text + "\"";
            // For CLI11 an empty string means the value is accepted.
            return "";
        },
        "SECONDS");
}

}  // namespace

// The modes are tried in a fixed order and the first that applies returns: the listings, chaos by
// option, the live page, chaos by the scenario's own seed, then a plain run. Adding a mode means
// choosing its place in that order, since an earlier one hides the later ones.
int main(int argc, char** argv) {
    CLI::App app{"Plays a scenario of the game in the headless engine and checks what it expects."};
    std::string scenarioFile, picture, trace, screenJson, timeline, view = "top";
    std::vector<double> at;
    bool quiet = false;
    // -1 stands for "not given"; the validator lets no negative number through, so the tests
    // further down can tell the two apart.
    double seconds = -1;
    app.add_option("scenario", scenarioFile, "Scenario file (default: the bundled demo)");
    app.add_option("--picture", picture, "Top view of the active scene at the end (.png or .svg)");
    app.add_option("--trace", trace, "One JSON line per frame with what changed");
    app.add_flag("--quiet", quiet, "Print no log lines, only failed checks and the summary");
    sim::ChaosCommand chaos;
    uint64_t chaosSeed = 0;
    std::string campaign;
    bool allocations = false;
    // The option itself is kept because 0 is a valid seed: whether it was given is asked of the
    // option, not of the value.
    auto* seedOption = app.add_option("--chaos", chaosSeed, "Play the scenario's scenes under faults drawn from SEED");
    app.add_option("--chaos-campaign", campaign, "Chaos runs for seeds FIRST..LAST, in parallel processes");
    app.add_option("--jobs", chaos.jobs, "Chaos runs at once")->check(CLI::PositiveNumber);
    app.add_option("--shard", chaos.shard, "Of the campaign, every N-th seed from the K-th (K/N, K from 0)");
    app.add_flag("--shrink", chaos.shrink, "Reduce a failing run to a small scenario that fails the same way");
    app.add_option("--shrink-budget", chaos.shrinkBudget, "Trial runs a shrink may use")->check(CLI::PositiveNumber);
    app.add_option("--hang-seconds", chaos.run.hangSeconds,
                   "Wall seconds without a finished frame that count as a hang")
        ->check(CLI::PositiveNumber);
    app.add_flag("--allocations", allocations, "Check that steady-state frames allocate nothing");
    std::string adCallbacks;
    app.add_option(
           "--ad-callbacks", adCallbacks,
           "threaded (default): the ad networks answer from their own threads; main-thread: from the main thread")
        ->check(CLI::IsMember({"threaded", "main-thread"}));
    app.add_option("--seconds", seconds, "Seconds to run on after the last step")->check(secondsValue());
    int64_t maxFrames = sim::kDefaultMaxFrames;
    app.add_option("--max-frames", maxFrames, "Refuse runs longer than this many frames [100000000]")
        ->check(CLI::Range(int64_t(1), int64_t(1) << 53));
    // The default is shifted from bytes to whole MiB for the option, which also takes fractions;
    // the product with 1048576 further down turns it back into bytes.
    double maxTraceMb = static_cast<double>(sim::kDefaultMaxTraceBytes >> 20);
    app.add_option("--max-trace-mb", maxTraceMb, "Stop when the trace grows past this many MiB [100]")
        ->check(CLI::Range(0.001, 1e6));
    bool makeFolders = false;
    app.add_flag("--make-folders", makeFolders, "Create missing folders of --picture, --trace and --out");
    std::string outFolder;
    app.add_option("--out", outFolder,
                   "Folder for the pictures that steps take [the current folder]; chaos: for failing runs [chaos-out]");
    bool verbose = false;
    app.add_flag("--verbose", verbose, "Also print each step as it runs, scene loads and passing checks");
    bool list = false, reference = false;
    std::string describe;
    app.add_flag("--list", list, "List the component kinds, actions, steps and checks, and exit");
    app.add_option("--describe", describe, "Describe one component kind, action, step or check, and exit");
    app.add_flag("--reference", reference, "Print docs/reference.md (every --describe), and exit");
    bool serveLive = false;
    sim::live::ServeOptions live;
    std::string record;
    app.add_flag("--serve", serveLive, "Play the scenario's scenes by hand in real time on a live page");
    app.add_option("--port", live.port, "Port of the live page (0: any free port)")->check(CLI::Range(0, 65535));
    app.add_option("--host", live.host, "Address the live page listens on [127.0.0.1]");
    app.add_option("--record", record, "Scenario file written from the live session when it ends");
    app.add_option("--view", view, "What --picture shows: top (the scene from above), screen (the phone) or both");
    app.add_option("--screen-json", screenJson, "What the screen shows, as JSON, at the end (or at each --at)");
    app.add_option("--timeline", timeline, "The ads of the whole run on a time axis (.svg or .png)");
    // An option that fills a vector would otherwise take all the values after it. With one value
    // for each --at, the scenario name in "--at 3 my.json" is still read as the scenario.
    app.add_option("--at", at,
                   "Take the picture and the screen JSON at this real time instead (repeatable; FILE-T.ext)")
        ->allow_extra_args(false);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // exit() prints the help or the error and gives CLI11's own code. Help gives 0; the many
        // error codes are folded into 2, this program's status for bad input.
        int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }
    // Checked ahead of every mode, so a wrong --view is refused even where no picture is made.
    const std::optional<sim::PictureView> pictureView = sim::parsePictureView(view);
    if (!pictureView) {
        std::cerr << "--view " << view << ": a view is top, screen or both\n";
        return 2;
    }
    // The catalog must be filled before anything below: the listings print from it, and scenarios
    // are read against it.
    sim::Catalog catalog;
    sim::registerAll(catalog);
    if (list) {
        std::cout << sim::listNames(catalog);
        return 0;
    }
    if (reference) {
        std::cout << sim::referenceText(catalog);
        return 0;
    }
    if (!describe.empty()) {
        if (auto text = sim::describeName(catalog, describe)) {
            std::cout << *text;
            return 0;
        }
        std::cerr << "--describe: no component, action, step or check named \"" << describe << "\""
                  << sim::didYouMean(describe, sim::describableNames(catalog)) << "; --list shows them all\n";
        return 2;
    }
    const std::filesystem::path path = scenarioFile.empty() ? demoScenario() : std::filesystem::path(scenarioFile);
    // Set before the chaos branches, as both of them hand `chaos` on.
    chaos.run.allocationCheck = allocations;
    if (!outFolder.empty()) chaos.out = outFolder;  // else chaos-out
    // --shrink alone is enough to come here, without a seed or a campaign. The scenario has not
    // been read yet; the command gets only its path.
    if (*seedOption || !campaign.empty() || chaos.shrink) {
        chaos.scenario = path;
        if (*seedOption) chaos.seed = chaosSeed;
        if (!campaign.empty()) chaos.campaign = campaign;
        // Here 0 counts as not given and leaves the chaos default in place, while a plain run
        // further down takes 0 as a real value.
        if (seconds > 0) chaos.seconds = seconds;
        return sim::runChaosCommand(chaos, catalog, std::cout, std::cerr);
    }
    // An optional, so that the scenario can be built inside the try and still be there for the
    // modes below.
    std::optional<sim::Scenario> scenario;
    try {
        scenario.emplace(sim::readScenario(path, catalog));
    } catch (const sim::BadInput& e) {
        // Flushing standard output first keeps the message after whatever was already printed when
        // both go to one terminal.
        std::cout.flush();
        std::cerr << e.what() << '\n';
        return 2;
    }
    // The read above has already refused a bad scenario with status 2. The session is given the
    // path, not the scenario that was read, and may report bad input of its own.
    if (serveLive) {
        live.record = record;
        live.webRoot = sim::live::findWebRoot();
        std::cout << std::unitbuf;  // each log line as it happens, also into a pipe
        try {
            sim::live::LiveSession session(path, catalog, std::cout);
            return sim::live::serve(session, live, std::cerr);
        } catch (const sim::BadInput& e) {
            std::cout.flush();
            std::cerr << e.what() << '\n';
            return 2;
        }
    }
    // The port and host are stored straight into `live`, which has defaults, so only the option
    // counts show whether they were typed. Past this point --serve was not given.
    if (!record.empty() || app.count("--port") || app.count("--host")) {
        std::cerr << "--record, --port and --host go with --serve\n";
        return 2;
    }

    // Stands after the live branch, so with --serve a scenario that has its own seed is still
    // played by hand.
    if (scenario->chaos && scenario->chaos->contains("seed")) {  // a chaos session by its scenario's own seed
        chaos.scenario = path;
        if (seconds > 0) chaos.seconds = seconds;
        return sim::runChaosCommand(chaos, catalog, std::cout, std::cerr);
    }
    sim::RunOptions options;
    options.allocationCheck = allocations;
    options.quiet = quiet;
    if (seconds >= 0) options.seconds = seconds;
    options.picture = picture;
    options.trace = trace;
    // Without the option, threadedAds keeps the value RunOptions gave it.
    if (!adCallbacks.empty()) options.threadedAds = sim::parseAdCallbacks(adCallbacks);
    options.screenJson = screenJson;
    options.view = *pictureView;
    options.timeline = timeline;
    options.at = at;
    options.maxFrames = maxFrames;
    options.verbose = verbose;
    options.out = outFolder;
    // The cast drops the fraction of a byte: the smallest limit, 0.001 MiB, is 1048.576 and
    // becomes 1048 bytes.
    options.maxTraceBytes = static_cast<std::uintmax_t>(maxTraceMb * 1048576.0);
    // Everything that can be known before the first frame is checked now: nothing runs on bad input.
    try {
        for (const std::string& w : scenario->warnings) std::cerr << w << '\n';
        // The length is checked ahead of the outputs, whose checks are handed makeFolders: a run
        // refused for its length has not got as far as making folders.
        sim::checkRunLength(*scenario, options);
        if (!picture.empty()) sim::checkOutputFile(picture, "--picture", makeFolders);
        if (!trace.empty()) sim::checkOutputFile(trace, "--trace", makeFolders);
        if (!screenJson.empty()) sim::checkOutputFile(screenJson, "--screen-json", makeFolders);
        if (!timeline.empty()) sim::checkOutputFile(timeline, "--timeline", makeFolders);
        if (!outFolder.empty()) sim::checkOutputFolder(outFolder, "--out", makeFolders);
    } catch (const sim::BadInput& e) {
        std::cout.flush();
        std::cerr << e.what() << '\n';
        return 2;
    }
    // Unlike the checks above, this one returns its message instead of throwing, and it sees the
    // options as a whole.
    if (auto bad = sim::checkOutputs(options, *scenario)) {
        std::cerr << *bad << '\n';
        return 2;
    }
    // Progress is shown only on a terminal, so standard error sent to a file or a pipe holds just
    // the messages.
    if (::isatty(STDERR_FILENO)) options.progress = &std::cerr;
    // Installed only for a plain run and as late as possible: until here an interrupt ends the
    // program at once, in the default way.
    std::signal(SIGINT, onInterrupt);
    options.interrupted = &interrupted;
    // The flag, the catalog and the scenario all outlive the runner, and what run() returns is the
    // exit status.
    sim::Runner runner(*scenario, catalog, options, std::cout);
    return runner.run();
}
