/*
 * Keeps colliders in a table of reusable slots and answers ray, sphere and fan casts against them
 * through a bounding tree. add(), update() and remove() change the slot at once but only note in
 * pending_ whether the tree needs a refit or a rebuild, and queries call commit() before they read
 * it. prims_, primBoxes_ and primMasks_ run parallel in the tree's leaf order, and Slot::prim
 * links a slot to its place there. Casts walk the tree, run the exact sweepShape() on the
 * candidates and shorten their reach as hits come in.
 */
#include "platform/physics/collision.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// A refit that has made the tree this much costlier than when it was built is replaced by a rebuild.
constexpr float kRefitCostLimit = 1.5f;

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Orders hits by distance and then by id, so that of two hits at the same distance the winner does
// not depend on the order in which the tree visits them.
bool before(float ta, ProxyId a, float tb, ProxyId b) { return ta < tb || (ta == tb && a < b); }

// Reciprocal direction for the tree's box tests. An axis the ray runs parallel to gets a huge finite value in
// place of infinity: it gives the same verdicts up to far beyond any scene and can never produce 0 * inf.
Vec3 boxInverse(Vec3 d) {
    Vec3 inv;
    // copysign keeps the sign of a zero or tiny component, so the reciprocal still points the
    // right way. The direction (0, 0, 1) gives (1e20, 1e20, 1), far enough below the float maximum
    // that products with scene distances stay finite.
    for (int i = 0; i < 3; ++i) inv[i] = 1.0f / (std::abs(d[i]) < 1e-20f ? std::copysign(1e-20f, d[i]) : d[i]);
    return inv;
}

TriggerHandling triggerHandling(TriggerMode mode, bool global) {
    return mode == TriggerMode::Collide || (mode == TriggerMode::UseGlobal && global) ? TriggerHandling::Hit
                                                                                      : TriggerHandling::Skip;
}

std::string idText(ProxyId id) { return std::to_string(id); }

}  // namespace

// One checked query, filled by prepare() and read by cast(): dir is unit length and inv is its
// boxInverse().
struct CollisionWorld::Cast {
    Vec3 origin;
    Vec3 dir;
    Vec3 inv;
    float radius;
    float maxDistance;
    TreeFilter filter;
};

// ---- Records

const CollisionWorld::Slot* CollisionWorld::find(ProxyId id) const {
    // An id carries the slot index in its low kIndexBits and the slot's generation above them.
    uint32_t index = id & kIndexMask;
    if (id == kNoProxy || index >= slots_.size()) return nullptr;
    const Slot& s = slots_[index];
    // remove() raises the generation, so an id from before the removal no longer matches once the
    // slot is reused.
    return s.alive && s.generation == (id >> kIndexBits) ? &s : nullptr;
}

bool CollisionWorld::contains(ProxyId id) const { return find(id) != nullptr; }

void CollisionWorld::error(const std::string& text) const {
    if (log_) log_->error("collision world: " + text);
}

// Stores the record and derives its world shape and bounds, but leaves the tree to the caller.
// Problems are logged, not refused: an unbuildable shape leaves placed false, while a bad layer
// alone keeps the collider placed with masks that match no query.
void CollisionWorld::place(Slot& slot, const ColliderDesc& desc, const char* op) {
    slot.desc = desc;
    std::string problem;
    slot.placed = makeWorldShape(desc, slot.shape, &problem);
    if (desc.layer < 0 || desc.layer > 31) {
        if (!problem.empty()) problem += "; ";
        problem += "layer " + std::to_string(desc.layer) + " is not 0 to 31; no layer mask selects it";
    }
    if (!problem.empty())
        error(std::string(op) + " of collider with userId " + std::to_string(desc.userId) + ": " + problem);
    // Without a shape the bounds shrink to a point, and a position that is not finite is replaced
    // by the origin.
    slot.bounds =
        slot.placed ? shapeBounds(slot.shape) : Bounds{finite(desc.position) ? desc.position : Vec3(0.0f), Vec3(0.0f)};
}

