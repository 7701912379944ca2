/*
 * Keeps a collision world in step with the scene's colliders and answers ray, fan and sphere casts
 * against it. Adding a collider gives it a slot, one index shared by the entry table and the watch
 * table. Its description goes to the world with the slot as user id, and a hit carries that id
 * back so that the collider can be found again. Queries bring the world up to date before they
 * cast, pushing marked slots first and then those whose transform version moved. Frame start and
 * physics step run a full pass that also re-reads shape fields.
 */
#include "platform/physics/physics.h"

#include <cmath>

namespace platform {

namespace {

// Leaves out userId, which push sets itself, so a fresh description can be compared with the
// stored one. The floats compare exactly, so a description holding a NaN differs even from itself
// and is pushed again at every full sync.
bool sameDesc(const ColliderDesc& a, const ColliderDesc& b) {
    return a.type == b.type && a.center == b.center && a.size == b.size && a.radius == b.radius &&
           a.height == b.height && a.direction == b.direction && a.isTrigger == b.isTrigger && a.layer == b.layer &&
           a.position == b.position && a.rotation == b.rotation && a.scale == b.scale && a.enabled == b.enabled;
}

// Recurses up to the root, giving a path such as "Root/Arm/Hand" for the log.
std::string pathOf(const SceneObject& o) { return o.parent() ? pathOf(*o.parent()) + "/" + o.name() : o.name(); }

}  // namespace

SceneObject* RaycastHit::transform() const {
    Collider* c = collider.get();
    return c ? &c->struckObject() : nullptr;
}

Physics::Physics(Engine& engine) : System(engine) {}

// Colliders that outlive this system must not keep an index into its tables.
Physics::~Physics() {
    for (auto& e : entries_)
        if (e.collider) e.collider->slot_ = Collider::kNoSlot;
}

// Logs only when the text differs from the slot's last one. A collider that stays bad is reported
// once; one that is repaired clears the text, so the same problem is logged again if it returns.
void Physics::report(Entry& e, const ColliderDesc& desc) {
    WorldShape shape;
    std::string problem;
    // makeWorldShape can succeed and still give a text, as for a zero rotation, so the text
    // decides what is logged, not the result.
    if (!makeWorldShape(desc, shape, &problem) && problem.empty())
        problem = "its pose or size is not finite; it cannot be struck";
    if (problem == e.problem) return;
    e.problem = problem;
    if (!problem.empty())
        engine().log().error(std::string(e.collider->typeName()) + " on \"" + pathOf(e.collider->object()) +
                             "\": " + problem);
}

void Physics::push(uint32_t slot, const ColliderDesc& desc) {
    Entry& e = entries_[slot];
    // Stored before the early return below, so that a transform that was touched but kept its
    // values is not examined again by the next scan.
    watched_[slot].version = e.collider->object().transformVersion();
    if (e.proxy != kNoProxy && sameDesc(desc, e.desc)) return;  // touched but not changed: nothing to redo
    e.desc = desc;
    // The world returns this id in its hits, and fill uses it as the index into entries_.
    e.desc.userId = slot;
    report(e, e.desc);
    if (e.proxy == kNoProxy)
        e.proxy = world_.add(e.desc);
    else
        world_.update(e.proxy, e.desc);
}

void Physics::add(Collider& c) {
    if (c.slot_ != Collider::kNoSlot) return;
    uint32_t slot;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        slot = static_cast<uint32_t>(entries_.size());
        entries_.emplace_back();
        watched_.emplace_back();
    }
    // Taken only after the tables have grown, because growth may move the entries.
    Entry& e = entries_[slot];
    watched_[slot] = {&c.object(), 0};
    c.object().watchTransform(true);
    e.collider = &c;
    // Without a proxy, push cannot take its early return and is bound to add the shape to the
    // world.
    e.proxy = kNoProxy;
    e.problem.clear();
    c.slot_ = slot;
    push(slot, c.describe());
    // Code that adds a collider sets its fields right after; the next query reads them again.
    changed_.push_back({slot, e.tenancy});
}

