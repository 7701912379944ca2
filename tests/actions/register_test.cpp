// The editor's view of the gameplay actions: categories, descriptions, and every parameter in editor order
// with its kind, reset value, title, section heading, tooltip and required mark.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/register.h"

using namespace platform;

namespace {

// Checks what registerGameActions puts into an ActionRegistry against literal tables of expected
// text, so a changed name, default or tooltip fails at the row concerned. The Registered fixture
// fills a new registry before each test. One test looks up and creates each listed type; the other
// four hand a type name and its rows to expectParams, which asks the registry to describe that
// type and compares the two lists by position. Order is therefore part of the expectation, and a
// parameter that moves counts as a change. Between them the four parameter tests cover the twelve
// types listed in the first test.
struct P {
    std::string name, kind, reset, title, section, tooltip;
    // The default lets a table row stop after the tooltip: six values mean an optional parameter,
    // and a seventh value of true marks a required one.
    bool required = false;
};

// Fetches the parameter list of one type and compares it with the expected rows index by index,
// field by field. Rows are not looked up by name, so swapping two parameters makes both positions
// fail.
void expectParams(const ActionRegistry& r, const std::string& type, const std::vector<P>& expected) {
    // Failures are reported at lines inside this helper, which several tables share; the trace
    // adds the type name so the failing table can be told apart.
    SCOPED_TRACE(type);
    const auto got = r.describeParams(type);
    // The loop indexes both lists with the same k, so unequal lengths have to stop here. ASSERT
    // returns from this helper alone: a test that checks several types still goes on to its next
    // table.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t k = 0; k < got.size(); ++k) {
        // Traces the expected name, not the one received, so a renamed or moved parameter is still
        // reported under the row written in the table.
        SCOPED_TRACE(expected[k].name);
        EXPECT_EQ(got[k].name, expected[k].name);
        EXPECT_EQ(got[k].kind, expected[k].kind);
        // Reset values are compared as text whatever the kind: "4" for an int, "[]" for an empty
        // list, "none" where there is no value. A bool at "none" is thus different from one at
        // "false".
        EXPECT_EQ(got[k].resetValue, expected[k].reset);
        EXPECT_EQ(got[k].title, expected[k].title);
        EXPECT_EQ(got[k].section, expected[k].section);
        EXPECT_EQ(got[k].tooltip, expected[k].tooltip);
        EXPECT_EQ(got[k].required, expected[k].required);
    }
}

// Shared by the everyFrame rows of the two agent comparisons. Other actions word this tooltip
// differently and spell it out in their own tables, because the match is exact.
const char* const kEveryFrameChanging =
    "Repeat every frame. Useful if the variables are changing and you're waiting for a particular result.";
const char* const kTolerance = "Tolerance for the Equal test (almost equal).";

// GoogleTest builds a new fixture object for each test, so every test gets its own registry and
// nothing registered in one carries over to another.
struct Registered : ::testing::Test {
    ActionRegistry registry;
    void SetUp() override { registerGameActions(registry); }
};

}  // namespace

// Checks the type list from both sides: the count catches a type that is registered but not listed
// here, and the loop catches one that is listed but not registered.
TEST_F(Registered, CategoriesAndDescriptions) {
    struct T {
        const char* name;
        const char* category;
        const char* description;
    };
    // An empty description is an expectation too: giving such an action a text makes its row fail
    // until the table is updated.
    const T types[] = {
        {"DynamicVisionConeFov", "FOV", "Visually create a FOV mesh and set bool if target is inside gameobject FOV."},
        {"CompareAgentVector3Velocity", "Logic", ""},
        {"CompareAgentVelocityMagnitude", "Logic", ""},
        {"WaitBool", "Time", ""},
        {"NextFrameEvent2", "StateMachine",
         "Sends an Event in the next frame. Useful if you want to loop states every frame."},
        {"ObjectHasActive", "GameObject", ""},
        {"FloatDivideGiveValue", "Math", "Divides one Float by another."},
        {"SetPositionToSelf", "Transform", ""},
        {"SetParentResetOnExit", "GameObject", "Sets the Parent of a Game Object."},
        {"DropdownSetValue", "UI", ""},
        {"AudioPlayCustom", "Audio", ""},
        {"FadeAudioVolume", "Audio", ""},
    };
    // A new action changes this count and so forces a row above, but nothing forces a parameter
    // table for it; that has to be added to one of the tests below. The check does not stop the
    // test, so the loop can still name a missing type.
    EXPECT_EQ(registry.types().size(), std::size(types));
    for (const T& t : types) {
        SCOPED_TRACE(t.name);
        const ActionType* found = registry.find(t.name);
        // The pointer is dereferenced on the next lines, so a missing type ends the whole test
        // here and the types after it go unchecked.
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->category, t.category);
        EXPECT_EQ(found->description, t.description);
        // Creates the action by name and asks the object for its own name, which catches an entry
        // whose factory builds a different type from the one it is registered under.
        auto action = registry.create(t.name);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->typeName(), t.name);
    }
}