// Gives two layer masks, of which a query picks one by its trigger handling: the first has the
// layer bit for triggers too, the second leaves triggers out. A trigger on layer 3 gives {8, 0}, a
// solid collider there {8, 8}. Zero masks hide a collider from queries without taking it out of
// the tree.
std::array<uint32_t, 2> CollisionWorld::masksOf(const Slot& slot) {
    const ColliderDesc& d = slot.desc;
    if (!slot.alive || !slot.placed || !d.enabled || d.layer < 0 || d.layer > 31) return {0, 0};
    uint32_t bit = 1u << d.layer;
    return {bit, d.isTrigger ? 0u : bit};
}

// The tree's boxes are a little larger than the exact bounds so that rounding in the box test can never cull
// a shape that the exact shape test would hit (which would make the tree disagree with a plain loop).
Aabb CollisionWorld::paddedBox(const Bounds& b) {
    Vec3 lo = b.min(), hi = b.max();
    Vec3 m = glm::max(glm::abs(lo), glm::abs(hi));
    // The padding grows with the largest coordinate because float rounding does: a box reaching
    // out to 99 is widened by 1e-5 * 100 = 0.001 on every side.
    float scale = std::max({m.x, m.y, m.z});
    Vec3 pad(1e-5f * (1.0f + scale));
    return {lo - pad, hi + pad};
}

// Copies what a query needs into the leaf arrays, so that casts do not have to go back to the
// slots. The slot must be an element of slots_, since its index comes from its address, and its
// prim must already be set.
void CollisionWorld::storePrim(const Slot& slot) const {
    uint32_t p = slot.prim;
    auto index = static_cast<uint32_t>(&slot - slots_.data());
    prims_[p] = {slot.shape, (slot.generation << kIndexBits) | index, slot.desc.userId};
    primBoxes_[p] = paddedBox(slot.bounds);
    primMasks_[p] = masksOf(slot);
}

