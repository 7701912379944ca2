// CollisionWorld::capsuleCast: the tree walk of a sphere around the capsule, the exact capsule test per leaf.
#include <algorithm>
#include <cmath>

#include "platform/physics/capsule_sweep.h"
#include "platform/physics/collision.h"

namespace platform {

// Sweeps a capsule along `dir` and reports the nearest accepted hit. The tree walk proposes leaves
// using an enclosing sphere, and sweepCapsule then decides each item exactly. Returns false and
// leaves `out` untouched on a miss or on rejected input.
bool CollisionWorld::capsuleCast(Vec3 point1, Vec3 point2, float radius, Vec3 dir, float maxDistance, int32_t layerMask,
                                 TriggerMode triggers, RayHit& out, std::span<const ProxyId> ignore) const {
    const Vec3 d = normalizedOrZero(dir);
    const Vec3 span = point2 - point1;
    const float length = glm::length(span);
    auto finiteVec = [](Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
    // The negated comparisons also reject NaN. An infinite maxDistance passes, but an infinite
    // radius does not.
    if (d == Vec3(0.0f) || !finiteVec(point1) || !finiteVec(point2) || !(maxDistance >= 0) || !(radius >= 0) ||
        !std::isfinite(radius) || layerMask == 0)
        return false;
    commit();
    if (tree_.empty()) return false;
    SweptCapsule c;
    c.base = point1;
    // A segment too short to normalise gets length 0, which avoids the division below and makes
    // sweepCapsule treat the capsule as a sphere at point1.
    c.length = length > kNormalizeEpsilon ? length : 0.0f;
    c.axis = c.length > 0 ? span / length : Vec3(0, 1, 0);
    c.radius = radius;
    // The tree culls with the sphere around the capsule, centred on its middle; every leaf it hands over gets
    // the exact test.
    const Vec3 mid = point1 + span * 0.5f;
    Vec3 inv;
    // Keeps each reciprocal finite, as traverse requires: a component of 0 gives 1e20 with its
    // sign kept.
    for (int i = 0; i < 3; ++i) inv[i] = 1.0f / (std::abs(d[i]) < 1e-20f ? std::copysign(1e-20f, d[i]) : d[i]);
    const uint32_t mask = static_cast<uint32_t>(layerMask);
    const bool triggersHit =
        triggers == TriggerMode::Collide || (triggers == TriggerMode::UseGlobal && queriesHitTriggers);
    const TreeFilter filter{mask, triggersHit ? TriggerHandling::Hit : TriggerHandling::Skip};
    const int kind = static_cast<int>(filter.triggers);
    const Prim* prims = prims_.data();
    const Prim* bestPrim = nullptr;
    ShapeHit best;
    best.distance = maxDistance;
    // Half the length plus the radius reaches both caps: radius 0.5 and length 2 inflate the boxes
    // by 1.5.
    tree_.traverse(
        mid, inv, radius + c.length * 0.5f, filter, maxDistance, [&](uint32_t first, uint32_t count, float& limit) {
            for (uint32_t p = first; p < first + count; ++p) {
                // A leaf's mask is the OR of its items' masks, so single items may still fail the
                // filter.
                if (!(primMasks_[p][kind] & mask)) continue;
                if (std::find(ignore.begin(), ignore.end(), prims[p].proxy) != ignore.end()) continue;
                ShapeHit h;
                if (!sweepCapsule(prims[p].shape, c, d, limit, h)) continue;
                // At equal distance the lower proxy wins, so the result does not depend on
                // visiting order.
                if (bestPrim &&
                    (h.distance > best.distance || (h.distance == best.distance && prims[p].proxy > bestPrim->proxy)))
                    continue;
                best = h;
                bestPrim = &prims[p];
                // Shortens the later sweeps and lets traverse drop subtrees that begin farther
                // away.
                limit = h.distance;
            }
        });
    if (!bestPrim) return false;
    out = RayHit{};
    out.point = best.point;
    out.normal = best.normal;
    out.distance = best.distance;
    out.userId = bestPrim->userId;
    out.proxy = bestPrim->proxy;
    return true;
}

}  // namespace platform
