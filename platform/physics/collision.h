#pragma once
// The collision-query world: plain collider records in, exact ray and sphere casts out.
//
// The world knows nothing of scene objects. Whoever owns colliders adds one record per collider, keeps the
// returned ProxyId, pushes pose or setting changes through update(), and maps hits back through the userId it
// chose. Queries run on a bounding-volume hierarchy over the colliders' world boxes and allocate nothing.
//
// Changes are applied lazily. add(), update() and remove() only record what changed; the tree is brought up
// to date by commit(), which the engine calls once per physics step, and otherwise by the first query after a
// change (queries are const but keep the tree in mutable storage). So a query never sees stale colliders.
// Queries keep no other state: fan casts work in storage the caller owns (FanCaster).
// Moving colliders refits the tree. A removed collider leaves its leaf vacant and an added one takes a vacant
// leaf when there is one, so enabling and disabling colliders refits too; an add with no vacant leaf, or a
// refit that has degraded the tree too far, rebuilds it. The world is used from the main thread; queries may
// run concurrently only on a committed world.
//
// Query rules shared by all casts:
// - The direction need not be unit length; it is normalised, and one of length 1e-5 or less hits nothing.
//   Distances are along the unit direction. maxDistance may be +infinity; a negative or NaN one hits nothing.
// - A collider is a candidate when it is enabled, (layerMask >> layer) & 1 is set, and it is not a trigger or
//   the trigger mode (UseGlobal: queriesHitTriggers) lets triggers be hit.
// - The nearest hit wins; at equal distances the lower ProxyId wins, so results do not depend on tree shape.
// - A ray that starts inside a collider does not strike that collider (it can strike others behind it).
// - A sphere cast does not report colliders the sphere already overlaps where it starts (its centre is closer
//   than the radius to them): neither sphereCast nor sphereCastAll. A cast that starts just touching a
//   collider and moves into it hits it at distance 0. Callers that need the colliders around a point want an
//   overlap query, not a cast.
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/physics/bounding_tree.h"
#include "platform/physics/shapes.h"

namespace platform {

using ProxyId = uint32_t;
inline constexpr ProxyId kNoProxy = 0xFFFFFFFFu;

// Result of one cast. A record that struck nothing keeps every field zero and proxy == kNoProxy.
struct RayHit {
    Vec3 point{0.0f};    // ray: where it strikes; sphere cast: the contact point on the collider's surface
    Vec3 normal{0.0f};   // outward surface normal there
    int faceIndex = 0;   // primitives have no faces
    float distance = 0;  // ray: origin to point; sphere cast: travel of the sphere's centre
    Vec2 textureCoord{0.0f};
    uint32_t userId = 0;  // the struck collider's userId
    ProxyId proxy = kNoProxy;
    bool hasCollider() const { return proxy != kNoProxy; }
};

// The records of a fan cast as runs of values, ray i at index i; valid until the caster's next cast.
// A ray that struck nothing has proxy kNoProxy, and its other entries then mean nothing. Every record is what a
// RayHit of raycast() holds (faceIndex and textureCoord are zero).
struct FanRecords {
    size_t count = 0;
    const float* pointX = nullptr;
    const float* pointY = nullptr;
    const float* pointZ = nullptr;
    const float* normalX = nullptr;
    const float* normalY = nullptr;
    const float* normalZ = nullptr;
    const float* distance = nullptr;
    const uint32_t* userId = nullptr;
    const uint32_t* proxy = nullptr;
};

// What a fan cast looks for. The rules are those of every cast (see the top of this file).
struct FanCastSettings {
    float maxDistance = std::numeric_limits<float>::infinity();
    int32_t layerMask = -1;
    TriggerMode triggers = TriggerMode::UseGlobal;
};

// How a fan cast was carried out.
enum class FanPath : uint8_t {
    None,    // nothing could be struck (bad origin or settings, no colliders): every record is a miss
    Sector,  // one sweep, cast sector-wise
    Tree,    // any other set of directions: the tree walk, four neighbouring rays at a time
};

// The working storage of fan casts and the records of the last one. The caller owns it: a caster serves one
// cast at a time, and casts through different casters may run at once on a committed world (see
// CollisionWorld). Its storage is kept between casts, so a fan of a steady size allocates nothing.
class FanCaster {
public:
    const FanRecords& records() const { return records_; }
    FanPath lastPath() const { return path_; }
    // Of the last cast: blocks of four rays tested against a collider in the vector form of the exact tests,
    // and in their plain form (only one of the two is nonzero in a build).
    size_t vectorBlocks() const { return vectorBlocks_; }
    size_t plainBlocks() const { return plainBlocks_; }

private:
    friend class CollisionWorld;
    void publish(size_t count);

