/*
 * Runs the five Tapzo input actions inside a state machine with a single state and checks the
 * variables and events they leave behind. A test registers virtual axes or buttons in the
 * Registry, adds an action with its reset values, binds its outputs to machine variables and steps
 * the engine. The first step enters the state, so whatever an action needs on entry must be set
 * before it. Later steps show whether the action reads its input again, and the machine's list of
 * received events gives the frame of each event.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Touch Controls/Actions/Tapzo_GetAxis.h"
#include "Touch Controls/Actions/Tapzo_GetAxisVector.h"
#include "Touch Controls/Actions/Tapzo_GetButton.h"
#include "Touch Controls/Actions/Tapzo_GetButtonDown.h"
#include "Touch Controls/Actions/Tapzo_GetButtonUp.h"
#include "Touch Controls/Scripts/Controllers/SimpleButton.h"
#include "touch_world.h"

using namespace platform;
using namespace Tapzo;

namespace {

// A player object with one machine "Brain" whose state "Run" holds the actions under test.
struct ActionsTest : TouchWorld {
    SceneObject* player = nullptr;
    StateMachine* brain = nullptr;
    State* run = nullptr;

    ActionsTest() { newMachine(); }
    // Replaces the player and its machine, so a table row starts without the variables and actions
    // of the row before. The old player is destroyed at once, so references obtained earlier from
    // add() or var() must not be used afterwards.
    void newMachine() {
        if (player) engine.destroyImmediate(*player);
        player = &engine.createObject("Player");
        brain = &player->addComponent<StateMachine>("Brain");
        run = &brain->addState("Run");
    }
    template <class A>
    A& add() {
        A& a = run->addAction<A>();
        // Puts the defaults in place before the test changes any of them; a reset after those
        // changes would undo them.
        a.reset();
        return a;
    }
    // The initial value counts only when the variable is new; an existing one is returned with its
    // current value.
    FsmVariable& var(const std::string& name, FsmVariable::Value initial) {
        if (auto* v = brain->variable(name)) return *v;
        return *brain->addVariable(name, std::move(initial));
    }
    template <class T>
    T value(const std::string& name) const {
        // Dereferences without a check, so the variable must already exist with type T, normally
        // through var().
        return *brain->variableAs<T>(name);
    }
    // The registry and the caller share the returned axis, so a test can change Value later and
    // the next read sees it.
    std::shared_ptr<VirtualAxis> axis(const char* name, float value) {
        auto a = std::make_shared<VirtualAxis>(name);
        a->Value = value;
        Registry::RegisterVirtualAxis(a);
        return a;
    }
    // Gives one entry per event received, so comparing with a single-element list also proves that
    // it was sent only once.
    std::vector<int64_t> framesOf(std::string_view event) const {
        std::vector<int64_t> out;
        for (const auto& e : brain->receivedEvents())
            if (e.name == event) out.push_back(e.frame);
        return out;
    }
};

TEST_F(ActionsTest, ResetValues) {
    auto& axis = add<Tapzo_GetAxis>();
    EXPECT_EQ(axis.AxisName.value(), "");
    EXPECT_TRUE(axis.AxisName.isConstant());
    EXPECT_EQ(axis.Multiplier.value(), 1.0f);
    EXPECT_TRUE(axis.Store.isNone());
    EXPECT_TRUE(axis.EveryFrame);

    auto& vec = add<Tapzo_GetAxisVector>();
    EXPECT_EQ(vec.horizontalAxis.value(), "Horizontal");
    EXPECT_EQ(vec.verticalAxis.value(), "Vertical");
    EXPECT_EQ(vec.multiplier.value(), 1.0f);
    EXPECT_EQ(vec.mapToPlane, Tapzo_GetAxisVector::AxisPlane::XZ);
    EXPECT_TRUE(vec.storeVector.isNone());
    EXPECT_TRUE(vec.storeMagnitude.isNone());
    SceneObject& cam = engine.createObject("Cam");
    // Resets a second time with a reference set, since a fresh action could not show whether
    // reset() clears it.
    vec.relativeTo = Ref<SceneObject>(&cam);
    vec.reset();
    EXPECT_EQ(vec.relativeTo.object(), &cam) << "reset leaves relativeTo alone";

    auto& button = add<Tapzo_GetButton>();
    EXPECT_EQ(button.ButtonName.value(), "Fire1");
    EXPECT_TRUE(button.StoreResult.isNone());
    EXPECT_TRUE(button.EveryFrame);

    auto& down = add<Tapzo_GetButtonDown>();
    auto& up = add<Tapzo_GetButtonUp>();
    EXPECT_EQ(down.ButtonName.value(), "Fire1");
    EXPECT_EQ(up.ButtonName.value(), "Fire1");
    EXPECT_FALSE(down.SendEvent.isSet());
    EXPECT_TRUE(up.StoreResult.isNone());
}

TEST_F(ActionsTest, GetAxisScalesByTheMultiplierWhenItIsSet) {
    struct Case {
        const char* what;
        // No value here means the parameter is set to none, which differs from leaving it at its
        // reset value of 1.
        std::optional<float> multiplier;
        float axisValue;
        float expected;
    };
    const Case cases[] = {
        {"none: the registry's value as it is", std::nullopt, 0.6f, 0.6f},
        {"a full stick times 10", 10.0f, 1.0f, 10.0f},
        {"negative values scale too", 2.0f, -0.5f, -1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        newMachine();
        // Keeps the "Horizontal" axis of the previous row from being read in this one.
        Registry::resetForTests();
        auto stick = axis("Horizontal", c.axisValue);
        auto& a = add<Tapzo_GetAxis>();
        a.AxisName = std::string("Horizontal");
        if (c.multiplier)
            a.Multiplier = *c.multiplier;
        else
            a.Multiplier.setNone();
        a.Store.bind(var("speed", 0.0f));
        engine.step();
        EXPECT_FLOAT_EQ(value<float>("speed"), c.expected);
        // Halving the input after entry must halve the stored result: in the second row 0.5 times
        // 10 gives 5.
        stick->Value = c.axisValue / 2;
        engine.step();
        EXPECT_FLOAT_EQ(value<float>("speed"), c.expected / 2) << "read again every frame";
    }
}

TEST_F(ActionsTest, GetAxisOnceStoresOnEntryAndFinishes) {
    auto stick = axis("Vertical", 0.3f);
    auto& a = add<Tapzo_GetAxis>();
    a.AxisName = std::string("Vertical");
    // The action reads once on entry, in frame 1, and finishes in that same frame, so the change
    // to 0.9 below never reaches the variable.
    a.EveryFrame = false;
    a.Store.bind(var("v", 0.0f));
    engine.step();
    EXPECT_TRUE(a.finished());
    EXPECT_FLOAT_EQ(value<float>("v"), 0.3f);
    EXPECT_EQ(framesOf("FINISHED"), std::vector<int64_t>{1});
    stick->Value = 0.9f;
    engine.step();
    EXPECT_FLOAT_EQ(value<float>("v"), 0.3f);
}

TEST_F(ActionsTest, GetAxisReadsTheEngineFirst) {
    axis("Horizontal", 0.3f);
    auto& a = add<Tapzo_GetAxis>();
    a.AxisName = std::string("Horizontal");
    a.Store.bind(var("h", 0.0f));
    // Both sources now have a value for the same name, -1 from the engine and 0.3 from the
    // registry; the stored -1 shows which one wins.
    in.setAxis("Horizontal", -1);
    engine.step();
    EXPECT_FLOAT_EQ(value<float>("h"), -1.0f);
}

// One row of the plane table. The expected vector also gives the expected magnitude, so a row does
// not list it separately.
struct VectorCase {
    const char* what;
    Tapzo_GetAxisVector::AxisPlane plane;
    std::optional<Vec3> relativeToEuler;        // none: no relativeTo
    std::optional<std::string> horizontalName;  // none: the parameter is none
    std::optional<std::string> verticalName;
    std::optional<float> multiplier;
    Vec3 expected;
};

TEST_F(ActionsTest, GetAxisVectorMapsTheInputOntoAPlane) {
    using P = Tapzo_GetAxisVector::AxisPlane;
    // In the plain rows h goes to the plane's first axis and v to its second, except that YZ puts
    // v on y and h on z. With a multiplier of 2, XZ gives (1*2, 0, 0.5*2) = (2, 0, 1). For the
    // camera turned by 90 degrees, ground forward is +x and right is -z, so 0.5 forward plus 1
    // right is (0.5, 0, -1). A camera looking straight up or down has no ground forward, and the
    // whole result is zero, the horizontal part included.
    const std::string H = "Horizontal", V = "Vertical";
    // h = 1, v = 0.5 throughout.
    const VectorCase cases[] = {
        {"plain XZ", P::XZ, std::nullopt, H, V, 2.0f, {2, 0, 1}},
        {"plain XY", P::XY, std::nullopt, H, V, 1.0f, {1, 0.5f, 0}},
        {"plain YZ", P::YZ, std::nullopt, H, V, 1.0f, {0, 0.5f, 1}},
        {"an empty vertical name", P::XZ, std::nullopt, H, std::string(), 1.0f, {1, 0, 0}},
        {"a none horizontal name", P::XZ, std::nullopt, std::nullopt, V, 1.0f, {0, 0, 0.5f}},
        {"a none multiplier reads 0", P::XZ, std::nullopt, H, V, std::nullopt, {0, 0, 0}},
        {"camera looking straight down", P::XZ, Vec3(90, 0, 0), H, V, 1.0f, {0, 0, 0}},
        {"camera looking straight up", P::XZ, Vec3(-90, 0, 0), H, V, 1.0f, {0, 0, 0}},
        {"camera pitched and turned right: its ground forward and right",
         P::XZ,
         Vec3(30, 90, 0),
         H,
         V,
         1.0f,
         {0.5f, 0, -1}},
        {"XY relative to a turned object", P::XY, Vec3(0, 90, 0), H, V, 1.0f, {0, 0.5f, -1}},
        {"YZ relative to the same object: the same", P::YZ, Vec3(0, 90, 0), H, V, 1.0f, {0, 0.5f, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        newMachine();
        Registry::resetForTests();
        auto h = axis("Horizontal", 1.0f);
        auto v = axis("Vertical", 0.5f);
        auto& a = add<Tapzo_GetAxisVector>();
        a.mapToPlane = c.plane;
        // An empty name and a none parameter are different settings, but both make that direction
        // contribute 0.
        if (c.horizontalName)
            a.horizontalAxis = *c.horizontalName;
        else
            a.horizontalAxis.setNone();
        if (c.verticalName)
            a.verticalAxis = *c.verticalName;
        else
            a.verticalAxis.setNone();
        // A none multiplier counts as 0 here and wipes out the vector, whereas Tapzo_GetAxis with
        // a none multiplier stores the axis value unscaled.
        if (c.multiplier)
            a.multiplier = *c.multiplier;
        else
            a.multiplier.setNone();
        if (c.relativeToEuler) {
            SceneObject& cam = engine.createObject("Camera", player);
            cam.setEulerAngles(*c.relativeToEuler);
            a.relativeTo = Ref<SceneObject>(&cam);
        }
        // The starting values 9 and -1 match no expected result, so even the rows that expect zero
        // pass only if the action really wrote its outputs.
        a.storeVector.bind(var("move", Vec3(9.0f)));
        a.storeMagnitude.bind(var("speed", -1.0f));
        engine.step();
        const Vec3 got = value<Vec3>("move");
        EXPECT_NEAR(got.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(got.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(got.z, c.expected.z, 1e-5f);
        // The magnitude is that of the stored vector, taken after the multiplier.
        EXPECT_NEAR(value<float>("speed"), glm::length(c.expected), 1e-5f);
    }
}

TEST_F(ActionsTest, GetAxisVectorMagnitudeOfThePlainCase) {
    axis("Horizontal", 1.0f);
    axis("Vertical", 0.5f);
    auto& a = add<Tapzo_GetAxisVector>();
    // Everything else stays at its reset value: the axis names "Horizontal" and "Vertical" and the
    // XZ plane. The vector is (2, 0, 1), whose length is the square root of 5, about 2.236.
    a.multiplier = 2.0f;
    a.storeVector.bind(var("move", Vec3(0.0f)));
    a.storeMagnitude.bind(var("speed", 0.0f));
    engine.step();
    EXPECT_NEAR(value<float>("speed"), 2.236f, 1e-3f);
    EXPECT_FALSE(a.finished()) << "never finishes by itself";
}

TEST_F(ActionsTest, GetButtonFollowsTheHeldState) {
    auto button = std::make_shared<VirtualButton>("Fire1");
    Registry::RegisterVirtualButton(button);
    auto& a = add<Tapzo_GetButton>();
    a.StoreResult.bind(var("firing", false));
    // Steps once before the press, so the false result comes from a button that is registered but
    // not held.
    engine.step();
    EXPECT_FALSE(value<bool>("firing"));
    button->Press();
    engine.step();
    EXPECT_TRUE(value<bool>("firing"));
    button->Release();
    engine.step();
    EXPECT_FALSE(value<bool>("firing"));
}

TEST_F(ActionsTest, GetButtonOnceFinishesOnEntry) {
    auto button = std::make_shared<VirtualButton>("Fire1");
    Registry::RegisterVirtualButton(button);
    // Pressed before the first step, because the action reads the button only on entry.
    button->Press();
    auto& a = add<Tapzo_GetButton>();
    a.EveryFrame = false;
    a.StoreResult.bind(var("firing", false));
    engine.step();
    EXPECT_TRUE(a.finished());
    EXPECT_TRUE(value<bool>("firing"));
    button->Release();
    engine.step();
    EXPECT_TRUE(value<bool>("firing")) << "not read again";
}

// A tap handled within one frame: both edges, and both events, in the frame after it.
TEST_F(ActionsTest, EdgesOfATapWithinOneFrameArriveTogether) {
    auto button = std::make_shared<VirtualButton>("Fire1");
    Registry::RegisterVirtualButton(button);
    auto& down = add<Tapzo_GetButtonDown>();
    down.SendEvent = std::string("PRESSED");
    // Both variables start as true, so the false seen after two frames shows that the actions also
    // write when there is no edge.
    down.StoreResult.bind(var("pressed", true));
    auto& up = add<Tapzo_GetButtonUp>();
    up.SendEvent = std::string("RELEASED");
    up.StoreResult.bind(var("released", true));
    // Runs frames 1 and 2, so the press and release below fall between frames 2 and 3.
    engine.stepFrames(2);
    EXPECT_FALSE(value<bool>("pressed")) << "written every frame";
    button->Press();
    button->Release();
    std::vector<bool> pressed, released;
    // Frames 3 to 5: both edges show in frame 3 and are gone in frame 4, although the button was
    // already up again when the actions first looked.
    for (int i = 0; i < 3; ++i) {
        engine.step();
        pressed.push_back(value<bool>("pressed"));
        released.push_back(value<bool>("released"));
    }
    EXPECT_EQ(pressed, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(released, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(framesOf("PRESSED"), std::vector<int64_t>{3});
    EXPECT_EQ(framesOf("RELEASED"), std::vector<int64_t>{3});
}

// Through the UI events: a finger on a button, held for three frames.
TEST_F(ActionsTest, EdgeEventsFromAFingerOnAButton) {
    auto& o = element("FireButton", {1100, 150}, {120, 120});
    o.addComponent<Image>();
    o.setActive(false);  // the name is read when the button first becomes active
    o.addComponent<SimpleButton>().ButtonName = "Fire1";
    o.setActive(true);
    auto& down = add<Tapzo_GetButtonDown>();
    down.SendEvent = std::string("PRESSED");
    down.StoreResult.bind(var("pressed", false));
    auto& up = add<Tapzo_GetButtonUp>();
    up.SendEvent = std::string("RELEASED");
    std::vector<bool> pressed;
    // Notes the variable after each frame, so entry i of the list belongs to frame i + 1.
    auto frame = [&] { pressed.push_back(value<bool>("pressed")); };
    // touch() runs a frame itself, so no step follows it before the value is noted.
    touch(0, TouchPhase::Began, {1100, 150});  // frame 1
    frame();
    for (int i = 0; i < 2; ++i) {
        engine.step();  // frames 2, 3
        frame();
    }
    touch(0, TouchPhase::Ended, {1100, 150});  // frame 4
    frame();
    engine.step();  // frame 5
    frame();
    // The finger lands in frame 1, but the action sees the edge in frame 2, the second entry.
    // Holding on through frames 3 and 4 gives no further edge. The release is late in the same
    // way: lifted in frame 4, reported in frame 5.
    EXPECT_EQ(pressed, (std::vector<bool>{false, true, false, false, false}));
    EXPECT_EQ(framesOf("PRESSED"), std::vector<int64_t>{2});
    EXPECT_EQ(framesOf("RELEASED"), std::vector<int64_t>{5});
}

TEST_F(ActionsTest, AnUnsetEventSendsNothing) {
    auto button = std::make_shared<VirtualButton>("Fire1");
    Registry::RegisterVirtualButton(button);
    auto& down = add<Tapzo_GetButtonDown>();
    // Only the result is bound and SendEvent keeps its unset reset value, so the edge must still
    // reach the variable.
    down.StoreResult.bind(var("pressed", false));
    engine.step();
    button->Press();
    engine.step();
    EXPECT_TRUE(value<bool>("pressed"));
    // Counts events of every name, so this also shows that the action sends no FINISHED after an
    // edge.
    EXPECT_EQ(brain->receivedCount(), 0);
}

}  // namespace
