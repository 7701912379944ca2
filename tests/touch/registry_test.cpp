/*
 * Exercises the static Registry through which virtual axes and buttons are read together with the
 * engine's input. Shared axis and button objects are listed under their names, and reads ask the
 * running engine first, then the listed objects. The tests change an object or the engine's input,
 * step the engine where frames matter, and compare the reads and the logged errors. Button edges
 * depend on the engine's frame count, so the place of each step is part of what is tested. Table
 * tests reset the registry for every row because it outlives a single case.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "touch_world.h"

using namespace platform;
using Tapzo::VirtualAxis;
using Tapzo::VirtualButton;

namespace {

using RegistryTest = TouchWorld;

// Callers keep the returned pointer: unregistering looks for this very object, and a new axis with
// the same name and value would not match.
std::shared_ptr<VirtualAxis> axisOf(const char* name, float value) {
    auto a = std::make_shared<VirtualAxis>(name);
    a->Value = value;
    return a;
}

// ---- axes ----

struct MergeCase {
    const char* what;
    float engineValue;
    std::vector<float> virtualValues;  // registered under "Horizontal" in this order
    bool registered;                   // false: the name is never registered
    float expected;
};

// An engine value larger in magnitude than AlmostZero, 1e-8, wins; otherwise the first listed axis
// above that limit does, and failing that the read is exactly 0. The limit itself still counts as
// zero. A name that was never registered skips all this and returns the engine's value untouched,
// even 5e-9.
TEST_F(RegistryTest, AxisReadsMergeEngineInputWithVirtualAxes) {
    const MergeCase cases[] = {
        {"engine input hides the virtual value", 0.5f, {0.7f}, true, 0.5f},
        {"a zero first axis lets the second through", 0.0f, {0.0f, 0.3f}, true, 0.3f},
        {"the earliest non-zero axis wins, no sum", 0.0f, {0.2f, 0.3f}, true, 0.2f},
        {"below AlmostZero reads as exactly 0", 0.0f, {5e-9f}, true, 0.0f},
        {"exactly -AlmostZero reads as 0", 0.0f, {-1e-8f}, true, 0.0f},
        {"a skipped tiny value does not stop the scan", 0.0f, {-1e-8f, -0.4f}, true, -0.4f},
        {"a tiny engine value falls through to the touch controls", 5e-9f, {0.3f}, true, 0.3f},
        {"a known name with an empty list reads 0", 0.0f, {}, true, 0.0f},
        {"a known name with an empty list reads the engine", 0.25f, {}, true, 0.25f},
        {"an unknown name reads the engine as it is, tiny or not", 5e-9f, {}, false, 5e-9f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Registry::resetForTests();
        std::vector<std::shared_ptr<VirtualAxis>> axes;
        for (float v : c.virtualValues) {
            axes.push_back(axisOf("Horizontal", v));
            Registry::RegisterVirtualAxis(axes.back());
        }
        // An empty list of values has two meanings, which the registered flag separates: a known
        // name with nothing listed, made here, and a name the registry has never seen.
        if (c.registered && axes.empty()) {
            // Registered once and fully unregistered: the name stays a key.
            auto gone = axisOf("Horizontal", 0.9f);
            Registry::RegisterVirtualAxis(gone);
            Registry::UnregisterVirtualAxis(gone);
        }
        in.setAxis("Horizontal", c.engineValue);
        engine.step();
        EXPECT_EQ(Registry::AxisExists("Horizontal"), c.registered);
        // Exact comparison works because a read returns a stored value or 0 and does no arithmetic
        // on it.
        EXPECT_EQ(Registry::GetAxis("Horizontal"), c.expected);
        EXPECT_EQ(Registry::GetAxisRaw("Horizontal"), c.expected) << "raw and smoothed agree in this engine";
    }
    EXPECT_TRUE(errors().empty());
}

// Reads look at the objects' current values, so raising the first axis from 0 to 0.1 takes effect
// at once, with no new registration. The order of registration decides, not the size: 0.1 beats
// -0.6.
TEST_F(RegistryTest, TwoJoysticksOnOneNameShowTheFirstNonZero) {
    auto first = axisOf("Horizontal", 0);
    auto second = axisOf("Horizontal", -0.6f);
    Registry::RegisterVirtualAxis(first);
    Registry::RegisterVirtualAxis(second);
    EXPECT_FLOAT_EQ(Registry::GetAxis("Horizontal"), -0.6f);
    first->Value = 0.1f;
    EXPECT_FLOAT_EQ(Registry::GetAxis("Horizontal"), 0.1f);
    EXPECT_FLOAT_EQ(Registry::GetAxis("Vertical"), 0.0f) << "another name is not touched";
}

// Neither case nor a trailing space is forgiven. Reading an unknown name is no error: it gives the
// engine's value, here 0.
TEST_F(RegistryTest, NamesAreExactAndCaseSensitive) {
    auto a = axisOf("Horizontal", 0.4f);
    Registry::RegisterVirtualAxis(a);
    EXPECT_FALSE(Registry::AxisExists("horizontal"));
    EXPECT_FALSE(Registry::AxisExists("Horizontal "));
    EXPECT_FLOAT_EQ(Registry::GetAxis("horizontal"), 0.0f);
    EXPECT_FALSE(Registry::ButtonExists("Horizontal")) << "axes and buttons have separate maps";
}

// Registrations are not counted as one: two entries need two unregistrations, and the third
// attempt finds the name but no entry. There are two different messages, one for a known name
// without this object and one for a name never registered.
TEST_F(RegistryTest, DuplicateRegistrationAndTheAxisMessages) {
    auto a = axisOf("Horizontal", 0.5f);
    Registry::RegisterVirtualAxis(a);
    Registry::RegisterVirtualAxis(a);  // listed twice, not checked
    Registry::UnregisterVirtualAxis(a);
    EXPECT_FLOAT_EQ(Registry::GetAxis("Horizontal"), 0.5f) << "one copy is still listed";
    Registry::UnregisterVirtualAxis(a);
    EXPECT_FLOAT_EQ(Registry::GetAxis("Horizontal"), 0.0f);
    EXPECT_TRUE(errors().empty());
    Registry::UnregisterVirtualAxis(a);

    auto ghost = axisOf("Ghost", 1);
    Registry::UnregisterVirtualAxis(ghost);
    EXPECT_FALSE(Registry::AxisExists("Ghost")) << "a failed unregistration creates no key";

    // Another object under a known name is not in that name's list.
    auto stranger = axisOf("Horizontal", 1);
    // The name matches but the object does not, so this fails like the third attempt above and not
    // like the ghost.
    Registry::UnregisterVirtualAxis(stranger);

    EXPECT_EQ(errors(), (std::vector<std::string>{
                            "Requested axis Horizontal exists, but there's no such virtual axis that you're "
                            "trying to unregister",
                            "Trying to unregister an axis Ghost that was never registered",
                            "Requested axis Horizontal exists, but there's no such virtual axis that you're "
                            "trying to unregister",
                        }));
}

// Removal looks up the list by the axis's present Name and then searches it for the same object.
// An axis therefore has to be unregistered before its Name changes; otherwise the old entry stays
// listed and is still read.
TEST_F(RegistryTest, UnregistrationUsesTheCurrentNameAndIdentity) {
    auto a = axisOf("Horizontal", 0.5f);
    auto b = axisOf("Horizontal", 0.7f);
    Registry::RegisterVirtualAxis(a);
    Registry::RegisterVirtualAxis(b);
    Registry::UnregisterVirtualAxis(b);  // removes b, not the first listed
    EXPECT_FLOAT_EQ(Registry::GetAxis("Horizontal"), 0.5f);
    a->Name = "Renamed";
    Registry::UnregisterVirtualAxis(a);
    EXPECT_EQ(errors(), std::vector<std::string>{"Trying to unregister an axis Renamed that was never registered"});
    EXPECT_FLOAT_EQ(Registry::GetAxis("Horizontal"), 0.5f) << "still listed under its old name";
}

// As with axes, a failed unregistration creates no key and a successful one leaves the key behind.
// The two failures have separate messages, but neither tells which button was meant.
TEST_F(RegistryTest, ButtonMessagesCarryNoName) {
    auto b = std::make_shared<VirtualButton>("Jump");
    Registry::UnregisterVirtualButton(b);
    EXPECT_FALSE(Registry::ButtonExists("Jump"));
    Registry::RegisterVirtualButton(b);
    Registry::UnregisterVirtualButton(b);
    EXPECT_TRUE(Registry::ButtonExists("Jump")) << "the key stays";
    Registry::UnregisterVirtualButton(b);
    EXPECT_EQ(errors(), (std::vector<std::string>{
                            "Trying to unregister a button that was never registered",
                            "Requested button axis exists, but there's no such virtual button that you're trying "
                            "to unregister",
                        }));
}

// ---- button edges ----

enum class Act { Press, Release };
// Frames count from 1 within a row, in step with the expected reads.
struct Event {
    int frame;
    Act act;
};
struct Reads {
    bool held, down, up;
    // Needed by EXPECT_EQ, which compares all three flags at once.
    friend bool operator==(const Reads&, const Reads&) = default;
};
// Lets the test framework print the flags by name in a failure instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Reads& r) {
    return os << "{held " << r.held << ", down " << r.down << ", up " << r.up << "}";
}

struct Timeline {
    const char* what;
    std::vector<Event> events;
    // What the registry reads in frames 1..N; `held` as seen after that frame's pointer events.
    std::vector<Reads> frames;
};

// A press in frame 2 is held from frame 2 and shows its down edge in frame 3 only. Pressed and
// released within frame 2, the button is never seen as held after the events, yet both edges
// appear in frame 3. The edges thus keep a tap that the held state would miss.
TEST_F(RegistryTest, ButtonEdgesShowInExactlyTheFrameAfterTheEvent) {
    const Timeline timelines[] = {
        {"press and release in one frame",
         {{2, Act::Press}, {2, Act::Release}},
         {{0, 0, 0}, {0, 0, 0}, {0, 1, 1}, {0, 0, 0}}},
        {"press at N, release at N + 3",
         {{2, Act::Press}, {5, Act::Release}},
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 0, 0}}},
        {"a second press while held makes no new edge",
         {{2, Act::Press}, {3, Act::Press}},
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 0, 0}, {1, 0, 0}}},
        {"a release without a press still makes an up edge",
         {{2, Act::Release}},
         {{0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 0, 0}}},
    };
    for (const auto& t : timelines) {
        SCOPED_TRACE(t.what);
        Registry::resetForTests();
        // The pressed state and the edge frames live in the button, so each row needs a new one as
        // well as an empty registry.
        auto button = std::make_shared<VirtualButton>("Fire1");
        Registry::RegisterVirtualButton(button);
        for (size_t i = 0; i < t.frames.size(); ++i) {
            // The step comes first and the events follow, as if they arrived during that frame.
            // The engine runs on from row to row, so the numbers are offsets and not the engine's
            // own frame count.
            engine.step();
            SCOPED_TRACE("frame offset " + std::to_string(i + 1));
            // Edges read the same before and after the frame's pointer events.
            const bool downBefore = Registry::GetButtonDown("Fire1");
            const bool upBefore = Registry::GetButtonUp("Fire1");
            for (const auto& e : t.events)
                if (e.frame == static_cast<int>(i) + 1) e.act == Act::Press ? button->Press() : button->Release();
            // Read once more after the events: held already reflects them, while the edges must
            // equal the values taken before, since an event shows its edge only in the next frame.
            Reads got{Registry::GetButton("Fire1"), Registry::GetButtonDown("Fire1"), Registry::GetButtonUp("Fire1")};
            EXPECT_EQ(got, t.frames[i]);
            EXPECT_EQ(downBefore, got.down);
            EXPECT_EQ(upBefore, got.up);
            EXPECT_EQ(button->GetButtonDown(), got.down) << "the button's own properties agree";
            EXPECT_EQ(button->GetButtonUp(), got.up);
        }
    }
}

// The virtual button is never pressed, so each true read here comes from the engine. A button in
// its Down state counts as held too, and in its Up state it no longer does.
TEST_F(RegistryTest, EngineButtonsAreAskedFirst) {
    auto button = std::make_shared<VirtualButton>("Jump");
    Registry::RegisterVirtualButton(button);
    in.setButton("Jump", ButtonState::Down);
    engine.step();
    EXPECT_TRUE(Registry::GetButton("Jump"));
    EXPECT_TRUE(Registry::GetButtonDown("Jump"));
    EXPECT_FALSE(Registry::GetButtonUp("Jump"));
    in.setButton("Jump", ButtonState::Up);
    engine.step();
    EXPECT_TRUE(Registry::GetButtonUp("Jump"));
    EXPECT_FALSE(Registry::GetButton("Jump"));
    EXPECT_FALSE(Registry::GetButton("Unknown")) << "neither the engine nor the registry knows it";
}

// The first button listed stays unpressed, so the reads have to go on through the list instead of
// stopping at it.
TEST_F(RegistryTest, AnyButtonOfTheNameCounts) {
    auto a = std::make_shared<VirtualButton>("Fire1");
    auto b = std::make_shared<VirtualButton>("Fire1");
    Registry::RegisterVirtualButton(a);
    Registry::RegisterVirtualButton(b);
    engine.step();
    b->Press();
    EXPECT_TRUE(Registry::GetButton("Fire1"));
    engine.step();
    EXPECT_TRUE(Registry::GetButtonDown("Fire1"));
}

// ---- one registry, many engines ----

TEST_F(RegistryTest, ReadsTheEngineThatRunsNow) {
    auto button = std::make_shared<VirtualButton>("Fire1");
    Registry::RegisterVirtualButton(button);
    auto axis = axisOf("Horizontal", 0.2f);
    Registry::RegisterVirtualAxis(axis);
    engine.stepFrames(5);
    // The edge is due in frame 6 of whichever engine is asked.
    button->Press();  // stamped with this engine's frame 5
    {
        Engine other;  // the current engine now, at frame 0
        other.system<Input>().setAxis("Horizontal", -0.75f);
        // Six steps bring the second engine to frame 6, one after the stamp, so the press made
        // under the first engine shows as an edge here.
        other.stepFrames(6);
        EXPECT_FLOAT_EQ(Registry::GetAxis("Horizontal"), -0.75f) << "the other engine's input is read";
        EXPECT_TRUE(Registry::GetButtonDown("Fire1")) << "and its frame count";
    }
    // The inner engine is gone and the first is current again, still at frame 5. Its own input on
    // this name is 0, so the virtual 0.2 shows, and the edge has to wait for the next step.
    EXPECT_FLOAT_EQ(Registry::GetAxis("Horizontal"), 0.2f);
    EXPECT_FALSE(Registry::GetButtonDown("Fire1"));
    engine.step();
    EXPECT_TRUE(Registry::GetButtonDown("Fire1"));
}

// GetTouch takes a position in the list, not a finger id: index 1 is finger 7.
TEST_F(RegistryTest, TouchesPassThrough) {
    std::vector<TouchInput> touches{{4, TouchPhase::Began, {10, 20}, {}}, {7, TouchPhase::Began, {30, 40}, {}}};
    in.setTouches(touches);
    engine.step();
    // Asserted first, so that index 1 is not read from a shorter list.
    ASSERT_EQ(Registry::TouchCount(), 2);
    EXPECT_EQ(Registry::GetTouch(1).fingerId, 7);
    EXPECT_EQ(Registry::GetTouch(1).position, Vec2(30, 40));
    EXPECT_EQ(Registry::GetTouch(1).phase, TouchPhase::Began);
}

}  // namespace
