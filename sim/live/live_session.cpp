/*
 * Carries input from request threads into an engine stepped one frame at a time, and keeps what is
 * needed to replay the session. post() checks a body and puts it in one of three queues under
 * queueMutex_. frame() empties the queues, scripts the ad outcomes, runs the steps, advances the
 * runner and refreshes the stream. Steps are stored with their frame number, and recording() joins
 * them with the set-up, the scenes and the ad outcomes taken. begin() must run before frame() or
 * anything else that reads the engine.
 */
#include "sim/live/live_session.h"

#include "platform/ads/ad_networks.h"
#include "platform/services/services.h"

namespace sim::live {

namespace {

// Leaves the runner nothing of its own to play: the steps of a live session come from post().
Scenario withoutSteps(Scenario s) {
    s.steps.clear();
    s.seconds = 0;
    return s;
}

// "steps[4].call: Admanager has no operation ..." reads as "call: ..." to the page.
std::string reasonOf(const BadInput& e) {
    std::string place = e.place();
    // In "steps[4].call" the "]." is found at 7, so the text from 9 on, "call", is kept. A bare
    // "steps[4]" has no "]." and stays whole.
    size_t dot = place.find("].");
    if (place.rfind("steps[", 0) == 0 && dot != std::string::npos) place = place.substr(dot + 2);
    return place.empty() ? e.message() : place + ": " + e.message();
}

}  // namespace

LiveSession::LiveSession(const std::filesystem::path& scenarioFile, const Catalog& catalog, std::ostream& out)
    : catalog_(catalog),
      scenario_(withoutSteps(readScenario(scenarioFile, catalog))),
      runner_(scenario_, catalog, RunOptions{}, out) {
    // The file is read a second time as plain JSON so that the recording repeats the set-up values
    // as written. Scenes, ads and steps are not copied, because recording() produces its own.
    Json j = readJsonFile(scenarioFile);
    for (const char* key : {"frameTime", "fixedStep", "screen", "clock", "network", "store"})
        if (j.contains(key)) setup_[key] = j[key];
    // Recorded pointer positions are in pixels of this screen, so the size is written even when
    // the scenario leaves it out.
    if (!setup_.contains("screen")) setup_["screen"] = {scenario_.screenWidth, scenario_.screenHeight};
}

LiveSession::~LiveSession() = default;

void LiveSession::begin() {
    runner_.begin();
    // Without a clock in the scenario, the time read here is recorded, so that a replay has a
    // fixed starting time. It needs the engine, hence after runner_.begin().
    if (!setup_.contains("clock"))
        setup_["clock"] =
            platform::formatDateTime(runner_.engine().system<platform::Services>().device().clock().now());
    stream_.update(runner_.engine());
}

std::optional<std::string> LiveSession::post(std::string_view body) {
    auto parsed = parseCommand(body, scenario_.screenWidth, scenario_.screenHeight);
    if (auto* reason = std::get_if<std::string>(&parsed)) return *reason;
    Command& c = std::get<Command>(parsed);
    // Parsing is done before this lock, so a large body does not hold up frame(), which needs the
    // same lock to empty the queues.
    std::lock_guard lock(queueMutex_);
    if (auto* p = std::get_if<Pointer>(&c)) {
        pointers_.push(*p);
    } else if (auto* a = std::get_if<Action>(&c)) {
        // The step's own check (an operation the catalog lacks, a build index out of range) refuses it now.
        try {
            // The result is dropped: this call serves only to refuse a bad step while the page
            // still waits for an answer. runAction() reads the step again with its frame.
            readStep(a->step, steps_.size(), scenario_, catalog_);
        } catch (const BadInput& e) {
            return reasonOf(e);
        }
        actions_.push_back(std::move(a->step));
    } else {
        adScripts_.push_back(std::get<AdScript>(std::move(c)));
    }
    return std::nullopt;
}

void LiveSession::runAction(Json step) {
    Json recorded = {{"frame", runner_.engine().time().frameCount}};
    for (auto it = step.begin(); it != step.end(); ++it) recorded[it.key()] = *it;
    // Read before it is stored, so a step that throws here is never recorded. Touches and mouse
    // events from the pointer queue pass through here too.
    Step s = readStep(recorded, steps_.size(), scenario_, catalog_);
    steps_.push_back(std::move(recorded));
    runner_.runNow(s);
}

void LiveSession::frame() {
    std::vector<Json> due;
    std::vector<AdScript> scripts;
    {
        // Held only while the queues are emptied, so post() does not wait for the engine to step.
        // Pointer events come ahead of actions in the list.
        std::lock_guard lock(queueMutex_);
        pointers_.takeFrame(due);
        for (auto& a : actions_) due.push_back(std::move(a));
        actions_.clear();
        scripts.swap(adScripts_);
    }
    auto& ads = runner_.engine().system<platform::ads::AdNetworks>();
    // Scripted before the steps run, so a request made by one of this frame's actions already
    // meets its outcome. They are not stored as steps; recording() writes the outcomes that were
    // taken.
    for (auto& s : scripts) ads.scriptNext(s.network, s.format, std::move(s.outcome));
    for (auto& step : due) runAction(std::move(step));
    runner_.advance();
    stream_.update(runner_.engine());
}

int64_t LiveSession::frameCount() { return runner_.engine().time().frameCount; }

Json LiveSession::state(std::string_view object) {
    platform::Engine& e = runner_.engine();
    auto& services = e.system<platform::Services>();
    auto& ads = e.system<platform::ads::AdNetworks>();
    const auto& log = e.log().lines();
    Json j = {{"frame", e.time().frameCount},
              {"time", e.time().unscaledTime},
              {"gameTime", e.time().time},
              {"timeScale", e.time().timeScale},
              {"scene", e.activeScene().buildIndex},
              {"network", platform::reachabilityName(services.device().reachability())},
              {"app", ads.appState() == platform::ads::AppState::Background ? "background" : "foreground"},
              {"clock", platform::formatDateTime(services.device().clock().now())},
              {"onScreen", ads.onScreenName()},
              {"logLines", log.size()},
              {"steps", steps_.size()}};
    Json last = Json::array();
    // The last 20 lines: with 25 in the log it starts at 5. The test matters because the sizes are
    // unsigned, and 3 - 20 would wrap to a huge index.
    for (size_t i = log.size() > 20 ? log.size() - 20 : 0; i < log.size(); ++i) last.push_back(log[i].text);
    j["lastLog"] = std::move(last);
    if (!object.empty()) {
        platform::SceneObject* o = e.findPath(object);
        if (!o) {
            // Null tells the page that the path was not found; with no path asked for, the key is
            // absent.
            j["object"] = nullptr;
        } else {
            platform::Vec3 p = o->position();
            j["object"] = {{"path", object}, {"position", {p.x, p.y, p.z}}, {"active", o->activeInHierarchy()}};
        }
    }
    return j;
}

Json LiveSession::info() const {
    Json scenes = Json::array();
    for (const auto& s : scenario_.scenes) scenes.push_back(s.name);
    Json ops = Json::array();
    for (const auto& kind : catalog_.components.kinds())
        for (const auto& op : kind.operations) ops.push_back(kind.name + "." + op.name);
    return {{"screen", {scenario_.screenWidth, scenario_.screenHeight}},
            {"frameTime", scenario_.frameTime},
            {"scenes", std::move(scenes)},
            {"operations", std::move(ops)}};
}

nlohmann::ordered_json LiveSession::recording(const std::filesystem::path& folder) {
    platform::Engine& e = runner_.engine();
    Session s;
    s.setup = setup_;
    for (const auto& sc : scenario_.scenes) s.scenes.push_back(std::filesystem::absolute(sc.file));
    const platform::ads::AdsConfig base = scenario_.ads.value_or(platform::ads::AdsConfig{});
    s.ads = adsSection(base, e.system<platform::ads::AdNetworks>().taken());
    // A copy, so the closing step added below stays out of steps_ and the recording can be taken
    // again while play goes on.
    s.steps = steps_;
    // The replay runs as many frames as were played: a last step with only a time.
    s.steps.push_back({{"frame", e.time().frameCount}});
    return sessionScenario(s, folder);
}

}  // namespace sim::live
