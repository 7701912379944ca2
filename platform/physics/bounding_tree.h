#pragma once
// A bounding-volume hierarchy over axis-aligned boxes, for ray and swept-sphere queries.
//
// The tree is built binary, with the surface-area heuristic, and then collapsed into a four-wide tree whose
// nodes store their children's boxes side by side, so that one node visit tests four boxes at once. That
// halves the node visits of a ray and makes each visit a handful of vector instructions.
//
// The tree does not own the items: it orders them. After build(), order() lists the input indices in leaf
// order and each leaf covers a contiguous range of that order, so the owner can store its items in that
// order and a leaf's items sit side by side in memory. Every child slot also carries two filter masks (the OR
// of its items' masks) so that a query whose filter matches nothing below a child skips it untested.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <type_traits>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/simd.h"

namespace platform {

struct Aabb {
    Vec3 min{0.0f};
    Vec3 max{0.0f};
};

// Whether a query may strike trigger colliders. Every slot of the tree carries two filter masks, one for each
// answer: the first covers all of the slot's items, the second leaves triggers out.
enum class TriggerHandling : uint8_t { Hit = 0, Skip = 1 };

// What a query looks for: items whose mask (the one `triggers` picks) shares a bit with `layers`.
struct TreeFilter {
    uint32_t layers = ~0u;
    TriggerHandling triggers = TriggerHandling::Hit;
};

class BoundingTree {
public:
    // Items per leaf beyond which a split is forced; below it the surface-area heuristic decides.
    static constexpr uint32_t kMaxLeafItems = 4;
    // The builder never nests deeper than this, which bounds the fixed traversal stack.
    static constexpr int kMaxDepth = 48;

    // Four child slots. A slot is an inner node (count 0, child = node index), a leaf (count items from
    // position child of order()) or empty (masks 0, never entered).
    struct alignas(16) WideNode {
        float minX[4], minY[4], minZ[4];
        float maxX[4], maxY[4], maxZ[4];
        uint32_t masks[2][4];
        uint32_t child[4];
        uint32_t count[4];
    };

    // Rebuilds from scratch. `masks[i]` are item i's two filter masks. Reuses its storage: once it has grown to
    // the item count, rebuilding allocates nothing.
    void build(std::span<const Aabb> boxes, std::span<const std::array<uint32_t, 2>> masks);

    // Recomputes every box and mask from the items' new values, given in leaf order (position p is item
    // order()[p]). The topology stays, so the tree's quality can degrade when items travel far: compare cost()
    // with builtCost() to decide on a rebuild.
    void refit(std::span<const Aabb> boxesInLeafOrder, std::span<const std::array<uint32_t, 2>> masksInLeafOrder);

    // Surface-area cost of the (binary) tree, relative to its root, at the last build and now.
    float builtCost() const { return builtCost_; }
    float cost() const;

    const std::vector<uint32_t>& order() const { return order_; }
    bool empty() const { return wide_.empty(); }
    size_t nodeCount() const { return wide_.size(); }
    int depth() const { return depth_; }

    // Visits, near to far, the leaves whose box the ray origin + t * dir (t in [0, limit]) meets after the boxes
    // are grown by `inflate`, and that hold items the filter accepts. `invDir` is 1 / dir per axis
    // and must be finite (give a parallel axis a huge reciprocal: see CollisionWorld). `leaf(first, count,
    // limit)` may lower `limit` (the nearest hit so far); subtrees that begin beyond it are skipped. A box
    // entered exactly at `limit` is still visited, so equal-distance hits can be tie-broken.
    template <class Leaf>
    void traverse(Vec3 origin, Vec3 invDir, float inflate, TreeFilter filter, float limit, Leaf&& leaf) const;

    // Four rays from one origin, lane by lane; a lane whose limit is negative is idle.
    struct alignas(16) RayQuad {
        float invX[4], invY[4], invZ[4];
        float limit[4];
    };
    // The same walk for four rays at once (inflate 0). Each lane keeps its own limit in `rays.limit`; a child is
    // entered when any lane meets it, and `leaf(first, count, lanes)` gets the lanes that met the leaf's box
    // (bit k: lane k) and may lower `rays.limit[k]`. A lane is handed every leaf that can hold its nearest hit
    // (the order may differ from its own walk), so each lane's result is the single ray's.
    template <class Leaf>
    void traverseQuad(Vec3 origin, RayQuad& rays, TreeFilter filter, Leaf&& leaf) const;

    // Visits, in no particular order, the leaves whose box meets `box` (boundaries included) and that hold
    // items the filter accepts: `leaf(first, count)`.
    template <class Leaf>
    void overlap(const Aabb& box, TreeFilter filter, Leaf&& leaf) const;

