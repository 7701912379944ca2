#pragma once
// Scenario files: the scenes by build index, the device and ad-network set-up, and the timed steps
// (actions and checks). Reading a scenario checks everything that can be checked before the first frame:
// every scene file, every step's form, the component kinds, operations and field names steps name.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads/ad_config.h"
#include "platform/services/datetime.h"
#include "platform/services/device.h"
#include "platform/services/key_value_store.h"
#include "sim/catalog.h"
#include "sim/json_file.h"
#include "sim/scene_loader.h"

namespace sim {

struct Step {
    enum class When { Frame, At, After };
    int number = 0;  // 1-based, as reports name it
    int line = 0;    // where it starts in the file (1-based; 0 when unknown)
    When when = When::After;
    double amount = 0;  // frames, or seconds
    bool check = false;
    std::string kind;  // the action's key, or the check's key inside "expect"
    Json body;         // the action's value, or the whole "expect" object
    Json step;         // the whole step
    JsonPath path;     // steps[i]
    // "step 3 (line 12)": how every message names a step (the runner's "step" column drops the first word).
    std::string name() const {
        return "step " + std::to_string(number) + (line > 0 ? " (line " + std::to_string(line) + ")" : "");
    }
};

struct Scenario {
    std::string file;
    std::filesystem::path folder;   // paths in the file are relative to it
    std::vector<SceneFile> scenes;  // by build index
    double frameTime = 1.0 / 60.0;
    double fixedStep = 0.02;
    int screenWidth = 1280, screenHeight = 720;
    std::optional<platform::LocalDateTime> clock;
    std::optional<platform::Reachability> network;
    platform::KeyValueStore::Values store;
    std::optional<platform::ads::AdsConfig> ads;
    double seconds = 0;       // run on this long after the last step
    bool threadedAds = true;  // "adCallbacks": the networks answer from their own threads
    std::vector<Step> steps;
    std::vector<std::string> warnings;  // whole lines, printed before the run
    // "invariants": { "off": [names], "allocations": true }: monitors turned off, and the steady-state
    // allocation check turned on.
    std::vector<std::string> invariantsOff;
    bool allocationCheck = false;
    // "chaos": { "seed": N, rates... }: read by the chaos driver (chaos.h); a plain run ignores it.
    std::optional<Json> chaos;
};

// "threaded" (true) or "main-thread" (false): how the simulated networks deliver their answers.
std::optional<bool> parseAdCallbacks(std::string_view text);

namespace steps {
class ProbeWorld;
}

// Reads one step as the steps list holds it (`index` is its place there); throws BadInput for a fault.
// `probes`: the scratch engine its field paths are tried in, shared by the steps of one scenario.
Step readStep(const Json& step, size_t index, const Scenario& scenario, const Catalog& catalog,
              steps::ProbeWorld* probes = nullptr);

// Throws BadInput for the first fault.
Scenario readScenario(const std::filesystem::path& path, const Catalog& catalog);
// The same for a scenario already in memory; `path` names it in errors and anchors its relative paths, and
// `text` (when given) is its source, for the steps' line numbers.
Scenario readScenarioJson(const Json& j, const std::filesystem::path& path, const Catalog& catalog,
                          std::string_view text = {});

// What a step's form check may ask.
struct StepCheck {
    const Scenario& scenario;
    const Catalog& catalog;
    const Step& step;
    steps::ProbeWorld* probes = nullptr;  // shared by the steps of one scenario; null: a check makes its own
    [[noreturn]] void fail(const JsonPath& path, const std::string& message) const {
        throw BadInput(scenario.file, path.str(), message);
    }
};

}  // namespace sim
