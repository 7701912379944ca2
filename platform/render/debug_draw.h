#pragma once
// Debug drawing: lines and spheres recorded for the runner's pictures and for tests. They have no effect on
// play. A shape drawn without a duration lasts for the frame it was drawn in (it is still there for the
// frame's pictures and for readers between frames) and is dropped at the next frame's start; one drawn with a
// duration lasts that many seconds of real time, and at least until the end of its frame.
//
// Components that draw shapes for inspection only (the editor-time drawing of the game's components) derive
// from GizmoSource as well; while `gizmos` is on, the system calls them once per frame, at the final phase.
#include <cstdint>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/math.h"

namespace platform {

namespace colors {
inline constexpr Color white{1, 1, 1, 1};
inline constexpr Color red{1, 0, 0, 1};
inline constexpr Color green{0, 1, 0, 1};
inline constexpr Color blue{0, 0, 1, 1};
inline constexpr Color yellow{1, 0.92156863f, 0.015686275f, 1};
}  // namespace colors

struct DebugLine {
    Vec3 from{0.0f};
    Vec3 to{0.0f};
    Color color = colors::white;
    double until = 0;   // real time it lasts to; 0: this frame only
    int64_t frame = 0;  // frame it was drawn in
};

struct DebugSphere {
    Vec3 center{0.0f};
    float radius = 0;
    Color color = colors::white;
    bool solid = false;
    double until = 0;
    int64_t frame = 0;
};

class DebugDraw;

// Mixin for components that draw inspection shapes.
class GizmoSource {
public:
    virtual ~GizmoSource() = default;
    virtual void drawGizmos(DebugDraw& draw) = 0;
};

class DebugDraw : public System {
public:
    explicit DebugDraw(Engine& engine) : System(engine) {}

    // Colour of the calls that take none (the "drawing colour").
    Color color = colors::white;
    // Call GizmoSource components once per frame.
    bool gizmos = false;

    void line(Vec3 from, Vec3 to) { line(from, to, color, 0); }
    void line(Vec3 from, Vec3 to, Color c, float duration = 0);
    // A line from `start` to `start + dir`.
    void ray(Vec3 start, Vec3 dir, Color c, float duration = 0) { line(start, start + dir, c, duration); }
    void wireSphere(Vec3 center, float radius) { sphere(center, radius, color, false, 0); }
    void solidSphere(Vec3 center, float radius) { sphere(center, radius, color, true, 0); }
    void sphere(Vec3 center, float radius, Color c, bool solid, float duration = 0);

    const std::vector<DebugLine>& lines() const { return lines_; }
    const std::vector<DebugSphere>& spheres() const { return spheres_; }
    void clear();

    void frameStart() override;
    void frameFinal() override;

private:
    std::vector<DebugLine> lines_;
    std::vector<DebugSphere> spheres_;
};

// The current engine's debug drawing.
inline DebugDraw& debugDraw() { return Engine::current().system<DebugDraw>(); }

}  // namespace platform