void Physics::remove(Collider& c) {
    uint32_t slot = c.slot_;
    // Makes a second remove harmless, and keeps a collider from freeing a slot that another one
    // holds.
    if (slot == Collider::kNoSlot || slot >= entries_.size() || entries_[slot].collider != &c) return;
    Entry& e = entries_[slot];
    // Must come before the entry is reset, which forgets the proxy.
    if (e.proxy != kNoProxy) world_.remove(e.proxy);
    // The slot's marks become stale by its tenancy, not by a search of the marks: removing many colliders
    // before a query stays linear.
    const uint32_t tenancy = e.tenancy + 1;
    e = Entry{};
    e.tenancy = tenancy;
    c.object().watchTransform(false);
    // The null object makes sync pass over the free slot.
    watched_[slot] = {};
    c.slot_ = Collider::kNoSlot;
    free_.push_back(slot);
}

void Physics::markChanged(Collider& c) {
    // A slot may be marked several times before a query; with finite values, the later pushes find
    // nothing changed and stop.
    if (c.slot_ != Collider::kNoSlot) changed_.push_back({c.slot_, entries_[c.slot_].tenancy});
}

void Physics::sync(bool full) {
    for (uint32_t i = 0; i < entries_.size(); ++i) {
        Watch& w = watched_[i];
        if (!w.object) continue;
        if (full) {
            Entry& e = entries_[i];
            ColliderDesc d;
            // An entry without a proxy takes the full describe path even if its version matches.
            if (w.object->transformVersion() == w.version && e.proxy != kNoProxy) {
                // The pose is as last pushed (a transform change moves the version): only the fields are read
                // again, which spares working out the world pose of every collider in every frame.
                d = e.desc;
                e.collider->describeShape(d);
                d.center = e.collider->center;
                d.isTrigger = e.collider->isTrigger;
                d.layer = w.object->layer();
            } else {
                d = e.collider->describe();
            }
            d.userId = i;
            if (!sameDesc(d, e.desc))
                push(i, d);
            else
                w.version = w.object->transformVersion();
        } else if (w.object->transformVersion() != w.version) {
            // A moved collider is described in full, so field edits made since the last push go
            // along with the new pose.
            push(i, entries_[i].collider->describe());
        }
    }
    // While the epoch stays at this value, queries skip the scan altogether.
    syncedEpoch_ = SceneObject::watchedTransformEpoch();
}

void Physics::prepareQuery() {
    if (!changed_.empty()) {
        // For example, a mark {3, 0} is skipped once slot 3 has been freed and reused, as its
        // tenancy is then 1. Slots pushed here also get their version stored, so the scan below
        // passes over them unless they move again.
        for (const Mark& m : changed_)
            if (entries_[m.slot].tenancy == m.tenancy && entries_[m.slot].collider)
                push(m.slot, entries_[m.slot].collider->describe());
        changed_.clear();
    }
    // Only a collider's object that moved (or one of its ancestors) can change what the world holds.
    if (SceneObject::watchedTransformEpoch() != syncedEpoch_) sync(false);
    // Copied for every query because callers may flip the public flag at any time.
    world_.queriesHitTriggers = queriesHitTriggers;
}

void Physics::syncAll() {
    // The full sync visits every live slot, the marked ones included, so the marks can go.
    changed_.clear();
    sync(true);
    world_.commit();
}

void Physics::frameStart() { syncAll(); }
void Physics::physicsStep() { syncAll(); }

void Physics::fill(const RayHit& in, RaycastHit& out) const {
    out.point = in.point;
    out.normal = in.normal;
    out.faceIndex = in.faceIndex;
    out.distance = in.distance;
    out.textureCoord = in.textureCoord;
    // An id outside the table gives no collider instead of a bad read.
    Collider* c = in.userId < entries_.size() ? entries_[in.userId].collider : nullptr;
    // Assigning only on a change spares the reference counting when a caller reuses its record.
    if (out.collider.get() != c) out.collider = Ref<Collider>(c);
}

bool Physics::raycast(Vec3 origin, Vec3 direction, RaycastHit& hitInfo, float maxDistance, int32_t layerMask,
                      TriggerMode triggers) {
    prepareQuery();
    RayHit h;
    if (!world_.raycast(origin, direction, maxDistance, layerMask, triggers, h)) {
        // Clears what an earlier cast left in the caller's record.
        hitInfo = RaycastHit{};
        return false;
    }
    fill(h, hitInfo);
    return true;
}

