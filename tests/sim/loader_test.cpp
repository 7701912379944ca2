// Bad input stops a run before the first frame with one line: the file, the place, what is wrong.
#include "sim_fixture.h"

namespace simtest {
namespace {

// A table of faulty inputs drives one parameterised test: a row's texts become scene.json and
// scenario.json in the test folder, fault() reads them, and the line it gives back must equal the
// row's expected text to the last character. Two more tests stand outside the table. One puts the
// fault in a second scene that no step loads; the other builds a good scene in an engine and
// compares the names, places and order of the copied objects. Covering a new fault in the table
// takes only a new row.
struct Case {
    // Doubles as the test's name once its punctuation is replaced, so it must differ from row to
    // row even after that.
    const char* what;
    // Null skips the write, which is how the first row gets its missing file; an empty string
    // would still be written out as a scene.json.
    const char* scene;     // scene.json ("" for none)
    // JSON array text, pasted as it is behind "steps":, so even a row without steps needs "[]".
    const char* steps;     // the scenario's steps
    // Must begin with a relative file name, because it is joined to the folder as a path and an
    // absolute one would replace the folder.
    const char* expected;  // the whole line, after the test folder
};

// A scene without faults, for rows whose fault lies in the steps: the scene must load cleanly or
// its own fault could be the one reported.
const char* kPlainScene = R"({ "scene": "S", "objects": [ { "name": "A" } ] })";

const Case kCases[] = {
    {"missing file", nullptr, "[]", "scene.json: no such file"},
    {"syntax error", "{\n  \"scene\": \"S\",\n  \"objects\": [ { \"name\": \"A\", } ]\n}", "[]",
     "scene.json:3:31: syntax error while parsing object key - unexpected '}'; expected string literal"},
    {"unknown component", R"({ "scene": "S", "objects": [ { "name": "A", "components": [ { "type": "Nope" } ] } ] })",
     "[]", "scene.json: objects[0].components[0].type: unknown component \"Nope\""},
    {"unknown field",
     R"({ "scene": "S", "objects": [ { "name": "A", "components": [ { "type": "Probe", "flagg": true } ] } ] })", "[]",
     "scene.json: objects[0].components[0].flagg: unknown field \"flagg\" (did you mean \"flag\"?)"},
    {"unknown field in a record",
     R"({ "scene": "S", "objects": [ { "name": "A", "components": [ { "type": "Probe", "slots": [ {}, { "loaded": 1 } ] } ] } ] })",
     "[]", "scene.json: objects[0].components[0].slots[1].loaded: unknown field \"loaded\""},
    {"bad object path",
     R"({ "scene": "S", "objects": [ { "name": "A", "children": [ { "name": "B", "components": [ { "type": "Probe", "target": "A/C" } ] } ] } ] })",
     "[]", "scene.json: objects[0].children[0].components[0].target: no object \"A/C\""},
    {"wrong value kind",
     R"({ "scene": "S", "objects": [ { "name": "A", "components": [ { "type": "Probe", "count": "three" } ] } ] })",
     "[]", "scene.json: objects[0].components[0].count: expected an integer, found a string"},
    {"unknown enumeration value",
     R"({ "scene": "S", "objects": [ { "name": "A", "components": [ { "type": "Probe", "mode": "XY" } ] } ] })", "[]",
     "scene.json: objects[0].components[0].mode: unknown value \"XY\" (one of \"Off\", \"Both\", \"XZ\")"},
    {"missing machine variable",
     R"({ "scene": "S", "objects": [ { "name": "A", "components": [ { "type": "StateMachine", "name": "Brain",
          "variables": { "seen": false },
          "states": [ { "name": "Idle", "actions": [ { "type": "SetBool", "variable": { "var": "found" } } ] } ] } ] } ] })",
     "[]",
     "scene.json: objects[0].components[0].states[0].actions[0].variable.var: machine \"Brain\" has no variable "
     "\"found\""},
    {"unknown action parameter",
     R"({ "scene": "S", "objects": [ { "name": "A", "components": [ { "type": "StateMachine", "name": "Brain",
          "states": [ { "name": "Idle", "actions": [ { "type": "Wait", "time": 1, "seconds": 2 } ] } ] } ] } ] })",
     "[]",
     "scene.json: objects[0].components[0].states[0].actions[0].seconds: unknown parameter \"seconds\" of action Wait"},
    {"copies without a step", R"({ "scene": "S", "objects": [ { "name": "A", "copies": { "count": [2, 1, 1] } } ] })",
     "[]", "scene.json: objects[0].copies: expected { \"count\": [nx, ny, nz], \"step\": [x, y, z] }, found an object"},
    {"negative copies",
     R"({ "scene": "S", "objects": [ { "name": "A", "copies": { "count": [-1, 1, 1], "step": [1, 0, 0] } } ] })", "[]",
     "scene.json: objects[0].copies.count[0]: expected a number of copies 0..1000000, found -1"},
    {"copies of copies past the bound",
     R"({ "scene": "S", "objects": [ { "name": "A", "copies": { "count": [2000, 1, 1], "step": [1, 0, 0] },
          "children": [ { "name": "B", "copies": { "count": [2000, 1, 1], "step": [1, 0, 0] } } ] } ] })",
     "[]", "scene.json: objects[0].children[0].copies.count: these copies make the scene larger than 1000000 objects"},
    {"duplicate key",
     R"({ "scene": "S", "objects": [ { "name": "A", "components": [ { "type": "Camera", "near": 0.1, "near": 0.5 } ] } ] })",
     "[]", "scene.json: objects[0].components[0].near: the key \"near\" appears twice in one object"},
    {"empty name", R"({ "scene": "S", "objects": [ { "name": "" } ] })", "[]",
     "scene.json: objects[0].name: an object's name may not be empty"},
    {"name with a slash", R"({ "scene": "S", "objects": [ { "name": "A/B" } ] })", "[]",
     "scene.json: objects[0].name: an object's name may not contain \"/\" (paths join names with it): \"A/B\""},
    {"rect and position", R"({ "scene": "S", "objects": [ { "name": "A", "position": [0, 0, 0], "rect": {} } ] })",
     "[]", "scene.json: objects[0].position: an object has a \"rect\" (a UI element) or a \"position\", not both"},
    {"stick range of 0",
     R"({ "scene": "S", "objects": [ { "name": "A", "components": [ { "type": "SimpleJoystick", "MovementRange": 0 } ] } ] })",
     "[]", "scene.json: objects[0].components[0].MovementRange: MovementRange must be above 0, found 0"},
    {"field of view 180",
     R"({ "scene": "S", "objects": [ { "name": "A", "components": [ { "type": "Camera", "fieldOfView": 180 } ] } ] })",
     "[]",
     "scene.json: objects[0].components[0].fieldOfView: fieldOfView must be between 0 and 180 degrees (both excluded), "
     "found 180"},
    {"near beyond far",
     R"({ "scene": "S", "objects": [ { "name": "A", "components": [ { "type": "Camera", "near": 5, "far": 2 } ] } ] })",
     "[]", "scene.json: objects[0].components[0].far: far must be beyond near (5), found 2"},
    {"negative radius",
     R"({ "scene": "S", "objects": [ { "name": "A", "components": [ { "type": "SphereCollider", "radius": -1 } ] } ] })",
     "[]", "scene.json: objects[0].components[0].radius: radius must be 0 or more, found -1"},
    {"negative box size",
     R"({ "scene": "S", "objects": [ { "name": "A", "components": [ { "type": "BoxCollider", "size": [1, -2, 1] } ] } ] })",
     "[]", "scene.json: objects[0].components[0].size: size must be 0 or more on every axis, found -2"},
    {"number past the float range", R"({ "scene": "S", "objects": [ { "name": "A", "position": [0, 1e300, 0] } ] })",
     "[]", "scene.json: objects[0].position[1]: the number 1e+300 is too large (the limit is about 3.4e38)"},
    {"component name slip",
     R"({ "scene": "S", "objects": [ { "name": "A", "components": [ { "type": "camera" } ] } ] })", "[]",
     "scene.json: objects[0].components[0].type: unknown component \"camera\" (did you mean \"Camera\"?)"},
    {"unknown step", kPlainScene, R"([ { "at": 1, "jump": true } ])",
     "scenario.json:1: step 1: jump: unknown step \"jump\""},
    {"unknown check", kPlainScene, R"([ { "frame": 1 }, { "at": 1, "expect": { "weather": "sunny" } } ])",
     "scenario.json:1: step 2: expect.weather: unknown check \"weather\""},
    {"unknown field in a check", kPlainScene,
     R"([ { "at": 1, "expect": { "field": { "component": "Probe", "name": "HorizintalAxis.Valeu", "value": 1 } } } ])",
     "scenario.json:1: step 1: expect.field.name: Probe has no field \"HorizintalAxis.Valeu\" (\"Valeu\" is unknown)"},
    {"two time keys", kPlainScene, R"([ { "at": 1, "frame": 2, "timeScale": 0 } ])",
     "scenario.json:1: step 1: a step has one time key: \"frame\", \"at\" or \"after\""},
};

