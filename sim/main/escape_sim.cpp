// escape-sim [SCENARIO.json] [--picture FILE.png|FILE.svg] [--trace FILE.jsonl] [--quiet] [--seconds N]
//            [--view top|screen|both] [--screen-json FILE.json] [--at T]... [--timeline FILE.svg|FILE.png]
// escape-sim --serve [--port N] [--host ADDR] [--record FILE] [SCENARIO.json]: the live page.
// Exit status: 0 every check held, 1 a check failed, 2 bad input (nothing ran).
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>

#include "sim/live/live_server.h"
#include "sim/runner.h"

namespace {

// The bundled demo: beside the working folder, or beside the program (build/<preset>/escape-sim).
std::filesystem::path demoScenario() {
    const std::filesystem::path rel = "scenes/demo/demo.scenario.json";
    if (std::filesystem::exists(rel)) return rel;
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        self[n] = 0;
        std::filesystem::path dir = std::filesystem::path(self).parent_path();
        for (int up = 0; up < 3 && !dir.empty(); ++up, dir = dir.parent_path())
            if (std::filesystem::exists(dir / rel)) return dir / rel;
    }
    return rel;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Plays a scenario of the game in the headless engine and checks what it expects."};
    std::string scenarioFile, picture, trace, screenJson, timeline, view = "top";
    std::vector<double> at;
    bool quiet = false;
    double seconds = -1;
    app.add_option("scenario", scenarioFile, "Scenario file (default: the bundled demo)");
    app.add_option("--picture", picture, "Top view of the active scene at the end (.png or .svg)");
    app.add_option("--trace", trace, "One JSON line per frame with what changed");
    app.add_flag("--quiet", quiet, "Print no log lines, only failed checks and the summary");
    app.add_option("--seconds", seconds, "Seconds to run on after the last step")->check(CLI::NonNegativeNumber);
    std::string adCallbacks;
    app.add_option("--ad-callbacks", adCallbacks,
                   "threaded (default): the ad networks answer from their own threads; main-thread: from the main thread")
        ->check(CLI::IsMember({"threaded", "main-thread"}));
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
    app.add_option("--at", at, "Take the picture and the screen JSON at this real time instead (repeatable; FILE-T.ext)")
        ->allow_extra_args(false);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }
    const std::optional<sim::PictureView> pictureView = sim::parsePictureView(view);
    if (!pictureView) {
        std::cerr << "--view " << view << ": a view is top, screen or both\n";
        return 2;
    }
    sim::Catalog catalog;
    sim::registerAll(catalog);
    const std::filesystem::path path = scenarioFile.empty() ? demoScenario() : std::filesystem::path(scenarioFile);
    std::optional<sim::Scenario> scenario;
    try {
        scenario.emplace(sim::readScenario(path, catalog));
    } catch (const sim::BadInput& e) {
        std::cout.flush();
        std::cerr << e.what() << '\n';
        return 2;
    }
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
    if (!record.empty() || app.count("--port") || app.count("--host")) {
        std::cerr << "--record, --port and --host go with --serve\n";
        return 2;
    }

    sim::RunOptions options;
    options.quiet = quiet;
    if (seconds >= 0) options.seconds = seconds;
    options.picture = picture;
    options.trace = trace;
    if (!adCallbacks.empty()) options.threadedAds = sim::parseAdCallbacks(adCallbacks);
    options.screenJson = screenJson;
    options.view = *pictureView;
    options.timeline = timeline;
    options.at = at;
    if (auto bad = sim::checkOutputs(options, *scenario)) {
        std::cerr << *bad << '\n';
        return 2;
    }
    sim::Runner runner(*scenario, catalog, options, std::cout);
    return runner.run();
}