    // Box around every item as of the last build or refit (an empty tree gives a zero box).
    Aabb bounds() const { return nodes_.empty() ? Aabb{} : nodes_[0].box; }

private:
    struct Node {  // binary build node
        Aabb box;
        uint32_t first;  // leaf: first position in order_; inner: left child (right is first + 1)
        uint32_t count;  // 0 for an inner node
        std::array<uint32_t, 2> masks;
    };
    struct Bin {
        Aabb box;
        uint32_t count;
    };
    void splitNode(uint32_t nodeIndex, std::span<const Aabb> boxes);
    uint32_t collapse(uint32_t binaryNode, int depth);
    void copySlot(WideNode& w, int slot, const Node& n);

    std::vector<Node> nodes_;
    std::vector<WideNode> wide_;
    std::vector<std::array<uint32_t, 4>> wideSource_;  // binary node behind each wide slot, for refit
    std::vector<uint32_t> order_;
    std::vector<Vec3> centroids_;  // build scratch, kept to avoid reallocating
    std::vector<std::pair<uint32_t, int>> work_;
    float builtCost_ = 0;
    int depth_ = 0;
};

namespace tree_detail {

struct Entry {
    uint32_t child;
    uint32_t count;
    float t;
};

// The masks of a node's four slots that share a bit with the filter's layers.
inline simd::Mask4 matching(const BoundingTree::WideNode& n, TreeFilter filter) {
    const simd::Int4 m =
        simd::Int4::load(n.masks[static_cast<int>(filter.triggers)]) & simd::Int4(static_cast<int32_t>(filter.layers));
    return ~(m == simd::Int4(0));
}

// Entry distances of the ray into the four child boxes of a node; returns the bit set of the children it
// meets within [0, limit] whose masks match.
inline int enterFour(const BoundingTree::WideNode& n, Vec3 o, Vec3 inv, float inflate, float limit, TreeFilter filter,
                     float t[4]) {
    if constexpr (simd::kVector) {
        using simd::Float4;
        const Float4 g(inflate);
        const Float4 ax = (Float4::load(n.minX) - g - Float4(o.x)) * Float4(inv.x);
        const Float4 bx = (Float4::load(n.maxX) + g - Float4(o.x)) * Float4(inv.x);
        const Float4 ay = (Float4::load(n.minY) - g - Float4(o.y)) * Float4(inv.y);
        const Float4 by = (Float4::load(n.maxY) + g - Float4(o.y)) * Float4(inv.y);
        const Float4 az = (Float4::load(n.minZ) - g - Float4(o.z)) * Float4(inv.z);
        const Float4 bz = (Float4::load(n.maxZ) + g - Float4(o.z)) * Float4(inv.z);
        const Float4 tin = max(max(min(ax, bx), min(ay, by)), max(min(az, bz), Float4::zero()));
        const Float4 tout = min(min(max(ax, bx), max(ay, by)), min(max(az, bz), Float4(limit)));
        tin.store(t);
        return bits((tin <= tout) & matching(n, filter));
    } else {
        const uint32_t* masks = n.masks[static_cast<int>(filter.triggers)];
        int hits = 0;
        for (int i = 0; i < 4; ++i) {
            if (!(masks[i] & filter.layers)) continue;
            float ax = (n.minX[i] - inflate - o.x) * inv.x, bx = (n.maxX[i] + inflate - o.x) * inv.x;
            float ay = (n.minY[i] - inflate - o.y) * inv.y, by = (n.maxY[i] + inflate - o.y) * inv.y;
            float az = (n.minZ[i] - inflate - o.z) * inv.z, bz = (n.maxZ[i] + inflate - o.z) * inv.z;
            float tin = std::max({std::min(ax, bx), std::min(ay, by), std::min(az, bz), 0.0f});
            float tout = std::min({std::max(ax, bx), std::max(ay, by), std::max(az, bz), limit});
            t[i] = tin;
            if (tin <= tout) hits |= 1 << i;
        }
        return hits;
    }
}

}  // namespace tree_detail

template <class Leaf>
void BoundingTree::traverse(Vec3 o, Vec3 inv, float inflate, TreeFilter filter, float limit, Leaf&& leaf) const {
    if (wide_.empty()) return;
    using tree_detail::Entry;
    // Each visit leaves at most three more entries (the nearest child is taken at once) and the tree is at most
    // kMaxDepth deep; the fourth push of a visit needs one slot of headroom.
    Entry stack[3 * kMaxDepth + 4];
    int sp = 0;
    uint32_t node = 0;
    for (;;) {
        const WideNode& n = wide_[node];
        alignas(16) float t[4];
        int hits = tree_detail::enterFour(n, o, inv, inflate, limit, filter, t);
        if (hits) {
            // Push the children met, sorted so that the nearest is on top; it is taken at once. Nearer hits shrink
            // `limit` and let the farther children be dropped unvisited when they come up.
            const int base = sp;
            for (; hits; hits &= hits - 1) {
                int i = __builtin_ctz(static_cast<unsigned>(hits));
                const float ti = t[i];
                int j = sp++;
                for (; j > base && stack[j - 1].t < ti; --j) stack[j] = stack[j - 1];
                stack[j] = {n.child[i], n.count[i], ti};
            }
            const Entry near = stack[--sp];
            if (!near.count) {
                node = near.child;
                continue;
            }
            leaf(near.child, near.count, limit);
        }
        // Next: the nearest pending entry still within reach. Leaves are handled here as they come up.
        for (;;) {
            if (sp == 0) return;
            const Entry e = stack[--sp];
            if (e.t > limit) continue;  // a nearer hit was found since it was pushed
            if (e.count) {
                leaf(e.child, e.count, limit);
                continue;
            }
            node = e.child;
            break;
        }
    }
}

namespace tree_detail {

struct alignas(16) QuadEntry {
    float t[4];  // entry distance per lane
    uint32_t child;
    uint32_t count;
    float tMin;  // nearest entry over the lanes that met it, for ordering
    int lanes;
};

// Entry distances of the four lanes into child I of a node, given the node's boxes relative to the shared
// origin; returns the lanes that meet it within [0, limit].
template <int I>
inline int enterQuad(const simd::Float4x3& lo, const simd::Float4x3& hi, const simd::Float4x3& inv, simd::Float4 limit,
                     simd::Float4& tin) {
    using simd::broadcast;
    const simd::Float4 ax = broadcast<I>(lo.x) * inv.x, bx = broadcast<I>(hi.x) * inv.x;
    const simd::Float4 ay = broadcast<I>(lo.y) * inv.y, by = broadcast<I>(hi.y) * inv.y;
    const simd::Float4 az = broadcast<I>(lo.z) * inv.z, bz = broadcast<I>(hi.z) * inv.z;
    tin = max(max(min(ax, bx), min(ay, by)), max(min(az, bz), simd::Float4::zero()));
    const simd::Float4 tout = min(min(max(ax, bx), max(ay, by)), min(max(az, bz), limit));
    return bits(tin <= tout);
}

// The nearest entry distance over the given lanes.
inline float minOfLanes(simd::Float4 t, int lanes) {
    return simd::minLane(select(simd::Mask4::fromBits(lanes), t, simd::Float4(std::numeric_limits<float>::infinity())));
}

// Lanes of an entry still worth visiting: those whose entry distance is within their current limit.
inline int stillInReach(const QuadEntry& e, const BoundingTree::RayQuad& r) {
    if constexpr (simd::kVector) {
        return bits(simd::Float4::load(e.t) <= simd::Float4::load(r.limit)) & e.lanes;
    } else {
        int lanes = 0;
        for (int k = 0; k < 4; ++k)
            if (e.t[k] <= r.limit[k]) lanes |= 1 << k;
        return lanes & e.lanes;
    }
}

// Adds the entry on top of the entries pushed since `base`, keeping them sorted nearest on top.
inline void pushSorted(QuadEntry* stack, int base, int& sp, const QuadEntry& c) {
    int j = sp++;
    for (; j > base && stack[j - 1].tMin < c.tMin; --j) stack[j] = stack[j - 1];
    stack[j] = c;
}

// The children of node n that lanes of `rays` meet, pushed sorted on top of `base`: vector form.
inline void pushQuadChildrenVector(const BoundingTree::WideNode& n, Vec3 o, const BoundingTree::RayQuad& rays,
                                   TreeFilter filter, int lanes, QuadEntry* stack, int base, int& sp) {
    using simd::Float4;
    const simd::Float4x3 inv = simd::load3(rays.invX, rays.invY, rays.invZ);
    const simd::Float4x3 origin = simd::splat3(o.x, o.y, o.z);
    // The four boxes relative to the shared origin, once for all lanes.
    const simd::Float4x3 lo = simd::load3(n.minX, n.minY, n.minZ) - origin;
    const simd::Float4x3 hi = simd::load3(n.maxX, n.maxY, n.maxZ) - origin;
    const Float4 limit = Float4::load(rays.limit);
    const int matched = bits(matching(n, filter));
    auto visit = [&](auto index) {
        constexpr int i = decltype(index)::value;
        if (!(matched & (1 << i))) return;
        Float4 tin;
        const int met = enterQuad<i>(lo, hi, inv, limit, tin) & lanes;
        if (!met) return;
        QuadEntry c;
        tin.store(c.t);
        c.child = n.child[i];
        c.count = n.count[i];
        c.tMin = minOfLanes(tin, met);
        c.lanes = met;
        pushSorted(stack, base, sp, c);
    };
    visit(std::integral_constant<int, 0>{});
    visit(std::integral_constant<int, 1>{});
    visit(std::integral_constant<int, 2>{});
    visit(std::integral_constant<int, 3>{});
}

// The same, plain form.
inline void pushQuadChildrenPlain(const BoundingTree::WideNode& n, Vec3 o, const BoundingTree::RayQuad& rays,
                                  TreeFilter filter, int lanes, QuadEntry* stack, int base, int& sp) {
    const uint32_t* masks = n.masks[static_cast<int>(filter.triggers)];
    for (int i = 0; i < 4; ++i) {
        if (!(masks[i] & filter.layers)) continue;
        QuadEntry c;
        int met = 0;
        c.tMin = std::numeric_limits<float>::infinity();
        for (int k = 0; k < 4; ++k) {
            float ax = (n.minX[i] - o.x) * rays.invX[k], bx = (n.maxX[i] - o.x) * rays.invX[k];
            float ay = (n.minY[i] - o.y) * rays.invY[k], by = (n.maxY[i] - o.y) * rays.invY[k];
            float az = (n.minZ[i] - o.z) * rays.invZ[k], bz = (n.maxZ[i] - o.z) * rays.invZ[k];
            float tin = std::max({std::min(ax, bx), std::min(ay, by), std::min(az, bz), 0.0f});
            float tout = std::min({std::max(ax, bx), std::max(ay, by), std::max(az, bz), rays.limit[k]});
            c.t[k] = tin;
            if (tin <= tout && (lanes & (1 << k))) met |= 1 << k, c.tMin = std::min(c.tMin, tin);
        }
        if (!met) continue;
        c.child = n.child[i];
        c.count = n.count[i];
        c.lanes = met;
        pushSorted(stack, base, sp, c);
    }
}

}  // namespace tree_detail

template <class Leaf>
void BoundingTree::traverseQuad(Vec3 o, RayQuad& rays, TreeFilter filter, Leaf&& leaf) const {
    if (wide_.empty()) return;
    using tree_detail::QuadEntry;
    QuadEntry stack[3 * kMaxDepth + 4];
    int sp = 0;
    uint32_t node = 0;
    int lanes = 0xF;
    for (;;) {
        const WideNode& n = wide_[node];
        const int base = sp;
        if constexpr (simd::kVector)
            tree_detail::pushQuadChildrenVector(n, o, rays, filter, lanes, stack, base, sp);
        else
            tree_detail::pushQuadChildrenPlain(n, o, rays, filter, lanes, stack, base, sp);
        // The nearest pending entry with lanes still in reach; leaves are handled as they come up.
        for (;;) {
            if (sp == 0) return;
            const QuadEntry& e = stack[--sp];
            int live = tree_detail::stillInReach(e, rays);
            if (!live) continue;
            if (e.count) {
                leaf(e.child, e.count, live);
                continue;
            }
            node = e.child;
            lanes = live;
            break;
        }
    }
}

template <class Leaf>
void BoundingTree::overlap(const Aabb& box, TreeFilter filter, Leaf&& leaf) const {
    if (wide_.empty()) return;
    uint32_t stack[3 * kMaxDepth + 4];
    int sp = 0;
    uint32_t node = 0;
    for (;;) {
        const WideNode& n = wide_[node];
        int met = 0;
        if constexpr (simd::kVector) {
            using simd::Float4;
            const simd::Mask4 out =
                (Float4::load(n.maxX) < Float4(box.min.x)) | (Float4::load(n.minX) > Float4(box.max.x)) |
                (Float4::load(n.maxY) < Float4(box.min.y)) | (Float4::load(n.minY) > Float4(box.max.y)) |
                (Float4::load(n.maxZ) < Float4(box.min.z)) | (Float4::load(n.minZ) > Float4(box.max.z));
            met = bits(andNot(out, tree_detail::matching(n, filter)));
        } else {
            const uint32_t* masks = n.masks[static_cast<int>(filter.triggers)];
            for (int i = 0; i < 4; ++i)
                if ((masks[i] & filter.layers) && n.maxX[i] >= box.min.x && n.minX[i] <= box.max.x &&
                    n.maxY[i] >= box.min.y && n.minY[i] <= box.max.y && n.maxZ[i] >= box.min.z &&
                    n.minZ[i] <= box.max.z)
                    met |= 1 << i;
        }
        for (; met; met &= met - 1) {
            int i = __builtin_ctz(static_cast<unsigned>(met));
            if (n.count[i])
                leaf(n.child[i], n.count[i]);
            else
                stack[sp++] = n.child[i];
        }
        if (sp == 0) return;
        node = stack[--sp];
    }
}

}  // namespace platform
