/*
 * Checks what registerTouchControls enters in the component and action registries: kinds, an
 * operation, action names, their category and their parameters. The expected tables are exact, so
 * renaming, reordering or re-marking a parameter means changing them too. A last test dumps a
 * joystick's fields to JSON before and after activation to show when its axes become visible.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Touch Controls/Scripts/Controllers/SimpleJoystick.h"
#include "Touch Controls/register.h"
#include "sim/field_io.h"
#include "touch_world.h"

using namespace platform;
using namespace Tapzo;

namespace {

using RegistrationTest = TouchWorld;

TEST_F(RegistrationTest, KindsAndActionsAreListed) {
    ComponentRegistry components;
    ActionRegistry actions;
    registerTouchControls(components, actions);
    for (const char* kind : {"SimpleJoystick", "SensitiveJoystick", "Touchpad", "SimpleButton", "TouchpadInputHelper"})
        EXPECT_NE(components.find(kind), nullptr) << kind;
    // An assertion, not an expectation: the next line dereferences the result, and a null would
    // crash the test program.
    ASSERT_NE(components.find("SensitiveJoystick"), nullptr);
    EXPECT_NE(components.find("SensitiveJoystick")->findOperation("resetjoystick"), nullptr);
    for (const char* name :
         {"Tapzo_GetAxis", "Tapzo_GetAxisVector", "Tapzo_GetButton", "Tapzo_GetButtonDown", "Tapzo_GetButtonUp"}) {
        const ActionType* t = actions.find(name);
        // Stops before the category is read through a null pointer; the message tells which action
        // is absent.
        ASSERT_NE(t, nullptr) << name;
        EXPECT_EQ(t->category, "Tapzo.Touch");
    }
}

// The names and the required marks are parallel lists compared by position, so two swapped
// parameters fail even if both are present. For Tapzo_GetAxis the marks say that AxisName and
// Store must be given, while Multiplier and EveryFrame may be left out.
TEST_F(RegistrationTest, ParametersInEditorOrderWithRequiredMarks) {
    ActionRegistry actions;
    ComponentRegistry components;
    registerTouchControls(components, actions);
    struct Expect {
        const char* action;
        std::vector<std::string> names;
        std::vector<bool> required;
    };
    const Expect expected[] = {
        {"Tapzo_GetAxis", {"AxisName", "Multiplier", "Store", "EveryFrame"}, {true, false, true, false}},
        {"Tapzo_GetAxisVector",
         {"horizontalAxis", "verticalAxis", "multiplier", "mapToPlane", "relativeTo", "storeVector", "storeMagnitude"},
         {false, false, false, true, false, true, false}},
        {"Tapzo_GetButton", {"ButtonName", "StoreResult", "EveryFrame"}, {true, true, false}},
        {"Tapzo_GetButtonDown", {"ButtonName", "SendEvent", "StoreResult"}, {true, false, false}},
        {"Tapzo_GetButtonUp", {"ButtonName", "SendEvent", "StoreResult"}, {true, false, false}},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.action);
        std::vector<std::string> names;
        std::vector<bool> required;
        // The description is split into two lists so that a failure shows whether a name or a mark
        // differs.
        for (const auto& p : actions.describeParams(e.action)) {
            names.push_back(p.name);
            required.push_back(p.required);
        }
        EXPECT_EQ(names, e.names);
        EXPECT_EQ(required, e.required);
    }
}

// The joystick's axes are visited as records once they exist, so data checks can read
// "HorizintalAxis.Value".
TEST_F(RegistrationTest, JoystickFieldsShowItsAxesOnceActive) {
    auto& root = element("Joystick", {240, 160}, {300, 300});
    root.setActive(false);
    auto& stick = element("Stick", {240, 160}, {60, 60}, &root);
    auto& base = element("Base", {240, 160}, {120, 120}, &root);
    auto& j = root.addComponent<SimpleJoystick>();
    j.Stick = &stick.addComponent<Image>();
    j.JoystickBase = &base.addComponent<Image>();
    // Restricting movement to one direction does not remove the other axis: VerticalAxis is still
    // expected in the dump below.
    j.JoystickMoveAxis = ControlMovementDirection::Horizontal;

    // Reads the fields afresh on each call, so the same lambda shows the state before and after
    // activation.
    auto dump = [&] { return sim::JsonFieldWriter::record([&](FieldVisitor& v) { j.fields(v); }); };
    EXPECT_FALSE(dump().contains("HorizintalAxis"));
    root.setActive(true);
    j.onPointerDown(at({240, 160}));
    // 30 pixels from the centre, divided by the range of 50, gives the 0.6 expected below.
    j.onDrag(at({270, 160}));
    const sim::Json fields = dump();
    EXPECT_EQ(fields["HorizintalAxis"]["Name"], "Horizontal");
    EXPECT_NEAR(fields["HorizintalAxis"]["Value"].get<float>(), 0.6f, 1e-6f);
    EXPECT_EQ(fields["VerticalAxis"]["Name"], "Vertical");
    // The direction is written as its name, not as a number, so data checks compare text.
    EXPECT_EQ(fields["JoystickMoveAxis"], "Horizontal");
    EXPECT_EQ(fields["MovementRange"], 50.0);
}

}  // namespace
