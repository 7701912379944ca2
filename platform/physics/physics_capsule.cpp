// Physics::capsuleCast: the collision world's capsule cast, minus the caster's own colliders.
#include <array>

#include "platform/physics/physics.h"

namespace platform {

void Physics::prepareQueryIgnoring(const SceneObject& caster) {
    if (!changed_.empty() || SceneObject::watchedTransformEpoch() == syncedEpoch_) return prepareQuery();
    bool skipped = false;
    for (uint32_t i = 0; i < entries_.size(); ++i) {
        const Watch& w = watched_[i];
        if (!w.object || w.object->transformVersion() == w.version) continue;
        if (w.object == &caster) {
            skipped = true;  // left stale, so the epoch below is not marked as synced
            continue;
        }
        push(i, entries_[i].collider->describe());
    }
    if (!skipped) syncedEpoch_ = SceneObject::watchedTransformEpoch();
    world_.queriesHitTriggers = queriesHitTriggers;
}

bool Physics::capsuleCast(Vec3 point1, Vec3 point2, float radius, Vec3 direction, RaycastHit& hitInfo,
                          float maxDistance, int32_t layerMask, TriggerMode triggers, const SceneObject* ignore) {
    if (ignore)
        prepareQueryIgnoring(*ignore);
    else
        prepareQuery();
    // An object carries a handful of colliders at most; more than the array holds are not ignored.
    std::array<ProxyId, 8> skip{};
    size_t skipped = 0;
    if (ignore)
        for (const auto& comp : ignore->components())
            if (auto* c = dynamic_cast<const Collider*>(comp.get()); c && c->registered() && skipped < skip.size())
                skip[skipped++] = entries_[c->slot_].proxy;
    RayHit h;
    if (!world_.capsuleCast(point1, point2, radius, direction, maxDistance, layerMask, triggers, h,
                            std::span<const ProxyId>(skip.data(), skipped))) {
        hitInfo = RaycastHit{};
        return false;
    }
    fill(h, hitInfo);
    return true;
}

}  // namespace platform
