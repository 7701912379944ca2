// Input too large, too deep or not a file at all: every loader refuses it with one clear error line, before
// it can exhaust memory, overflow the stack or wait forever. Each case runs in a child process, so that a
// loader that does crash or hang fails its row instead of the test program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "files.h"
#include "isolated.h"
#include "platform/services/key_value_store.h"
#include "sim/scenario.h"
#include "support/loader_inputs.h"

namespace fs = std::filesystem;
using loader_inputs::catalog;
using loader_inputs::writeFile;
using reliability::runIsolated;
using reliability::TempDir;

namespace {

constexpr std::uintmax_t kHuge = std::uintmax_t(64) << 20;  // well past any sensible scene or scenario
constexpr int kDeep = 200000;                               // enough to overflow the stack if recursed

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A scene whose objects are nested `depth` levels through "children".
std::string deepHierarchy(int depth) {
    std::string text = "{ \"scene\": \"S\", \"objects\": ";
    for (int i = 0; i < depth; ++i) text += "[{ \"name\": \"a\", \"children\": ";
    text += "[]";
    for (int i = 0; i < depth; ++i) text += "}]";
    return text + " }";
}

// Valid text followed by a sparse run of zero bytes up to `size`: huge on paper, nothing on the disk.
void writeHuge(const fs::path& file, std::string_view start, std::uintmax_t size) {
    writeFile(file, start);
    fs::resize_file(file, size);
}

void makeFifo(const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }

const char* kSmallScene = R"({ "scene": "S", "objects": [ { "name": "a" } ] })";

// What the loaders say about a file: "loaded", or the error line.
std::string sceneVerdict(const fs::path& file) {
    try {
        sim::validateScene(sim::readSceneFile(file), catalog());
        return "loaded";
    } catch (const sim::BadInput& e) {
        return e.what();
    }
}

std::string scenarioVerdict(const fs::path& file) {
    try {
        sim::readScenario(file, catalog());
        return "loaded";
    } catch (const sim::BadInput& e) {
        return e.what();
    }
}

struct Case {
    const char* what;
    std::function<void(const TempDir&)> prepare;  // writes the files
    std::function<std::string(const TempDir&)> load;
    const char* fileNamed;  // the file the error line must start with
    const char* expected;   // a part of its message
};

std::string scene(const TempDir& d) { return sceneVerdict(d / "scene.json"); }
std::string scenario(const TempDir& d) { return scenarioVerdict(d / "test.scenario.json"); }

}  // namespace

TEST(InputLimits, ScenesAndScenariosRefuseWhatIsTooLargeTooDeepOrNotAFile) {
    const Case cases[] = {
        {"huge scene", [](const TempDir& d) { writeHuge(d / "scene.json", kSmallScene, kHuge); }, scene, "scene.json",
         "larger than"},
        {"deeply nested value in a scene",
         [](const TempDir& d) {
             writeFile(d / "scene.json",
                       "{ \"scene\": \"S\", \"objects\": [ { \"name\": \"a\", \"layer\": " + nested(kDeep) + " } ] }");
         },
         scene, "scene.json", "nested deeper than"},
        {"deeply nested objects in a scene", [](const TempDir& d) { writeFile(d / "scene.json", deepHierarchy(2000)); },
         scene, "scene.json", "nested deeper than"},
        {"scene that is a pipe", [](const TempDir& d) { makeFifo(d / "scene.json"); }, scene, "scene.json",
         "not a regular file"},
        {"huge scenario",
         [](const TempDir& d) {
             writeFile(d / "s.json", kSmallScene);
             writeHuge(d / "test.scenario.json", R"({ "scenes": ["s.json"] })", kHuge);
         },
         scenario, "test.scenario.json", "larger than"},
        {"deeply nested step in a scenario",
         [](const TempDir& d) {
             writeFile(d / "s.json", kSmallScene);
             writeFile(d / "test.scenario.json",
                       R"({ "scenes": ["s.json"], "steps": [ { "frame": 1, "expect": { "scene": )" + nested(kDeep) +
                           " } } ] }");
         },
         scenario, "test.scenario.json", "nested deeper than"},
        {"scenario naming a pipe as its scene",
         [](const TempDir& d) {
             makeFifo(d / "s.json");
             writeFile(d / "test.scenario.json", R"({ "scenes": ["s.json"] })");
         },
         scenario, "s.json", "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempDir dir;
        c.prepare(dir);
        const auto outcome = runIsolated([&] { return c.load(dir); }, 5);
        if (!outcome.finished) {
            ADD_FAILURE() << outcome.fault;
            continue;
        }
        const std::string file = (dir / c.fileNamed).string();
        EXPECT_EQ(outcome.result.rfind(file, 0), 0u) << outcome.result;
        EXPECT_NE(outcome.result.find(c.expected), std::string::npos) << outcome.result;
    }
}

TEST(InputLimits, TheStoreRefusesAFileThatIsAPipe) {
    const TempDir dir;
    makeFifo(dir / "prefs.json");
    const auto outcome = runIsolated(
        [&] {
            platform::Log log;
            platform::KeyValueStore store(dir / "prefs.json", log);
            return log.lines().empty() ? std::string("read") : log.lines().front().text;
        },
        5);
    ASSERT_TRUE(outcome.finished) << outcome.fault;
    EXPECT_NE(outcome.result.find("not a regular file"), std::string::npos) << outcome.result;
}

// Whatever the store accepts it must be able to read back at the next start: a value that would make the
// file too large to read is refused at once, and the keys saved before it survive.
TEST(InputLimits, TheStoreNeverSavesAFileItCannotReadBack) {
    const TempDir dir;
    const fs::path file = dir / "prefs.json";
    platform::Log log;
    {
        platform::KeyValueStore store(file, log);
        store.setInt("removeads", 1);
        store.setString("big", std::string(platform::KeyValueStore::kMaxFileBytes, 'x'));
    }
    platform::Log again;
    platform::KeyValueStore reopened(file, again);
    EXPECT_TRUE(again.lines().empty()) << again.lines().front().text;
    EXPECT_EQ(reopened.getInt("removeads"), 1);
}
