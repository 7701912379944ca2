// One field list serves loading, checks and `set` steps: what a scene gives reads back the same.
#include "platform/core/curve.h"
#include "sim/field_io.h"
#include "sim/scene_loader.h"
#include "sim_fixture.h"

namespace simtest {
namespace {

// The values as a scene would give them, and also the expected result of writing the component
// back. A curve key starts with its time and value: [1, 2, 0, 0] makes the curve 2 at time 1.
const char* kProbe = R"({
  "flag": true, "count": 7, "ratio": 0.25, "label": "hello",
  "v2": [1, 2], "v3": [1, 2, 3], "tint": [0.5, 0.25, 1, 0.5],
  "mask": 257, "curve": { "keys": [[0, 0, 1, 1], [1, 2, 0, 0]] },
  "mode": "XZ", "target": "Root/Child", "peer": "Root",
  "slots": [ { "isLoaded": false, "detector": null }, { "isLoaded": true, "detector": "Root/Child" } ],
  "numbers": [3, 1, 2],
  "HorizintalAxis": { "Value": 0.75 }
})";

TEST_F(SimFiles, FieldsReadBackAsTheSceneGaveThem) {
    sim::Json given = sim::parseJson(kProbe, "probe");
    sim::Json component = given;
    // Added to the copy only. The loader needs the type to pick the component, but it is not a
    // field, so it would be missing from what `fields` writes back.
    component["type"] = "Probe";
    sim::Json scene = {{"scene", "S"},
                       {"objects", sim::Json::array({{{"name", "Root"},
                                                      {"components", sim::Json::array({component})},
                                                      {"children", sim::Json::array({{{"name", "Child"}}})}}})}};
    auto file = write("scene.json", scene.dump());
    sim::SceneFile sf = sim::readSceneFile(file);
    platform::Engine engine;
    engine.addScene(0, "S", sim::sceneBuilder(sf, testCatalog()));
    engine.loadScene(0);
    engine.step();
    auto* probe = engine.findPath("Root")->getComponent<Probe>();
    ASSERT_NE(probe, nullptr);
    // The scene names an object, "Root", while the field holds the Probe on it; here that is the
    // component itself.
    EXPECT_EQ(probe->peer.get(), probe);
    EXPECT_EQ(probe->slots[1].detector.get(), engine.findPath("Root/Child"));
    EXPECT_FLOAT_EQ(probe->curve.evaluate(1), 2);

    // Writing goes through the same `fields` list that loading used, so a field missing from the
    // list shows up as a difference from `given`.
    sim::Json back = sim::JsonFieldWriter::record([&](platform::FieldVisitor& v) { probe->fields(v); });
    EXPECT_TRUE(sim::sameValue(given, back, 1e-6)) << back.dump();

    // Paths reach into records and lists, for checks and `set` steps alike.
    auto read = [&](const char* path) {
        // Set from inside the callback, because the recorded value alone does not tell whether the
        // path led anywhere. The path text must be well formed: the parsed result is dereferenced
        // unchecked.
        sim::FieldPathResult r;
        sim::Json j = sim::JsonFieldWriter::single([&](platform::FieldVisitor& leaf) {
            r = sim::walkFieldPath(
                *sim::parseFieldPath(path), [&](platform::FieldVisitor& v) { probe->fields(v); }, leaf);
        });
        return r.kind == sim::FieldPathResult::Found ? j : sim::Json("not found");
    };
    EXPECT_EQ(read("slots[1].isLoaded"), true);
    EXPECT_EQ(read("HorizintalAxis.Value"), 0.75);
    EXPECT_EQ(read("numbers[2]"), 2);
    // Well formed, but the list has two entries, so the walk ends without finding a value.
    EXPECT_EQ(read("slots[5].isLoaded"), "not found");

    sim::JsonFieldReader reader("step", [&](std::string_view p) { return engine.findPath(p); });
    // The same walk in the other direction: the leaf now takes the value from the reader and
    // stores it in the field, turning 0.75 into -0.5.
    reader.readValue(sim::Json(-0.5), {}, [&](platform::FieldVisitor& leaf) {
        sim::walkFieldPath(
            *sim::parseFieldPath("HorizintalAxis.Value"), [&](platform::FieldVisitor& v) { probe->fields(v); }, leaf);
    });
    EXPECT_FLOAT_EQ(probe->HorizintalAxis->Value, -0.5f);
}

TEST(FieldPaths, TextForms) {
    EXPECT_TRUE(sim::parseFieldPath("nativeAdsAssets[0].isLoaded"));
    EXPECT_TRUE(sim::parseFieldPath("a[1][2].b"));
    // Empty names, indexes that are unclosed, empty or not a number, and a name that follows an
    // index without a dot.
    for (const char* bad : {"", ".a", "a.", "a[", "a[]", "a[x]", "a..b", "a[1]b"})
        EXPECT_FALSE(sim::parseFieldPath(bad)) << bad;
}

}  // namespace
}  // namespace simtest
