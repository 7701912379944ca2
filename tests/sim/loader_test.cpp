// Bad input stops a run before the first frame with one line: the file, the place, what is wrong.
#include "sim_fixture.h"

namespace simtest {
namespace {

struct Case {
    const char* what;
    const char* scene;     // scene.json ("" for none)
    const char* steps;     // the scenario's steps
    const char* expected;  // the whole line, after the test folder
};

const char* kPlainScene = R"({ "scene": "S", "objects": [ { "name": "A" } ] })";

const Case kCases[] = {
    {"missing file", nullptr, "[]", "scene.json: no such file"},
    {"syntax error", "{\n  \"scene\": \"S\",\n  \"objects\": [ { \"name\": \"A\", } ]\n}", "[]",
     "scene.json:3:31: syntax error while parsing object key - unexpected '}'; expected string literal"},
    {"unknown component", R"({ "scene": "S", "objects": [ { "name": "A", "components": [ { "type": "Nope" } ] } ] })",
     "[]", "scene.json: objects[0].components[0].type: unknown component \"Nope\""},
    {"unknown field", R"({ "scene": "S", "objects": [ { "name": "A", "components": [ { "type": "Probe", "flagg": true } ] } ] })",
     "[]", "scene.json: objects[0].components[0].flagg: unknown field \"flagg\""},
    {"unknown field in a record",
     R"({ "scene": "S", "objects": [ { "name": "A", "components": [ { "type": "Probe", "slots": [ {}, { "loaded": 1 } ] } ] } ] })",
     "[]", "scene.json: objects[0].components[0].slots[1].loaded: unknown field \"loaded\""},
    {"bad object path",
     R"({ "scene": "S", "objects": [ { "name": "A", "children": [ { "name": "B", "components": [ { "type": "Probe", "target": "A/C" } ] } ] } ] })",
     "[]", "scene.json: objects[0].children[0].components[0].target: no object \"A/C\""},
    {"wrong value kind", R"({ "scene": "S", "objects": [ { "name": "A", "components": [ { "type": "Probe", "count": "three" } ] } ] })",
     "[]", "scene.json: objects[0].components[0].count: expected an integer, found a string"},
    {"unknown enumeration value", R"({ "scene": "S", "objects": [ { "name": "A", "components": [ { "type": "Probe", "mode": "XY" } ] } ] })",
     "[]", "scene.json: objects[0].components[0].mode: unknown value \"XY\" (one of \"Off\", \"Both\", \"XZ\")"},
    {"missing machine variable",
     R"({ "scene": "S", "objects": [ { "name": "A", "components": [ { "type": "StateMachine", "name": "Brain",
          "variables": { "seen": false },
          "states": [ { "name": "Idle", "actions": [ { "type": "SetBool", "variable": { "var": "found" } } ] } ] } ] } ] })",
     "[]", "scene.json: objects[0].components[0].states[0].actions[0].variable.var: machine \"Brain\" has no variable \"found\""},
    {"unknown action parameter",
     R"({ "scene": "S", "objects": [ { "name": "A", "components": [ { "type": "StateMachine", "name": "Brain",
          "states": [ { "name": "Idle", "actions": [ { "type": "Wait", "time": 1, "seconds": 2 } ] } ] } ] } ] })",
     "[]", "scene.json: objects[0].components[0].states[0].actions[0].seconds: unknown parameter \"seconds\" of action Wait"},
    {"copies without a step", R"({ "scene": "S", "objects": [ { "name": "A", "copies": { "count": [2, 1, 1] } } ] })",
     "[]", "scene.json: objects[0].copies: expected { \"count\": [nx, ny, nz], \"step\": [x, y, z] }, found an object"},
    {"negative copies", R"({ "scene": "S", "objects": [ { "name": "A", "copies": { "count": [-1, 1, 1], "step": [1, 0, 0] } } ] })",
     "[]", "scene.json: objects[0].copies.count[0]: expected a number of copies 0..1000000, found -1"},
    {"copies of copies past the bound",
     R"({ "scene": "S", "objects": [ { "name": "A", "copies": { "count": [2000, 1, 1], "step": [1, 0, 0] },
          "children": [ { "name": "B", "copies": { "count": [2000, 1, 1], "step": [1, 0, 0] } } ] } ] })",
     "[]", "scene.json: objects[0].children[0].copies.count: these copies make the scene larger than 1000000 objects"},
    {"unknown step", kPlainScene, R"([ { "at": 1, "jump": true } ])", "scenario.json: steps[0].jump: unknown step \"jump\""},
    {"unknown check", kPlainScene, R"([ { "frame": 1 }, { "at": 1, "expect": { "weather": "sunny" } } ])",
     "scenario.json: steps[1].expect.weather: unknown check \"weather\""},
    {"unknown field in a check", kPlainScene,
     R"([ { "at": 1, "expect": { "field": { "component": "Probe", "name": "HorizintalAxis.Valeu", "value": 1 } } } ])",
     "scenario.json: steps[0].expect.field.name: Probe has no field \"HorizintalAxis.Valeu\" (\"Valeu\" is unknown)"},
    {"two time keys", kPlainScene, R"([ { "at": 1, "frame": 2, "timeScale": 0 } ])",
     "scenario.json: steps[0]: a step has one time key: \"frame\", \"at\" or \"after\""},
};