    // Per ray, padded to whole groups of four.
    std::vector<float> dx_, dy_, dz_, ix_, iy_, iz_, tau_, bestT_, nx_, ny_, nz_, px_, py_, pz_;
    std::vector<float> groupFar_;  // per four rays, the largest bestT
    std::vector<uint32_t> bestPrim_, bestProxy_, userId_;
    std::vector<int32_t> live_;       // all bits set for a ray that is cast
    std::vector<RayHit> treeOut_;     // the tree walk's records, before they join the runs above
    std::vector<uint32_t> gathered_;  // leaf positions of the colliders in the fan's box
    std::vector<uint64_t> order_;     // colliders to test: nearest possible distance, leaf position
    FanRecords records_;
    FanPath path_ = FanPath::None;
    size_t vectorBlocks_ = 0, plainBlocks_ = 0;
};

class CollisionWorld {
public:
    using ProxyId = platform::ProxyId;

    // Errors about bad input (unknown ids, unplaceable colliders, softened settings) go to `log` when given.
    explicit CollisionWorld(Log* log = nullptr) : log_(log) {}

    // Ids carry a generation: an id stays invalid after remove() even once its slot is reused. Operations on an
    // invalid id report an error and change nothing.
    ProxyId add(const ColliderDesc& desc);
    bool update(ProxyId id, const ColliderDesc& desc);
    bool remove(ProxyId id);
    bool contains(ProxyId id) const;
    size_t size() const { return live_; }
    // Grows at every add(), update() and remove(): a query made again with the same arguments (and the same
    // queriesHitTriggers) while it has not changed gives the same result.
    uint64_t changeCount() const { return changes_; }

    // The record as last given (an invalid id reads as a disabled default record).
    const ColliderDesc& desc(ProxyId id) const;
    // Exact world AABB of the collider. An unknown id gives an empty box at the origin, a collider that could
    // not be placed an empty box at its position.
    Bounds bounds(ProxyId id) const;

    // Brings the tree up to date. May allocate when the collider count has grown; cheap when nothing changed.
    void commit() const {
        if (pending_ != Pending::None) applyPending();
    }

    bool queriesHitTriggers = true;

