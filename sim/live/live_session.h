#pragma once
// One session played by hand: the scenario's scenes and set-up in a fresh engine (its steps are not run),
// driven one frame at a time by the live server. Inputs are checked when they are posted and take effect
// at the next frame boundary, in the order they came; each is kept with the frame it took effect in, so
// that the session can be written back as a scenario that replays it exactly.
//
// Threads: post() may be called from any thread. Everything else touches the engine: the caller runs it
// on one thread at a time (the server holds its engine lock).
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sim/live/live_input.h"
#include "sim/live/recording.h"
#include "sim/live/screen_frame.h"
#include "sim/runner.h"

namespace sim::live {

class LiveSession {
public:
    // Reads the scenario (throws BadInput); log lines are printed to `out` as the runner prints them.
    LiveSession(const std::filesystem::path& scenarioFile, const Catalog& catalog, std::ostream& out);
    ~LiveSession();
    LiveSession(const LiveSession&) = delete;
    LiveSession& operator=(const LiveSession&) = delete;

    // Builds the engine and loads build index 0.
    void begin();
    // Checks a posted body and queues it for the next frame boundary; the reason when it is refused.
    std::optional<std::string> post(std::string_view body);
    // Runs the queued inputs, then one frame, then brings the stream's frame up to date.
    void frame();

    double frameTime() const { return scenario_.frameTime; }
    platform::Engine& engine() { return runner_.engine(); }
    int64_t frameCount();
    const ScreenFrame& stream() const { return stream_; }

    // Where the session stands, for GET /state; `object` (a path from a scene root) adds that object.
    Json state(std::string_view object);
    // The scenario's scenes and screen, the operations a "call" may name, for the page's controls.
    Json info() const;
    // The session so far as a scenario (see sessionScenario for `folder`).
    nlohmann::ordered_json recording(const std::filesystem::path& folder);

private:
    void runAction(Json step);

    const Catalog& catalog_;
    Scenario scenario_;  // the played scenario without its steps
    Json setup_;         // its set-up keys as written
    Runner runner_;
    ScreenFrame stream_;
    std::vector<Json> steps_;  // as recorded, each with its "frame"

    std::mutex queueMutex_;
    PointerQueue pointers_;
    std::vector<Json> actions_;
    std::vector<AdScript> adScripts_;
};

}  // namespace sim::live