class LoaderErrors : public SimFiles, public ::testing::WithParamInterface<Case> {};

TEST_P(LoaderErrors, OneLineNamingFilePlaceAndFault) {
    const Case& c = GetParam();
    if (c.scene) write("scene.json", c.scene);
    auto scenario = write("scenario.json", std::string(R"({ "scenes": ["scene.json"], "steps": )") + c.steps + " }");
    std::string line = fault(scenario);
    ASSERT_FALSE(line.empty()) << c.what;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_EQ(line, (dir_ / c.expected).string()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, LoaderErrors, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                             std::string n = info.param.what;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// A scene that is loaded only later is checked before the first frame all the same.
TEST_F(SimFiles, EverySceneIsCheckedBeforeTheFirstFrame) {
    write("menu.json", kPlainScene);
    write("game.json", R"({ "scene": "Game", "objects": [ { "name": "A", "components": [ { "type": "Probe", "ratio": true } ] } ] })");
    auto scenario = write("s.json", R"({ "scenes": ["menu.json", "game.json"], "steps": [] })");
    EXPECT_EQ(fault(scenario), (dir_ / "game.json").string() +
                                   ": objects[0].components[0].ratio: expected a number, found a bool");
}

TEST_F(SimFiles, CopiesPlaceAnObjectWithItsChildrenOnAGrid) {
    auto scene = sim::readSceneFile(write("scene.json", R"({ "scene": "S", "objects": [
        { "name": "Post", "position": [1, 0, 2], "copies": { "count": [3, 1, 2], "step": [10, 0, 100] },
          "children": [ { "name": "Cap", "position": [0, 1, 0], "copies": { "count": [1, 2, 1], "step": [0, 5, 0] } } ] },
        { "name": "After" } ] })"));
    platform::Engine engine;
    engine.addScene(0, scene.name, sim::sceneBuilder(scene, testCatalog()));
    engine.loadScene(0);
    engine.step();
    std::vector<std::string> made;
    for (auto& o : engine.allObjects()) {
        const platform::Vec3 p = o->position();
        made.push_back(o->name() + " " + std::to_string(static_cast<int>(p.x)) + "," +
                       std::to_string(static_cast<int>(p.y)) + "," + std::to_string(static_cast<int>(p.z)));
    }
    // x varies fastest, then y, then z; each copy brings its own children, copied in turn.
    const std::vector<std::string> expected = {
        "Post 1,0,2",    "Cap 1,1,2",    "Cap 1,6,2",    "Post 11,0,2",   "Cap 11,1,2",   "Cap 11,6,2",
        "Post 21,0,2",   "Cap 21,1,2",   "Cap 21,6,2",   "Post 1,0,102",  "Cap 1,1,102",  "Cap 1,6,102",
        "Post 11,0,102", "Cap 11,1,102", "Cap 11,6,102", "Post 21,0,102", "Cap 21,1,102", "Cap 21,6,102",
        "After 0,0,0"};
    EXPECT_EQ(made, expected);
}

}  // namespace
}  // namespace simtest
