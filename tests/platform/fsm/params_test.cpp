/*
 * Checks how action parameters get their values: from a constant, from a machine variable they are
 * bound to, or from nothing at all. Binding gives a live link in both directions and fails when
 * the types differ, leaving the parameter as it was. The later cases cover parameters that name a
 * scene object, and an action base that looks up a component on such an object and reports when it
 * is absent.
 */
#include "platform/fsm/params.h"

#include <gtest/gtest.h>

#include "fsm_fixture.h"
#include "platform/render/audio_source.h"

namespace platform::testing {
namespace {

TEST(VarParam, NoneReadsTheDefaultAndIgnoresWrites) {
    FloatVar f;
    StringVar s;
    ObjectVar o;
    ColorVar c;
    EXPECT_TRUE(f.isNone());
    f.set(3);
    s.set("x");
    EXPECT_EQ(f.value(), 0.0f);
    EXPECT_EQ(s.value(), "");
    EXPECT_EQ(o.object(), nullptr);
    EXPECT_EQ(c.value(), Color{});
    EXPECT_TRUE(f.isNone());
}

TEST_F(FsmFixture, BoundParamsReadAndWriteTheMachineVariable) {
    FsmVariable& speed = *fsm.addVariable("speed", 2.5f);
    FsmVariable& count = *fsm.addVariable("count", 1);
    FloatVar bound, constant(7.0f);
    ASSERT_TRUE(bound.bind(speed));
    EXPECT_EQ(bound.variable(), &speed);
    // The refused bind must leave the parameter a constant, which is why 7 can still be replaced
    // by 1 further down without touching a variable.
    EXPECT_FALSE(constant.bind(count));  // an int variable does not fit a float parameter
    EXPECT_TRUE(constant.isConstant());

    EXPECT_EQ(bound.value(), 2.5f);
    bound.set(4);
    EXPECT_EQ(*speed.as<float>(), 4.0f);
    fsm.setVariable("speed", 9.0f);
    EXPECT_EQ(bound.value(), 9.0f);  // no copy: a live view of the variable

    constant.set(1);
    EXPECT_EQ(constant.value(), 1.0f);
    EXPECT_EQ(*speed.as<float>(), 9.0f);
    // Dropping the binding cuts the link only: the write of 5 goes nowhere and the variable keeps
    // its 9.
    bound.setNone();
    bound.set(5);
    EXPECT_EQ(*speed.as<float>(), 9.0f);

    // Variables added later do not move the storage of earlier ones.
    IntVar c;
    ASSERT_TRUE(c.bind(count));
    // A hundred additions would force a growing contiguous array to reallocate, so a binding into
    // such storage would dangle by the time 42 is written.
    for (int i = 0; i < 100; ++i) fsm.addVariable("v" + std::to_string(i), i);
    c.set(42);
    EXPECT_EQ(*fsm.variableAs<int>("count"), 42);
}

TEST_F(FsmFixture, ArraysOfElementsOrBoundAsAWhole) {
    FsmVariable& flags = *fsm.addVariable("layer", 8);
    IntVarArray layers;
    layers.add(0);
    layers.add().bind(flags);
    layers.add();  // a none element
    EXPECT_EQ(layers.size(), 3);
    EXPECT_EQ(layers.get(0), 0);
    EXPECT_EQ(layers.get(1), 8);
    EXPECT_TRUE(layers.isNone(2));
    EXPECT_EQ(layers.get(2), 0);
    EXPECT_EQ(layers.get(7), 0);  // out of range reads the default
    // Writing a bound element goes through to its variable, here from 8 to 9.
    layers.set(1, 9);
    EXPECT_EQ(*flags.as<int>(), 9);

    auto idle = std::make_shared<Material>(Material{"Idle", {0, 1, 0, 0.35f}});
    FsmVariable& mats = *fsm.addVariable("mats", std::vector<MaterialRef>{idle, nullptr});
    MaterialVarArray materials;
    // An array parameter bound as a whole needs a variable that is itself an array; a single int
    // is refused.
    EXPECT_FALSE(materials.bind(flags));
    ASSERT_TRUE(materials.bind(mats));
    EXPECT_EQ(materials.size(), 2);
    EXPECT_EQ(materials.get(0)->name, "Idle");
    materials.set(1, idle);
    EXPECT_EQ(mats.as<std::vector<MaterialRef>>()->at(1), idle);
    materials.clear();
    EXPECT_EQ(materials.size(), 0);
}

TEST_F(FsmFixture, OwnerOrObjectResolves) {
    SceneObject& other = engine.createObject("Player");
    FsmVariable& target = *fsm.addVariable("target", Ref<SceneObject>());
    FsmVariable& number = *fsm.addVariable("n", 1);
    OwnerOrObject p;
    EXPECT_EQ(p.resolve(owner), &owner);  // the owner by default
    p.setObject(&other);
    EXPECT_EQ(p.resolve(owner), &other);
    // A failed bind keeps the object chosen before.
    EXPECT_FALSE(p.bind(number));
    EXPECT_EQ(p.resolve(owner), &other);
    // Once bound, the variable alone decides: while it is empty the result is null, with no
    // fallback to the owner.
    ASSERT_TRUE(p.bind(target));
    EXPECT_EQ(p.resolve(owner), nullptr);  // an empty variable
    fsm.setVariable("target", Ref<SceneObject>(&other));
    EXPECT_EQ(p.resolve(owner), &other);
    p.setNone();
    EXPECT_EQ(p.resolve(owner), nullptr);

    p.setObject(&other);
    engine.destroyImmediate(other);
    EXPECT_EQ(p.resolve(owner), nullptr);  // a destroyed object reads as absent
}

class AudioProbe : public ComponentAction<AudioSource> {
    PLATFORM_ACTION(AudioProbe)
public:
    OwnerOrObject gameObject;
    AudioSource* found = nullptr;
    void enter() override { found = lookUp(gameObject); }
};

TEST_F(FsmFixture, ComponentActionCachesAndReportsAMissingComponent) {
    SceneObject& speaker = engine.createObject("Speaker");
    auto& action = fsm.addState("S").addAction<AudioProbe>();
    // The lookup runs in the enter hook, so the self-transition lets the test repeat it with one
    // event.
    fsm.findState("S")->addTransition("again", "S");
    engine.step();
    EXPECT_EQ(action.found, nullptr);
    EXPECT_EQ(logged("Missing component: AudioSource on: Enemy"), 1);
    EXPECT_EQ(engine.log().lines().back().level, LogLevel::Error);

    action.gameObject.setObject(&speaker);
    AudioSource& source = speaker.addComponent<AudioSource>();
    fsm.sendEvent("again");
    EXPECT_EQ(action.found, &source);
    fsm.sendEvent("again");  // same object: the cached component, no new line
    EXPECT_EQ(action.found, &source);
    // The single line is still the error from the first entry, when the owner had no AudioSource.
    EXPECT_EQ(engine.log().lines().size(), 1u);

    action.gameObject.setNone();  // no object: nothing found, nothing logged
    fsm.sendEvent("again");
    EXPECT_EQ(action.found, nullptr);
    EXPECT_EQ(engine.log().lines().size(), 1u);
}

}  // namespace
}  // namespace platform::testing
