// Steps run at their times, checks report what they found, and a run is the same every time.
#include "sim_fixture.h"

namespace simtest {
namespace {

// Small scenarios are written to the test folder and run through play(), which returns the printed
// output and, on request, the exit status. The tests compare that text, or the trace, picture and
// timeline files the run leaves behind. Status 0 means that everything passed, 1 that a step
// failed and 2 that the run was stopped by the trace limit. This scene serves the tests that need
// a Probe to call; its two children of the same name give the count check something to count.
const char* kScene = R"({ "scene": "S", "objects": [
  { "name": "Root", "components": [ { "type": "Probe" } ],
    "children": [ { "name": "FOV" }, { "name": "FOV" }, { "name": "Other" } ] } ] })";

// Keeps each line from "mark " onward and drops lines without it, so "   0.100s    f1  info   mark
// f1 0.100" becomes "mark f1 0.100" and the tests need not repeat the columns.
std::vector<std::string> marks(const std::string& out) {
    std::vector<std::string> m;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (auto at = line.find("mark "); at != std::string::npos) m.push_back(line.substr(at));
    return m;
}

TEST_F(SimFiles, StepsRunAtTheirFrameOrTime) {
    write("scene.json", kScene);
    // Later steps count from the time a step asked for, not from the frame it ran on. The third
    // step is due at 0.45 + 0.3 = 0.75 and runs at 0.8. The fourth is past and takes over 0.75, so
    // the fifth is due at 0.75 + 0.25 = 1.0, frame 10; counting from 0.8 would have made it frame
    // 11.
    auto s = write("s.json", R"({ "scenes": ["scene.json"], "frameTime": 0.1, "steps": [
        { "frame": 2, "call": "Probe.Mark" },
        { "at": 0.45, "call": "Probe.Mark" },
        { "after": 0.3, "call": "Probe.Mark" },
        { "at": 0.1, "call": "Probe.Mark" },
        { "after": 0.25, "call": "Probe.Mark" },
        { "call": "Probe.Mark" } ] })");
    // at 0.45 waits for the boundary at 0.5; after 0.3 counts from 0.45; a past time runs at once and
    // takes the previous step's time; no time key is "after": 0.
    EXPECT_EQ(marks(play(s)), (std::vector<std::string>{"mark f2 0.200", "mark f5 0.500", "mark f8 0.800",
                                                        "mark f8 0.800", "mark f10 1.000", "mark f10 1.000"}));
}

TEST_F(SimFiles, OutputColumnsFailuresAndSummary) {
    write("scene.json", kScene);
    // Step 2 uses up the mark, so step 3, the same check again, finds nothing after it and fails.
    // Step 4 asks with "logged", which looks at the whole log and still finds one. The array opens
    // on the first line, so step n stands on line n + 1.
    auto s = write("s.json", R"({ "scenes": ["scene.json"], "frameTime": 0.1, "steps": [
        { "frame": 1, "call": "Probe.Mark" },
        { "frame": 1, "expect": { "log": "mark f1 0.100", "level": "info" } },
        { "frame": 1, "expect": { "log": "mark f1 0.100" } },
        { "frame": 1, "expect": { "logged": "mark f1 0.100", "count": 1 } },
        { "frame": 1, "expect": { "count": { "name": "FOV", "under": "Root", "value": 2 } } },
        { "frame": 1, "set": { "component": "Probe", "field": "HorizintalAxis.Value", "value": 0.5 } },
        { "frame": 1, "expect": { "field": { "component": "Probe", "name": "HorizintalAxis.Value", "value": 0.5 } } },
        { "frame": 2, "activate": { "object": "Nowhere", "value": false } },
        { "frame": 2, "expect": { "active": { "object": "Root/Later", "value": true } } } ] })");
    // A value no run is expected to return, so a status left unset fails the check.
    int status = -1;
    std::string out = play(s, &status);
    EXPECT_EQ(status, 1);
    // Failures are listed after the log, in step order. The summary counts the passed checks 2, 4,
    // 5 and 7 and the failures 3, 8 and 9; step 8 is an action but its failure counts, while steps
    // 1 and 6 succeed and are not counted.
    EXPECT_EQ(
        out,
        "   0.100s    f1  info   mark f1 0.100\n"
        "   0.200s    f2  step   8 (line 9) activate: no object \"Nowhere\"\n"
        "step 3 (line 4) failed at 0.100s f1: {\"log\":\"mark f1 0.100\"}: logged only before the line the previous "
        "log check matched (at 0.100s f1)\n"
        "step 8 (line 9) failed at 0.200s f2: {\"activate\":{\"object\":\"Nowhere\",\"value\":false}}: no object "
        "\"Nowhere\"\n"
        "step 9 (line 10) failed at 0.200s f2: {\"active\":{\"object\":\"Root/Later\",\"value\":true}}: no object "
        "\"Root/Later\"\n"
        "4 passed, 3 failed\n");
}

