/*
 * Checks how long debug shapes stay in the draw lists and when gizmo sources add theirs. Shapes
 * are added between steps or by a component during one, and the lists are read after the engine
 * has moved on.
 */
#include "platform/render/debug_draw.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

class Marker : public Component, public GizmoSource {
    PLATFORM_COMPONENT(Marker)
public:
    void drawGizmos(DebugDraw& d) override { d.wireSphere(object().position(), 0.5f); }
};

TEST(DebugDraw, ShapesLastTheirFrameOrTheirDuration) {
    Engine engine;
    auto& draw = engine.system<DebugDraw>();
    engine.step();
    draw.line({0, 0, 0}, {1, 0, 0}, colors::yellow);
    draw.line({0, 0, 0}, {0, 1, 0}, colors::blue, 0.1f);
    // The sphere takes its colour from this current setting, whereas the lines above were given
    // their own.
    draw.color = colors::red;
    draw.solidSphere({1, 2, 3}, 0.04f);
    ASSERT_EQ(draw.lines().size(), 2u);
    ASSERT_EQ(draw.spheres().size(), 1u);
    EXPECT_EQ(draw.spheres()[0].color, colors::red);
    EXPECT_TRUE(draw.spheres()[0].solid);

    engine.step();  // the one-frame line and sphere go at the next frame's start
    ASSERT_EQ(draw.lines().size(), 1u);
    EXPECT_EQ(draw.lines()[0].color, colors::blue);
    EXPECT_TRUE(draw.spheres().empty());
    // Seven frames since drawing make 7/60 = 0.117 s, past the 0.1 s asked for.
    engine.stepFrames(6);  // 0.1 s have passed since it was drawn
    EXPECT_TRUE(draw.lines().empty());
}

TEST(DebugDraw, GizmoSourcesDrawWhileSwitchedOn) {
    Engine engine;
    auto& draw = engine.system<DebugDraw>();
    auto& o = engine.createObject("Probe");
    o.setPosition({2, 0, 0});
    o.addComponent<Marker>();
    size_t seen = 0;
    // Records the number of spheres from within each frame, as an observer sees it.
    engine.addFrameObserver([&] { seen = draw.spheres().size(); });
    engine.step();
    EXPECT_EQ(seen, 0u);
    draw.gizmos = true;
    engine.step();
    EXPECT_EQ(seen, 1u);
    EXPECT_EQ(draw.spheres()[0].center, Vec3(2, 0, 0));
    EXPECT_FALSE(draw.spheres()[0].solid);
}

}  // namespace
}  // namespace platform
