/*
 * Collects debug lines and spheres, each stamped with its frame and an expiry time. frameStart
 * drops the expired ones, and frameFinal lets gizmo components add theirs through the same calls.
 */
#include "platform/render/debug_draw.h"

#include <algorithm>

namespace platform {

void DebugDraw::line(Vec3 from, Vec3 to, Color c, float duration) {
    const Time& t = engine().time();
    lines_.push_back({from, to, c, duration > 0 ? t.unscaledTime + duration : 0.0, t.frameCount});
}

void DebugDraw::sphere(Vec3 center, float radius, Color c, bool solid, float duration) {
    const Time& t = engine().time();
    spheres_.push_back({center, radius, c, solid, duration > 0 ? t.unscaledTime + duration : 0.0, t.frameCount});
}

void DebugDraw::clear() {
    lines_.clear();
    spheres_.clear();
}

void DebugDraw::frameStart() {
    const Time& t = engine().time();
    // Both conditions must hold: a shape from frame 10 with a tiny duration survives all of frame
    // 10 even if its time has run out, and goes at the start of frame 11.
    auto expired = [&](const auto& s) { return s.frame < t.frameCount && (s.until == 0 || s.until <= t.unscaledTime); };
    std::erase_if(lines_, expired);
    std::erase_if(spheres_, expired);
}

void DebugDraw::frameFinal() {
    if (!gizmos) return;
    const auto& objects = engine().allObjects();
    for (size_t i = 0; i < objects.size(); ++i) {
        SceneObject& o = *objects[i];
        if (!o.activeInHierarchy()) continue;
        auto comps = o.components();
        for (size_t k = 0; k < comps.size(); ++k)
            if (auto* g = dynamic_cast<GizmoSource*>(comps[k].get())) g->drawGizmos(*this);
    }
}

}  // namespace platform