bool Physics::raycast(Vec3 origin, Vec3 direction, float maxDistance, int32_t layerMask, TriggerMode triggers) {
    prepareQuery();
    RayHit h;
    return world_.raycast(origin, direction, maxDistance, layerMask, triggers, h);
}

int Physics::raycastFan(Vec3 origin, std::span<const Vec3> directions, std::span<RaycastHit> hits, float maxDistance,
                        int32_t layerMask, TriggerMode triggers, std::span<uint8_t> struckOut) {
    // With 5 directions and 3 records, 3 rays are cast; records past n stay untouched.
    const size_t n = std::min(directions.size(), hits.size());
    prepareQuery();
    const int struck = world_.raycastFan(origin, directions.first(n), {maxDistance, layerMask, triggers}, fan_);
    const FanRecords& r = fan_.records();
    // The columns in locals: the records' stores cannot change them, so they are not read again per ray.
    const float* const px = r.pointX;
    const float* const py = r.pointY;
    const float* const pz = r.pointZ;
    const float* const nx = r.normalX;
    const float* const ny = r.normalY;
    const float* const nz = r.normalZ;
    const float* const dist = r.distance;
    const uint32_t* const user = r.userId;
    const uint32_t* const proxy = r.proxy;
    // A span shorter than n is ignored as a whole, not filled in part.
    uint8_t* const flags = struckOut.size() >= n ? struckOut.data() : nullptr;
    const Entry* const entries = entries_.data();
    const size_t entryCount = entries_.size();
    // Neighbouring rays mostly strike the same collider.
    uint32_t lastId = kNoProxy;
    Collider* last = nullptr;
    for (size_t i = 0; i < n; ++i) {
        RaycastHit& h = hits[i];
        // Written for hits and misses alike, since the caller's records may hold values from an
        // earlier cast.
        h.faceIndex = 0;
        h.textureCoord = Vec2(0.0f);
        if (proxy[i] == kNoProxy) {
            if (flags) flags[i] = 0;
            h.point = Vec3(0.0f);
            h.normal = Vec3(0.0f);
            h.distance = 0;
            h.collider.reset();
            continue;
        }
        h.point = Vec3(px[i], py[i], pz[i]);
        h.normal = Vec3(nx[i], ny[i], nz[i]);
        h.distance = dist[i];
        const uint32_t id = user[i];
        // A miss leaves lastId alone, so ids 4, 4, miss, 4 need a single lookup.
        if (id != lastId) {
            lastId = id;
            last = id < entryCount ? entries[id].collider : nullptr;
        }
        if (h.collider.get() != last) h.collider = Ref<Collider>(last);
        if (flags) flags[i] = last != nullptr;
    }
    return struck;
}

bool Physics::sphereCast(Vec3 origin, float radius, Vec3 direction, RaycastHit& hitInfo, float maxDistance,
                         int32_t layerMask, TriggerMode triggers) {
    prepareQuery();
    RayHit h;
    if (!world_.sphereCast(origin, radius, direction, maxDistance, layerMask, triggers, h)) {
        hitInfo = RaycastHit{};
        return false;
    }
    fill(h, hitInfo);
    return true;
}

int Physics::sphereCastNonAlloc(Vec3 origin, float radius, Vec3 direction, std::span<RaycastHit> results,
                                float maxDistance, int32_t layerMask, TriggerMode triggers) {
    if (results.empty()) return 0;
    prepareQuery();
    // The buffer only grows, so it may be longer than results. The span passed below is cut to
    // results.size(), which keeps the world from returning more hits than the caller has room for.
    if (scratch_.size() < results.size()) scratch_.resize(results.size());
    int n = world_.sphereCastAll(origin, radius, direction, maxDistance, layerMask, triggers,
                                 std::span<RayHit>(scratch_.data(), results.size()));
    for (int i = 0; i < n; ++i) fill(scratch_[static_cast<size_t>(i)], results[static_cast<size_t>(i)]);
    return n;
}

}  // namespace platform