ProxyId CollisionWorld::add(const ColliderDesc& desc) {
    ++changes_;
    uint32_t index;
    if (!freeSlots_.empty()) {
        // A reused slot keeps the generation that remove() gave it, so its new id differs from the
        // one just retired.
        index = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        // Stops at kIndexMask slots, which keeps the highest index handed out at kIndexMask - 1.
        if (slots_.size() > kIndexMask - 1) {
            error("add of collider with userId " + std::to_string(desc.userId) + ": too many colliders");
            return kNoProxy;
        }
        index = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    Slot& s = slots_[index];
    s.alive = true;
    s.prim = kNoPrim;
    place(s, desc, "add");
    ++live_;
    if (pending_ != Pending::Rebuild && s.placed && !vacantPrims_.empty()) {
        // The vacant leaf grows to hold the new collider; the refit's cost check decides whether that is good
        // enough or the tree is rebuilt.
        s.prim = vacantPrims_.back();
        vacantPrims_.pop_back();
        storePrim(s);
        pending_ = Pending::Refit;
    } else {
        // Reached when no vacant leaf is left, the shape could not be placed or a rebuild is due
        // anyway. s.prim stays kNoPrim until rebuild() assigns it.
        pending_ = Pending::Rebuild;
    }
    return (s.generation << kIndexBits) | index;
}

bool CollisionWorld::update(ProxyId id, const ColliderDesc& desc) {
    const Slot* found = find(id);
    if (!found) {
        error("update of unknown collider id " + idText(id));
        return false;
    }
    ++changes_;
    Slot& s = slots_[id & kIndexMask];
    // Must be read before place() overwrites it. A collider that gains or loses a valid shape has
    // to enter or leave the tree, which takes a rebuild.
    bool wasPlaced = s.placed;
    place(s, desc, "update");
    // A collider that stays in the tree only needs its leaf data replaced and the boxes above it refitted.
    if (pending_ != Pending::Rebuild && s.prim != kNoPrim && wasPlaced && s.placed) {
        storePrim(s);
        pending_ = Pending::Refit;
    } else {
        pending_ = Pending::Rebuild;
    }
    return true;
}

bool CollisionWorld::remove(ProxyId id) {
    const Slot* found = find(id);
    if (!found) {
        error("remove of unknown collider id " + idText(id));
        return false;
    }
    ++changes_;
    Slot& s = slots_[id & kIndexMask];
    s.alive = false;
    // Generations wrap after 1024 reuses of one slot; an id that old is not expected to be kept around.
    s.generation = (s.generation + 1) & (kNoProxy >> kIndexBits);
    // With a rebuild already pending the leaf arrays are about to be made anew from the live
    // slots, so there is no leaf to clear.
    if (pending_ != Pending::Rebuild && s.prim != kNoPrim) {
        // Leave its leaf in the tree with empty masks: it can never be hit, an add may reuse it, and the next
        // rebuild drops it. This keeps removals (a collider disabled, an object destroyed) from rebuilding.
        primMasks_[s.prim] = {0, 0};
        prims_[s.prim].proxy = kNoProxy;
        vacantPrims_.push_back(s.prim);
        pending_ = Pending::Refit;
    }
    s.prim = kNoPrim;
    s.desc = ColliderDesc{};
    freeSlots_.push_back(id & kIndexMask);
    --live_;
    return true;
}

// An unknown id gets a shared, disabled record instead of a failure. The reference for a known id
// points into slots_, so an add() that grows the table invalidates it.
const ColliderDesc& CollisionWorld::desc(ProxyId id) const {
    static const ColliderDesc absent = [] {
        ColliderDesc d;
        d.enabled = false;
        return d;
    }();
    const Slot* s = find(id);
    if (!s) {
        error("desc of unknown collider id " + idText(id));
        return absent;
    }
    return s->desc;
}

Bounds CollisionWorld::bounds(ProxyId id) const {
    const Slot* s = find(id);
    if (!s) {
        error("bounds of unknown collider id " + idText(id));
        return {};
    }
    return s->bounds;
}

// ---- Tree upkeep

void CollisionWorld::applyPending() const {
    // Anything other than a pending refit goes straight to the rebuild, so this should run only
    // when a change is pending. A refit keeps the tree's structure and lets its boxes stretch: a
    // tree built at cost 100 is kept up to 150, and beyond that the code falls through to
    // rebuild().
    if (pending_ == Pending::Refit) {
        tree_.refit(primBoxes_, primMasks_);
        pending_ = Pending::None;
        if (tree_.cost() <= kRefitCostLimit * tree_.builtCost()) return;
    }
    rebuild();
}

// Builds the tree from the live, placed slots and lays out the leaf arrays to match. It is const
// because it runs on behalf of const queries; the tree data and Slot::prim are mutable. Vacated
// leaves vanish here, so the list of them is emptied first.
void CollisionWorld::rebuild() const {
    vacantPrims_.clear();
    buildSlots_.clear();
    buildBoxes_.clear();
    buildMasks_.clear();
    for (uint32_t i = 0; i < slots_.size(); ++i) {
        const Slot& s = slots_[i];
        // Cleared for skipped slots too, so that none keeps an index into the old leaf order.
        s.prim = kNoPrim;
        if (!s.alive || !s.placed) continue;  // an unplaceable collider is never hit, so it is not in the tree
        buildSlots_.push_back(i);
        buildBoxes_.push_back(paddedBox(s.bounds));
        buildMasks_.push_back(masksOf(s));
    }
    tree_.build(buildBoxes_, buildMasks_);
    const auto& order = tree_.order();
    prims_.resize(order.size());
    primBoxes_.resize(order.size());
    primMasks_.resize(order.size());
    for (uint32_t p = 0; p < order.size(); ++p) {
        // order() holds positions in the build arrays, not slot indices, hence the double lookup.
        // With buildSlots_ {0, 2, 5} and an order of {2, 0, 1}, leaf place 0 belongs to slot 5.
        const Slot& s = slots_[buildSlots_[order[p]]];
        s.prim = p;
        storePrim(s);
    }
    pending_ = Pending::None;
}

// ---- Queries

bool CollisionWorld::prepare(Vec3 origin, Vec3 dir, float radius, float maxDistance, int32_t layerMask,
                             TriggerMode triggers, Cast& c) const {
    Vec3 d = normalizedOrZero(dir);
    // The negated comparisons also turn away NaN. An infinite maxDistance is allowed, an infinite
    // radius is not, and a direction without length cannot be cast along.
    if (d == Vec3(0.0f) || !finite(origin) || !finite(d) || !(maxDistance >= 0) || !(radius >= 0) ||
        !std::isfinite(radius) || layerMask == 0)
        return false;
    // Has to come before the tree is tested or read: until then it may lack colliders just added
    // or still hold old boxes.
    commit();
    if (tree_.empty()) return false;
    c.origin = origin;
    c.dir = d;
    c.inv = boxInverse(d);
    c.radius = radius;
    c.maxDistance = maxDistance;
    // The cast to unsigned keeps the bit pattern, so a mask of -1 selects all 32 layers.
    c.filter = {static_cast<uint32_t>(layerMask), triggerHandling(triggers, queriesHitTriggers)};
    return true;
}

// Calls visit for the hits found within the current limit, in tree order rather than by distance.
// The visitor receives the limit by reference, and lowering it shortens the rest of the walk.
template <class Visit>
void CollisionWorld::cast(const Cast& c, Visit&& visit) const {
    const Prim* prims = prims_.data();
    const std::array<uint32_t, 2>* masks = primMasks_.data();
    const Vec3 o = c.origin, d = c.dir;
    const float r = c.radius;
    const uint32_t mask = c.filter.layers;
    const int kind = static_cast<int>(c.filter.triggers);
    tree_.traverse(o, c.inv, r, c.filter, c.maxDistance, [&](uint32_t first, uint32_t count, float& limit) {
        for (uint32_t p = first; p < first + count; ++p) {
            // The tree hands over runs of leaves, so each collider is checked by its own mask.
            // This also passes over vacated leaves, whose old shape is still in prims_ but whose
            // masks are zero.
            if (!(masks[p][kind] & mask)) continue;
            ShapeHit h;
            if (sweepShape(prims[p].shape, o, d, r, limit, h)) visit(prims[p], h, limit);
        }
    });
}

namespace {
void fill(RayHit& out, const ShapeHit& h, ProxyId proxy, uint32_t userId) {
    out = RayHit{};
    out.point = h.point;
    out.normal = h.normal;
    out.distance = h.distance;
    out.userId = userId;
    out.proxy = proxy;
}
}  // namespace

bool CollisionWorld::raycast(Vec3 origin, Vec3 dir, float maxDistance, int32_t layerMask, TriggerMode triggers,
                             RayHit& out) const {
    return sphereCast(origin, 0.0f, dir, maxDistance, layerMask, triggers, out);
}

bool CollisionWorld::sphereCast(Vec3 origin, float radius, Vec3 dir, float maxDistance, int32_t layerMask,
                                TriggerMode triggers, RayHit& out) const {
    Cast c;
    if (!prepare(origin, dir, radius, maxDistance, layerMask, triggers, c)) return false;
    ShapeHit best;
    const Prim* bestPrim = nullptr;
    best.distance = kInf;
    cast(c, [&](const Prim& prim, const ShapeHit& h, float& limit) {
        // The limit alone does not settle ties, so before() decides: if ids 7 and 4 are both
        // offered at distance 3, id 4 is kept whichever comes first.
        if (bestPrim && !before(h.distance, prim.proxy, best.distance, bestPrim->proxy)) return;
        best = h;
        bestPrim = &prim;
        limit = h.distance;
    });
    if (!bestPrim) return false;
    fill(out, best, bestPrim->proxy, bestPrim->userId);
    return true;
}

int CollisionWorld::sphereCastAll(Vec3 origin, float radius, Vec3 dir, float maxDistance, int32_t layerMask,
                                  TriggerMode triggers, std::span<RayHit> buffer) const {
    Cast c;
    // An empty buffer must be turned away here, because the visitor below reads buffer[capacity -
    // 1].
    if (buffer.empty() || !prepare(origin, dir, radius, maxDistance, layerMask, triggers, c)) return 0;
    const size_t capacity = buffer.size();
    size_t n = 0;
    cast(c, [&](const Prim& prim, const ShapeHit& h, float& limit) {
        // Keep the buffer sorted; once it is full only nearer hits get in and the cast shortens to its last.
        size_t i = n < capacity ? n++ : capacity;
        if (i == capacity) {
            const RayHit& last = buffer[capacity - 1];
            if (!before(h.distance, prim.proxy, last.distance, last.proxy)) return;
            i = capacity - 1;
        }
        // Shifts later hits up one place to open a gap. In a full buffer of three with distances
        // 1, 2, 5, a hit at 3 starts at the last place, overwrites the 5 and leaves 1, 2, 3, and
        // the limit drops to 3.
        for (; i > 0 && before(h.distance, prim.proxy, buffer[i - 1].distance, buffer[i - 1].proxy); --i)
            buffer[i] = buffer[i - 1];
        fill(buffer[i], h, prim.proxy, prim.userId);
        // While there is room, farther hits still count, so the limit is lowered only once the
        // buffer is full.
        if (n == capacity) limit = buffer[capacity - 1].distance;
    });
    return static_cast<int>(n);
}

// Points the records at the caster's own arrays without copying. It has to follow any resizing of
// them, and the records hold only until the caster is used again.
void FanCaster::publish(size_t n) {
    records_.count = n;
    records_.pointX = px_.data();
    records_.pointY = py_.data();
    records_.pointZ = pz_.data();
    records_.normalX = nx_.data();
    records_.normalY = ny_.data();
    records_.normalZ = nz_.data();
    records_.distance = bestT_.data();
    records_.userId = userId_.data();
    records_.proxy = bestProxy_.data();
}

int CollisionWorld::raycastFan(Vec3 origin, std::span<const Vec3> dirs, const FanCastSettings& settings,
                               FanCaster& caster, std::span<RayHit> out) const {
    // Casts no more rays than out can take; if out is the longer one, its surplus entries are left
    // untouched.
    const int hits = raycastFan(origin, dirs.first(std::min(dirs.size(), out.size())), settings, caster);
    const FanRecords& r = caster.records();
    for (size_t i = 0; i < r.count; ++i) {
        RayHit& h = out[i];
        h = RayHit{};
        // A ray that hit nothing keeps the default RayHit written just above.
        if (r.proxy[i] == kNoProxy) continue;
        h.point = Vec3(r.pointX[i], r.pointY[i], r.pointZ[i]);
        h.normal = Vec3(r.normalX[i], r.normalY[i], r.normalZ[i]);
        h.distance = r.distance[i];
        h.userId = r.userId[i];
        h.proxy = r.proxy[i];
    }
    return hits;
}

int CollisionWorld::raycastFan(Vec3 origin, std::span<const Vec3> dirs, const FanCastSettings& settings,
                               FanCaster& f) const {
    const size_t n = dirs.size();
    f.vectorBlocks_ = f.plainBlocks_ = 0;
    const float maxDistance = settings.maxDistance;
    // A NaN maxDistance fails the comparison, so it ends as a fan without hits.
    bool castable = finite(origin) && maxDistance >= 0 && settings.layerMask != 0;
    if (castable) {
        commit();
        castable = !tree_.empty();
    }
    const TreeFilter filter{static_cast<uint32_t>(settings.layerMask),
                            triggerHandling(settings.triggers, queriesHitTriggers)};
    int hits = 0;
    // When sectorCast() takes the fan, the caster's arrays already hold the results; when it
    // declines, the tree walk below fills them instead.
    if (castable && sectorCast(origin, dirs, maxDistance, filter, f, hits)) {
        f.path_ = FanPath::Sector;
        f.publish(n);
        return hits;
    }
    // Not one sweep (or nothing to strike): the tree walk, its records moved into the runs.
    for (auto* v : {&f.px_, &f.py_, &f.pz_, &f.nx_, &f.ny_, &f.nz_, &f.bestT_}) v->resize(std::max(v->size(), n));
    // The arrays only ever grow, so a caster reused for a smaller fan does not reallocate them;
    // publish(n) tells readers how many entries count.
    for (auto* v : {&f.userId_, &f.bestProxy_}) v->resize(std::max(v->size(), n));
    f.treeOut_.resize(n);
    if (castable) {
        hits = raycastFanTree(origin, dirs, maxDistance, filter, f.treeOut_);
    } else {
        // treeOut_ may still hold hits from an earlier fan, so they are reset before being copied
        // out as misses.
        for (RayHit& r : f.treeOut_) r = RayHit{};
    }
    for (size_t i = 0; i < n; ++i) {
        const RayHit& r = f.treeOut_[i];
        f.px_[i] = r.point.x;
        f.py_[i] = r.point.y;
        f.pz_[i] = r.point.z;
        f.nx_[i] = r.normal.x;
        f.ny_[i] = r.normal.y;
        f.nz_[i] = r.normal.z;
        f.bestT_[i] = r.distance;
        f.userId_[i] = r.userId;
        f.bestProxy_[i] = r.proxy;
    }
    f.path_ = castable ? FanPath::Tree : FanPath::None;
    f.publish(n);
    return hits;
}

// Casts the fan in groups of four rays that share one tree walk, each ray with its own limit and
// best hit. The caller must have committed pending changes, and out needs room for every
// direction.
int CollisionWorld::raycastFanTree(Vec3 origin, std::span<const Vec3> dirs, float maxDistance, TreeFilter filter,
                                   std::span<RayHit> out) const {
    const size_t n = dirs.size();
    for (RayHit& r : out) r = RayHit{};
    const Prim* prims = prims_.data();
    const std::array<uint32_t, 2>* masks = primMasks_.data();
    int hits = 0;
    for (size_t first = 0; first < n; first += 4) {
        // Four consecutive rays of the fan: neighbours, so they mostly meet the same boxes.
        BoundingTree::RayQuad quad;
        Vec3 dir[4];
        ShapeHit best[4];
        const Prim* bestPrim[4] = {nullptr, nullptr, nullptr, nullptr};
        for (int k = 0; k < 4; ++k) {
            // Lanes past the end get a zero direction and so sit idle: with 6 rays the second
            // group uses lanes 0 and 1 only.
            dir[k] = first + k < n ? normalizedOrZero(dirs[first + k]) : Vec3(0.0f);
            Vec3 inv = boxInverse(dir[k]);
            quad.invX[k] = inv.x;
            quad.invY[k] = inv.y;
            quad.invZ[k] = inv.z;
            quad.limit[k] = dir[k] == Vec3(0.0f) || !finite(dir[k]) ? -1.0f : maxDistance;  // -1: idle lane
        }
        tree_.traverseQuad(origin, quad, filter, [&](uint32_t p0, uint32_t count, int lanes) {
            for (uint32_t p = p0; p < p0 + count; ++p) {
                if (!(masks[p][static_cast<int>(filter.triggers)] & filter.layers)) continue;
                for (int k = 0; k < 4; ++k) {
                    // Bit k of lanes says whether ray k is concerned by this run of leaves.
                    if (!(lanes & (1 << k))) continue;
                    ShapeHit h;
                    if (!sweepShape(prims[p].shape, origin, dir[k], 0.0f, quad.limit[k], h)) continue;
                    if (bestPrim[k] && !before(h.distance, prims[p].proxy, best[k].distance, bestPrim[k]->proxy))
                        continue;
                    best[k] = h;
                    bestPrim[k] = &prims[p];
                    // Shortens this ray alone; the other three keep their own reach.
                    quad.limit[k] = h.distance;
                }
            }
        });
        // The second condition keeps the padding lanes of the last group from writing past the
        // fan's n results.
        for (int k = 0; k < 4 && first + k < n; ++k) {
            if (!bestPrim[k]) continue;
            fill(out[first + k], best[k], bestPrim[k]->proxy, bestPrim[k]->userId);
            ++hits;
        }
    }
    return hits;
}

}  // namespace platform