TEST_F(SimFiles, SameScenarioSameOutput) {
    const std::filesystem::path demo = std::filesystem::path(ESCAPE_SOURCE_DIR) / "scenes/demo/demo.scenario.json";
    // A file that cannot be opened reads as an empty string, so two missing files would compare
    // equal; the checks for content at the end rule that out.
    auto slurp = [](const std::filesystem::path& f) {
        std::ifstream in(f, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::string outputs[2], traces[2], pictures[2], screens[2], timelines[2];
    // Each round writes under its own number, so the second run cannot overwrite what it is
    // compared with.
    for (int i = 0; i < 2; ++i) {
        sim::RunOptions o;
        o.trace = dir_ / ("trace" + std::to_string(i) + ".jsonl");
        o.picture = dir_ / ("both" + std::to_string(i) + ".svg");
        o.view = sim::PictureView::Both;
        o.timeline = dir_ / ("timeline" + std::to_string(i) + ".svg");
        o.seconds = 0.5;
        int status = -1;
        outputs[i] = play(demo, &status, o);
        EXPECT_EQ(status, 0) << outputs[i];
        traces[i] = slurp(o.trace);
        pictures[i] = slurp(o.picture);
        timelines[i] = slurp(o.timeline);
        // The PNG writer is another path through cairo: it too gives the same bytes.
        o = sim::RunOptions{};
        // The options were reset just above, so this run writes only the picture.
        o.picture = dir_ / ("screen" + std::to_string(i) + ".png");
        o.view = sim::PictureView::Screen;
        o.at = {11.0};
        play(demo, nullptr, o);
        // With a time given, the file name carries that time; atFile works out the same name.
        screens[i] = slurp(sim::atFile(o.picture, 11.0));
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_FALSE(traces[0].empty());
    EXPECT_EQ(traces[0], traces[1]);
    EXPECT_NE(pictures[0].find("<svg"), std::string::npos);
    EXPECT_EQ(pictures[0], pictures[1]);
    EXPECT_FALSE(screens[0].empty());
    EXPECT_EQ(screens[0], screens[1]);
    EXPECT_NE(timelines[0].find("class=\"bar\""), std::string::npos);
    EXPECT_EQ(timelines[0], timelines[1]);
}

// An owner-or-object parameter left out of a scene file means the machine's owner, not the action's reset
// value (none), so the action below sees its own, active object.
TEST_F(SimFiles, ALeftOutOwnerOrObjectIsTheOwner) {
    // The variable starts as false, so only the action can make it true.
    write("scene.json", R"({ "scene": "S", "objects": [ { "name": "Guard", "components": [
        { "type": "StateMachine", "name": "Brain", "variables": { "seen": false },
          "states": [ { "name": "Look", "actions": [ { "type": "ObjectHasActive", "storeResult": { "var": "seen" } } ] } ] } ] } ] })");
    auto s = write("s.json", R"({ "scenes": ["scene.json"], "steps": [
        { "frame": 2, "expect": { "fsm": { "object": "Guard", "fsm": "Brain", "var": "seen", "value": true } } } ] })");
    int status = -1;
    const std::string out = play(s, &status);
    EXPECT_EQ(status, 0) << out;
}

// Idle frames write nothing to the trace, and a trace that reaches its limit stops the run with exit 2.
TEST_F(SimFiles, TheTraceHoldsOnlyFramesThatChangedAndStopsAtItsLimit) {
    write("scene.json", kScene);
    auto s = write("s.json", R"({ "scenes": ["scene.json"], "seconds": 10, "steps": [
        { "frame": 1, "call": "Probe.Mark" }, { "frame": 2, "expect": { "scene": 0 } } ] })");
    sim::RunOptions o;
    o.trace = dir_ / "trace.jsonl";
    int status = -1;
    play(s, &status, o);
    EXPECT_EQ(status, 0);
    // Read before the second run below, which writes to the same path.
    std::ifstream in(o.trace);
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    EXPECT_LE(lines, 3) << "600 frames, of which only the first few change anything";

    // The same scenario has just ended with 0, so the limit alone accounts for the 2.
    o.maxTraceBytes = 64;
    const std::string out = play(s, &status, o);
    EXPECT_EQ(status, 2);
    EXPECT_NE(out.find(o.trace.string() + ": the trace reached the limit of"), std::string::npos) << out;
}

}  // namespace
}  // namespace simtest