// A section heading stands on the first row of its group and the rows after it leave the field
// empty: "Setup" is on quality, while fovAngle and fovMaxDistance carry "". Inserting a parameter
// at the head of a group therefore moves the heading to the new row. No row here is marked
// required.
TEST_F(Registered, VisionConeParameters) {
    // The debugColor reset shows how colours turn into text: components to six significant digits,
    // so 235/255 reads 0.921569 and 4/255 reads 0.0156863.
    expectParams(
        registry, "DynamicVisionConeFov",
        {
            {"gameObject", "owner or object", "owner", "", "", ""},
            {"quality", "int variable", "4", "", "Setup", ""},
            {"fovAngle", "int variable", "90", "", "", ""},
            {"fovMaxDistance", "float variable", "15", "", "", ""},
            {"layerMask", "int variable list", "[]", "", "General Filter", "Pick only from these layers. 0 is off"},
            {"invertMask", "bool variable", "false", "", "",
             "Invert the mask, so you pick from all layers except those defined above."},
            {"useTag", "bool variable", "false", "", "", ""},
            {"filterTag", "string variable", "none", "", "", "Filter by tag. First mask then tag."},
            {"status", "int variable", "0", "", "status",
             "Set the status by int. This int = material index. The status int is linked to the amount of "
             "materials used. Change the int in Game Mode to change the material. For example: 0 = Idle, 2 = "
             "Suspicious 4 = Alert. etc..."},
            {"material", "material variable list", "[]", "", "", "Set the material you will use"},
            {"target", "object variable", "none", "", "Optional Target Setup",
             "Your agent - player or npc - If empty tag filter will be active"},
            {"tag", "string variable", "none", "or by Tag", "",
             "Your agent - player or npc by tag if target object is empty"},
            {"insideFov", "bool variable", "none", "", "Output", "Will set bool to true or false"},
            {"updateTypeSelect", "enumeration", "PerFrame", "", "Update Setup", "When to cast the ray"},
            {"forceFinish", "bool variable", "false", "", "", ""},
            {"raysGizmosEnabled", "bool variable", "none", "", "Debug", ""},
            {"debugColor", "color variable", "(1, 0.921569, 0.0156863, 1)", "", "",
             "The color to use for the draw debug."},
        });
}

// Both actions have a parameter called agentvelocity, but it is a vector resetting to "none" in
// the first and a float resetting to "0" in the second, so the tables cannot share that row.
TEST_F(Registered, AgentComparisonParameters) {
    expectParams(registry, "CompareAgentVector3Velocity",
                 {
                     {"agentvelocity", "vector variable", "none", "", "", "", true},
                     {"vector2", "vector variable", "none", "", "", "", true},
                     {"Distance", "float variable", "none", "", "", ""},
                     {"tolerance", "float variable", "0", "", "", kTolerance, true},
                     {"equal", "event", "none", "", "", ""},
                     {"notEqual", "event", "none", "", "", ""},
                     {"everyFrame", "bool", "false", "", "", kEveryFrameChanging},
                 });
    // Unlike the vector comparison, this one has separate events for less and greater, and both
    // compared values reset to "0" although they are required.
    expectParams(registry, "CompareAgentVelocityMagnitude",
                 {
                     {"agentvelocity", "float variable", "0", "", "", "", true},
                     {"comparefloat", "float variable", "0", "", "", "", true},
                     {"tolerance", "float variable", "0", "", "", kTolerance, true},
                     {"equal", "event", "none", "", "", ""},
                     {"lessThan", "event", "none", "", "", "Event sent if Float 1 is less than Float 2"},
                     {"greaterThan", "event", "none", "", "", "Event sent if Float 1 is greater than Float 2"},
                     {"everyFrame", "bool", "false", "", "", kEveryFrameChanging},
                 });
}

