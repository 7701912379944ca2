// The runner's screen outputs: the screen JSON at the end or at given times, and bad output options.
#include <nlohmann/json.hpp>

#include "sim_fixture.h"

namespace simtest {
namespace {

// One test runs a scenario that moves a wall and reads the JSON written at two moments; the other
// passes good and bad output options to checkOutputs without starting a run. The scene is shared:
// a camera, and a wall 5 ahead of it whose position shows which moment a file holds.
const char* kScene = R"({ "scene": "S", "objects": [
  { "name": "Cam", "tag": "MainCamera", "components": [ { "type": "Camera" } ] },
  { "name": "Wall", "position": [0, 0, 5], "components": [ { "type": "BoxCollider", "size": [4, 3, 0.2] } ] } ] })";

// Gives an empty string when the file is missing; the JSON parser then throws, so a missing output
// fails the test.
std::string slurp(const std::filesystem::path& f) {
    std::ifstream in(f, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(SimFiles, ScreenJsonAtEachTimeAndTheSameEveryRun) {
    write("scene.json", kScene);
    auto s = write("s.json", R"({ "scenes": ["scene.json"], "frameTime": 0.1, "seconds": 1,
        "steps": [ { "at": 0.5, "transform": { "object": "Wall", "position": [0, 0, 8] } } ] })");
    sim::RunOptions options;
    std::filesystem::create_directories(dir_ / "out");  // the runner makes no folders unless asked
    options.screenJson = dir_ / "out/screen.json";
    // One time before the wall moves at 0.5 and one after. Each time goes into the file name
    // before the extension, giving screen-0.3.json and screen-1.2.json.
    options.at = {0.3, 1.2};
    play(s, nullptr, options);
    const std::string early = slurp(dir_ / "out/screen-0.3.json"), late = slurp(dir_ / "out/screen-1.2.json");
    auto a = nlohmann::json::parse(early), b = nlohmann::json::parse(late);
    EXPECT_NEAR(a["time"].get<double>(), 0.3, 1e-9);
    EXPECT_EQ(a["world"]["items"][0]["position"], nlohmann::json::parse("[0, 0, 5]"));
    EXPECT_EQ(b["world"]["items"][0]["position"], nlohmann::json::parse("[0, 0, 8]"));
    // Given times replace the output at the end, so the plain name is not written.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out/screen.json"));

    // Overwrites the same files; the first run's texts are already in memory.
    play(s, nullptr, options);
    EXPECT_EQ(slurp(dir_ / "out/screen-0.3.json"), early);
    EXPECT_EQ(slurp(dir_ / "out/screen-1.2.json"), late);
}

TEST_F(SimFiles, BadOutputOptionsAreRefusedBeforeTheRun) {
    write("scene.json", kScene);
    write("blocker", "a file where a folder is wanted");
    auto s = write("s.json", R"({ "scenes": ["scene.json"], "frameTime": 0.1, "seconds": 1,
        "steps": [ { "at": 0.5, "expect": { "scene": 0 } } ] })");
    sim::Scenario scenario = sim::readScenario(s, testCatalog());
    // The last step's time plus the scenario's seconds: 0.5 + 1 = 1.5.
    EXPECT_DOUBLE_EQ(sim::plannedEnd(scenario, std::nullopt), 1.5);
    struct Case {
        std::vector<double> at;
        std::string picture, json, timeline;
        std::string fault;  // "" when the options are good
    };
    const std::string blocker = (dir_ / "blocker").string();
    // Both ends of the run are allowed, so 0 and 1.5 pass while -1 and 1.6 do not. A bad row has
    // one fault only, so the order of the checks does not matter. For a path two levels below the
    // blocking file, the message names that file and not the absent folder between.
    const Case cases[] = {
        {{0, 1.5}, "p.png", "s.json", "t.svg", ""},
        {{1.6}, "p.png", "", "", "--at 1.6: outside the run, which lasts from 0 to 1.5 s"},
        {{-1}, "", "s.json", "", "--at -1: outside the run, which lasts from 0 to 1.5 s"},
        {{1}, "", "", "t.svg", "--at: there is no --picture or --screen-json to take at that time"},
        {{}, "p.jpg", "", "", "--picture p.jpg: a picture is a .png or an .svg file"},
        {{}, "", blocker + "/s.json", "", "--screen-json " + blocker + "/s.json: " + blocker + " is not a folder"},
        {{},
         "",
         "",
         blocker + "/deeper/t.svg",
         "--timeline " + blocker + "/deeper/t.svg: " + blocker + " is not a folder"},
        {{}, "", dir_.string(), "", "--screen-json " + dir_.string() + ": is a folder"},
    };
    for (const Case& c : cases) {
        // Fresh options for each row, so nothing carries over from the one before.
        sim::RunOptions o;
        o.at = c.at;
        o.picture = c.picture;
        o.screenJson = c.json;
        o.timeline = c.timeline;
        // No fault comes back as an empty optional, which value_or turns into the "" of the good
        // row.
        EXPECT_EQ(sim::checkOutputs(o, scenario).value_or(""), c.fault) << c.picture << c.json << c.timeline;
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "p.png"));
}

}  // namespace
}  // namespace simtest