// WithParamInterface adds only GetParam(). TestWithParam would bring in ::testing::Test a second
// time, since SimFiles already is a test fixture, and the class would no longer compile as one.
class LoaderErrors : public SimFiles, public ::testing::WithParamInterface<Case> {};

TEST_P(LoaderErrors, OneLineNamingFilePlaceAndFault) {
    const Case& c = GetParam();
    if (c.scene) write("scene.json", c.scene);
    auto scenario = write("scenario.json", std::string(R"({ "scenes": ["scene.json"], "steps": )") + c.steps + " }");
    std::string line = fault(scenario);
    // Stops here when no fault was reported, so that the failure shows the row's name and not a
    // comparison with an empty line.
    ASSERT_FALSE(line.empty()) << c.what;
    // The comparison below would also catch a second line; this one says outright that the message
    // was broken over lines.
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_EQ(line, (dir_ / c.expected).string()) << c.what;
}

// The last argument names each test after its row, so "missing file" runs as missing_file and can
// be picked with a filter. GoogleTest accepts only letters, digits and underscores here and
// refuses two equal names.
INSTANTIATE_TEST_SUITE_P(Cases, LoaderErrors, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n = info.param.what;
    // The cast matters: isalnum is undefined for a negative char, which a plain char can be for
    // bytes outside ASCII.
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

// A scene that is loaded only later is checked before the first frame all the same.
TEST_F(SimFiles, EverySceneIsCheckedBeforeTheFirstFrame) {
    // The scene listed first has no fault, so the line can only come from the second one.
    write("menu.json", kPlainScene);
    // A bool must be refused for a number field, not read as 1.
    write(
        "game.json",
        R"({ "scene": "Game", "objects": [ { "name": "A", "components": [ { "type": "Probe", "ratio": true } ] } ] })");
    auto scenario = write("s.json", R"({ "scenes": ["menu.json", "game.json"], "steps": [] })");
    EXPECT_EQ(fault(scenario),
              (dir_ / "game.json").string() + ": objects[0].components[0].ratio: expected a number, found a bool");
}

// Six posts (3 by 1 by 2) with two caps each, and one object after them, make 19 entries. A copy's
// place is the start plus index times step: the last post is at 1 + 2*10, 0, 2 + 1*100, which is
// 21,0,102. A cap's position is relative to its post, so the second cap there is at height 0 + 1 +
// 1*5 = 6.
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
    // The order of the list is compared as well: a post comes before its caps, and the whole grid
    // before the object that follows it in the file.
    for (auto& o : engine.allObjects()) {
        // The casts below cut off fractions, which is harmless only while the scene's positions
        // and steps are whole numbers.
        const platform::Vec3 p = o->position();
        made.push_back(o->name() + " " + std::to_string(static_cast<int>(p.x)) + "," +
                       std::to_string(static_cast<int>(p.y)) + "," + std::to_string(static_cast<int>(p.z)));
    }
    // x varies fastest, then y, then z; each copy brings its own children, copied in turn.
    const std::vector<std::string> expected = {
        "Post 1,0,2",   "Cap 1,1,2",     "Cap 1,6,2",    "Post 11,0,2",  "Cap 11,1,2",  "Cap 11,6,2",    "Post 21,0,2",
        "Cap 21,1,2",   "Cap 21,6,2",    "Post 1,0,102", "Cap 1,1,102",  "Cap 1,6,102", "Post 11,0,102", "Cap 11,1,102",
        "Cap 11,6,102", "Post 21,0,102", "Cap 21,1,102", "Cap 21,6,102", "After 0,0,0"};
    EXPECT_EQ(made, expected);
}

}  // namespace
}  // namespace simtest
