#pragma once
// The engine's physics queries over the collider components of the scene.
//
// The Physics system owns a CollisionWorld and keeps one record in it per collider that is active in the
// hierarchy: added when the collider is enabled, removed when it is disabled or destroyed. Poses are synced
// lazily: a query first checks one global transform counter, and only when some transform changed since the
// last sync does it walk the colliders and push the moved ones to the world. Shape fields and layers are
// re-read by the first query after a collider is enabled, at every frame start and physics step, and after
// Collider::markChanged(). Queries allocate nothing in the steady state.
//
// Query rules (layer masks, trigger modes, start-inside, tie-breaks) are those of CollisionWorld.
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/physics/colliders.h"
#include "platform/physics/collision.h"

namespace platform {

template <>
struct EnumNames<TriggerMode> {
    static constexpr std::array<EnumName, 3> values{{{"UseGlobal", 0}, {"Ignore", 1}, {"Collide", 2}}};
};

inline constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Every layer except layer 2, the layer that ray casts normally skip.
inline constexpr int32_t kDefaultRaycastLayers = ~(1 << 2);
inline constexpr int32_t kAllLayers = -1;

struct Ray {
    Vec3 origin{0.0f};
    Vec3 direction{0.0f, 0.0f, 1.0f};  // unit length when made by the engine
    Vec3 getPoint(float distance) const { return origin + direction * distance; }
};

// Result of a cast. A record that struck nothing has every field zero and no collider.
struct RaycastHit {
    Vec3 point{0.0f};
    Vec3 normal{0.0f};
    int faceIndex = 0;
    float distance = 0;
    Vec2 textureCoord{0.0f};
    Ref<Collider> collider;  // reads as absent once the collider is destroyed

    bool hasCollider() const { return collider.get() != nullptr; }
    // The body the struck collider belongs to, or nullptr.
    Rigidbody* rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }
    // The struck object: the body's object when the collider belongs to one, else the collider's own object;
    // nullptr without a collider.
    SceneObject* transform() const;
};

class Physics : public System {
public:
    explicit Physics(Engine& engine);
    ~Physics() override;

    // Default for queries whose trigger mode is UseGlobal.
    bool queriesHitTriggers = true;

    bool raycast(Vec3 origin, Vec3 direction, RaycastHit& hitInfo, float maxDistance = kInfinity,
                 int32_t layerMask = kDefaultRaycastLayers, TriggerMode triggers = TriggerMode::UseGlobal);
    bool raycast(Vec3 origin, Vec3 direction, float maxDistance = kInfinity, int32_t layerMask = kDefaultRaycastLayers,
                 TriggerMode triggers = TriggerMode::UseGlobal);
    bool raycast(const Ray& ray, RaycastHit& hitInfo, float maxDistance = kInfinity,
                 int32_t layerMask = kDefaultRaycastLayers, TriggerMode triggers = TriggerMode::UseGlobal) {
        return raycast(ray.origin, ray.direction, hitInfo, maxDistance, layerMask, triggers);
    }

    // One ray per direction from a shared origin, as a vision fan casts them: hits[i] becomes exactly what
    // raycast() gives for directions[i] (a record with no collider for a miss). A fan that sweeps through
    // less than a half turn is cast sector-wise (see CollisionWorld::raycastFan), much faster than ray by
    // ray. Casts min(directions.size(), hits.size()) rays and returns how many struck. A record whose
    // collider stays the same keeps its reference as it is, so a steady fan costs no reference counting.
    // When `struck` is given (at least as long as the rays cast), struck[i] tells whether ray i struck: cheaper
    // to read than the records' collider references.
    int raycastFan(Vec3 origin, std::span<const Vec3> directions, std::span<RaycastHit> hits,
                   float maxDistance = kInfinity, int32_t layerMask = kDefaultRaycastLayers,
                   TriggerMode triggers = TriggerMode::UseGlobal, std::span<uint8_t> struck = {});