// Groups seven unrelated small actions. Each expectParams call stands by itself, so a mismatch in
// one table does not keep the later ones from being checked.
TEST_F(Registered, UtilityParameters) {
    expectParams(
        registry, "WaitBool",
        {
            {"time", "float variable", "1", "", "", "Time to wait in seconds.", true},
            {"finishbool", "bool variable", "none", "", "", "Set Bool after the specified time."},
            {"realTime", "bool", "false", "", "", "Ignore TimeScale. E.g., if the game is paused using Scale Time."},
        });
    // The outer braces make the vector and the inner ones its single row.
    expectParams(registry, "NextFrameEvent2", {{"sendEvent", "event", "none", "", "", "The Event to send.", true}});
    expectParams(registry, "ObjectHasActive",
                 {
                     {"gameObject", "owner or object", "none", "", "", "", true},
                     {"trueEvent", "event", "none", "", "", ""},
                     {"falseEvent", "event", "none", "", "", ""},
                     {"storeResult", "bool variable", "none", "", "", "Store the result in a bool variable."},
                     {"everyFrame", "bool", "false", "", "", "Repeat every frame."},
                 });
    expectParams(
        registry, "FloatDivideGiveValue",
        {
            {"floatVariable", "float variable", "none", "", "", "The float variable to divide.", true},
            {"divideBy", "float variable", "none", "", "", "Divide the float variable by this value.", true},
            {"value", "float variable", "none", "", "", ""},
            {"everyFrame", "bool", "false", "", "", "Repeat every frame. Useful if the variables are changing."},
        });
    // Here gameObject is a plain "object variable", whereas the other actions in this test that
    // have a gameObject use "owner or object"; the kind column keeps the two apart.
    expectParams(
        registry, "SetPositionToSelf",
        {
            {"gameObject", "object variable", "none", "", "", "The Game Object to set position.", true},
            {"everyFrame", "bool", "false", "", "", "Perform this action every frame. Useful if position is changing."},
            {"lateUpdate", "bool", "false", "", "", ""},
        });
    // Long tooltips are split into adjacent literals that the compiler joins without adding
    // anything, so the space at the end of each piece belongs to the expected text.
    expectParams(
        registry, "SetParentResetOnExit",
        {
            {"gameObject", "owner or object", "none", "", "", "The Game Object to parent.", true},
            {"parent", "object variable", "none", "", "",
             "The new parent for the Game Object. Leave empty or None to un-parent the Game Object."},
            {"resetonexitparent", "object variable", "none", "", "", "The parent to set when exit the state."},
            {"worldPositionStays", "bool variable", "true", "", "",
             "If true, the parent-relative position, scale and rotation are modified such that the object keeps "
             "the same world space position, rotation and scale as before. Hint: Setting to False can fix common "
             "UI scaling issues."},
            {"resetLocalPosition", "bool variable", "none", "", "", "Set the local position to 0,0,0 after parenting."},
            {"resetLocalRotation", "bool variable", "none", "", "", "Set the local rotation to 0,0,0 after parenting."},
        });
    // This everyFrame tooltip is "Repeats every frame" with no full stop, while ObjectHasActive
    // has "Repeat every frame."; merging them into one constant would break one of the tables.
    expectParams(
        registry, "DropdownSetValue",
        {
            {"gameObject", "owner or object", "none", "", "", "", true},
            {"value", "int variable", "none", "", "", "The selected index of the dropdown (zero based index).", true},
            {"everyFrame", "bool", "false", "", "", "Repeats every frame"},
        });
}

// The two audio actions differ in their defaults: isbgmusicenabled starts at "false", while the
// three float variables of FadeAudioVolume start at "none".
TEST_F(Registered, AudioParameters) {
    expectParams(registry, "AudioPlayCustom",
                 {
                     {"gameObject", "owner or object", "none", "", "", "", true},
                     {"isbgmusicenabled", "bool variable", "false", "", "", ""},
                 });
    expectParams(registry, "FadeAudioVolume",
                 {
                     {"gameObject", "owner or object", "none", "", "", "", true},
                     {"fadeTime", "float variable", "none", "", "",
                      "Audio Stop can make a hard pop sound. A short fade out can fix this glitch."},
                     {"fadeVolume", "float variable", "none", "", "", "Fade Audio To This Volume."},
                     {"debugVolume", "float variable", "none", "", "", ""},
                 });
}