    bool raycast(Vec3 origin, Vec3 dir, float maxDistance, int32_t layerMask, TriggerMode triggers, RayHit& out) const;
    bool sphereCast(Vec3 origin, float radius, Vec3 dir, float maxDistance, int32_t layerMask, TriggerMode triggers,
                    RayHit& out) const;
    // One ray per direction from a shared origin, as a vision fan casts them, into the caster's records:
    // record i is exactly what raycast() gives for dirs[i] (a miss for a ray that strikes nothing), only
    // faster. Returns how many rays hit.
    //
    // A fan whose directions sweep monotonically through less than a half turn (seen in the plane of its
    // first and last ray; the rays need not lie in it) is cast sector-wise: the colliders whose boxes meet
    // the fan's bounds are gathered once, each gets the interval of ray indices that can reach it and its
    // nearest possible distance, and then, nearest collider first, every ray of its interval whose best hit
    // is not already nearer is tested exactly, four rays at a time. Any other set of directions walks the
    // tree four neighbouring rays at a time.
    int raycastFan(Vec3 origin, std::span<const Vec3> dirs, const FanCastSettings& settings, FanCaster& caster) const;
    // The same, the records also copied to out: casts min(dirs.size(), out.size()) rays.
    int raycastFan(Vec3 origin, std::span<const Vec3> dirs, const FanCastSettings& settings, FanCaster& caster,
                   std::span<RayHit> out) const;
    // Every collider the sphere meets along the cast, nearest first (ties by ProxyId). When there are more than
    // buffer.size(), the nearest buffer.size() of them are kept. Returns how many were written. A radius of
    // 0 casts a ray.
    int sphereCastAll(Vec3 origin, float radius, Vec3 dir, float maxDistance, int32_t layerMask, TriggerMode triggers,
                      std::span<RayHit> buffer) const;
    // A capsule (the centres of its end spheres and its radius) swept along dir: the nearest collider it meets,
    // by the rules of sphereCast (colliders it overlaps where it starts are not reported; see capsule_sweep.h).
    // Colliders in `ignore` are never hit. The point is the contact on the collider's surface.
    bool capsuleCast(Vec3 point1, Vec3 point2, float radius, Vec3 dir, float maxDistance, int32_t layerMask,
                     TriggerMode triggers, RayHit& out, std::span<const ProxyId> ignore = {}) const;

private:
    static constexpr uint32_t kIndexBits = 22;  // up to 4 million colliders, 1024 generations per slot
    static constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;

    struct Slot {
        ColliderDesc desc;
        WorldShape shape;
        Bounds bounds;
        uint32_t generation = 0;
        bool alive = false;
        bool placed = false;              // the shape could be placed in the world (finite pose and size)
        mutable uint32_t prim = kNoPrim;  // position in the tree's leaf order; kNoPrim while not in it
    };
    // What a query needs of one collider, stored in the tree's leaf order.
    struct Prim {
        WorldShape shape;
        ProxyId proxy;
        uint32_t userId;
    };
    static constexpr uint32_t kNoPrim = 0xFFFFFFFFu;
    enum class Pending : uint8_t { None, Refit, Rebuild };

    struct Cast;
    struct SectorCast;  // the stages of a sector-wise fan cast (collision_fan.cpp)
    // False when the fan is not one sweep (it is then left to the tree walk).
    bool sectorCast(Vec3 origin, std::span<const Vec3> dirs, float maxDistance, TreeFilter filter, FanCaster& f,
                    int& hits) const;
    int raycastFanTree(Vec3 origin, std::span<const Vec3> dirs, float maxDistance, TreeFilter filter,
                       std::span<RayHit> out) const;
    template <class Visit>
    void cast(const Cast& c, Visit&& visit) const;
    bool prepare(Vec3 origin, Vec3 dir, float radius, float maxDistance, int32_t layerMask, TriggerMode triggers,
                 Cast& c) const;

    const Slot* find(ProxyId id) const;
    void place(Slot& slot, const ColliderDesc& desc, const char* op);
    void storePrim(const Slot& slot) const;
    void error(const std::string& text) const;
    void rebuild() const;
    void applyPending() const;
    static std::array<uint32_t, 2> masksOf(const Slot& slot);
    static Aabb paddedBox(const Bounds& b);

    Log* log_ = nullptr;
    uint64_t changes_ = 0;
    std::vector<Slot> slots_;
    std::vector<uint32_t> freeSlots_;
    size_t live_ = 0;

    // The tree and its leaf-ordered items, rebuilt from slots_ on demand (hence mutable: see the top).
    mutable Pending pending_ = Pending::None;
    mutable BoundingTree tree_;
    mutable std::vector<Prim> prims_;
    mutable std::vector<Aabb> primBoxes_;
    mutable std::vector<std::array<uint32_t, 2>> primMasks_;
    mutable std::vector<uint32_t> vacantPrims_;  // leaf positions of removed colliders, reusable by add()
    mutable std::vector<uint32_t> buildSlots_;
    mutable std::vector<Aabb> buildBoxes_;
    mutable std::vector<std::array<uint32_t, 2>> buildMasks_;
};

}  // namespace platform