    // A sphere of `radius` swept along the direction; colliders it overlaps at its start are not reported.
    bool sphereCast(Vec3 origin, float radius, Vec3 direction, RaycastHit& hitInfo, float maxDistance = kInfinity,
                    int32_t layerMask = kDefaultRaycastLayers, TriggerMode triggers = TriggerMode::UseGlobal);
    // Every collider the sweep meets, nearest first, into `results` (at most results.size() of them, the
    // nearest ones). Returns how many were written; the rest of `results` is left as it was.
    int sphereCastNonAlloc(Vec3 origin, float radius, Vec3 direction, std::span<RaycastHit> results,
                           float maxDistance = kInfinity, int32_t layerMask = kDefaultRaycastLayers,
                           TriggerMode triggers = TriggerMode::UseGlobal);

    // A capsule (the centres of its end spheres, its radius) swept along the direction; colliders it overlaps at
    // its start are not reported, nor the colliders on `ignore` (the caster's own object), if given.
    bool capsuleCast(Vec3 point1, Vec3 point2, float radius, Vec3 direction, RaycastHit& hitInfo,
                     float maxDistance = kInfinity, int32_t layerMask = kDefaultRaycastLayers,
                     TriggerMode triggers = TriggerMode::UseGlobal, const SceneObject* ignore = nullptr);

    // Brings the collision world up to date with every collider now (queries do this themselves).
    void syncAll();
    // After bringing the world up to date as a query does: a count that grows whenever a collider that
    // queries see has changed. Equal counts, equal queriesHitTriggers and equal arguments: equal results.
    uint64_t changeCount() {
        prepareQuery();
        return world_.changeCount();
    }
    const CollisionWorld& world() const { return world_; }
    // Colliders currently held in the world.
    size_t colliderCount() const { return world_.size(); }

    void frameStart() override;
    void physicsStep() override;

private:
    friend class Collider;
    struct Entry {
        Collider* collider = nullptr;  // null: free slot
        ProxyId proxy = kNoProxy;
        ColliderDesc desc;     // as last pushed
        std::string problem;   // last softened-input report, so that it is logged once
        uint32_t tenancy = 0;  // grows when the slot's collider leaves, so stale marks are told apart
    };
    struct Mark {
        uint32_t slot;
        uint32_t tenancy;  // the slot's tenancy when it was marked
    };

    void add(Collider& c);
    void remove(Collider& c);
    void markChanged(Collider& c);
    // Pushes colliders whose object moved; `full`: every collider, shape fields included.
    void sync(bool full);
    void prepareQuery();
    // prepareQuery for a cast that ignores `caster`'s colliders: their records may stay as they were (the next
    // other query brings them up to date), which spares a moving caster a tree refit per cast.
    void prepareQueryIgnoring(const SceneObject& caster);
    void fill(const RayHit& in, RaycastHit& out) const;
    void push(uint32_t slot, const ColliderDesc& desc);
    void report(Entry& e, const ColliderDesc& desc);

    // Per entry, packed apart from the entries so that the scan for moved colliders reads little memory: the
    // collider's object and its transformVersion() at the last push (object null for a free slot).
    struct Watch {
        const SceneObject* object = nullptr;
        uint64_t version = 0;
    };

    CollisionWorld world_;
    std::vector<Entry> entries_;
    std::vector<Watch> watched_;
    std::vector<uint32_t> free_;
    std::vector<Mark> changed_;    // slots marked by add() and markChanged()
    std::vector<RayHit> scratch_;  // sphereCastNonAlloc's kernel results, grown on demand
    FanCaster fan_;                // raycastFan's working storage and records
    uint64_t syncedEpoch_ = 0;     // SceneObject::watchedTransformEpoch() at the last sync
};

// The current engine's physics queries.
inline Physics& physics() { return Engine::current().system<Physics>(); }

}  // namespace platform
