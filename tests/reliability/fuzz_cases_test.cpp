// Inputs the fuzz targets once failed on (tests/reliability/cases/<target>/), replayed through the same
// loaders: each must end in a value or a clear error that names the file, never a crash or a hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "files.h"
#include "isolated.h"
#include "platform/services/key_value_store.h"
#include "sim/scenario.h"
#include "support/loader_inputs.h"

namespace fs = std::filesystem;
using loader_inputs::catalog;
using loader_inputs::unclearError;
using reliability::runIsolated;
using reliability::TempDir;

namespace {

// Like the other loaders here, returns an empty string for success and otherwise says what is
// wrong. A damaged input is no failure in itself: the store has to open, and each line it logs has
// to name the file.
std::string openStore(const fs::path& input, const TempDir& dir) {
    const fs::path file = dir / "prefs.json";
    fs::copy_file(input, file);
    platform::Log log;
    platform::KeyValueStore store(file, log);
    for (const auto& line : log.lines())
        if (line.text.find(file.string()) == std::string::npos) return "an error line without the file: " + line.text;
    return "";
}

std::string loadScene(const fs::path& input, const TempDir& dir) {
    const fs::path file = dir / "scene.json";
    fs::copy_file(input, file);
    // A refusal is a valid outcome as long as its message is clear. BadInput is the one accepted
    // type; another exception leaves this function uncaught.
    try {
        sim::validateScene(sim::readSceneFile(file), catalog());
    } catch (const sim::BadInput& e) {
        return unclearError(e, file);
    }
    return "";
}

std::string loadScenario(const fs::path& input, const TempDir& dir) {
    loader_inputs::copyRepositoryScenes(dir.path());
    const fs::path file = dir / "input.scenario.json";
    fs::copy_file(input, file);
    try {
        sim::readScenario(file, catalog());
    } catch (const sim::BadInput& e) {
        return unclearError(e);
    }
    return "";
}

// The name is also the name of the folder with the recorded inputs, so the two must match.
struct Target {
    const char* name;
    std::function<std::string(const fs::path&, const TempDir&)> load;
};

}  // namespace

TEST(FuzzCases, EveryRecordedInputEndsInAValueOrAClearError) {
    const Target targets[] = {{"fuzz_store", openStore}, {"fuzz_scene", loadScene}, {"fuzz_scenario", loadScenario}};
    for (const Target& t : targets) {
        const fs::path folder = fs::path(ESCAPE_SOURCE_DIR) / "tests/reliability/cases" / t.name;
        if (!fs::exists(folder)) continue;
        std::vector<fs::path> cases;
        for (const auto& entry : fs::directory_iterator(folder)) cases.push_back(entry.path());
        // directory_iterator gives no fixed order; sorting makes runs and their reports
        // repeatable.
        std::sort(cases.begin(), cases.end());
        for (const fs::path& input : cases) {
            SCOPED_TRACE(input.string());
            const TempDir dir;  // the parent's, so that it goes even when the child crashes
            // The loader runs isolated, so that a crash or hang fails this one case and the loop
            // goes on with the next. finished tells whether it came to an end, and result carries
            // the loader's string back.
            const auto outcome = runIsolated([&] { return t.load(input, dir); });
            EXPECT_TRUE(outcome.finished) << outcome.fault;
            EXPECT_EQ(outcome.result, "");
        }
    }
}
