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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/core/math.h"

namespace platform {

struct Aabb {
    Vec3 min{0.0f};
    Vec3 max{0.0f};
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
    // are grown by `inflate`, and whose masks[maskKind] share a bit with `mask`. `invDir` is 1 / dir per axis
    // and must be finite (give a parallel axis a huge reciprocal: see CollisionWorld). `leaf(first, count,
    // limit)` may lower `limit` (the nearest hit so far); subtrees that begin beyond it are skipped. A box
    // entered exactly at `limit` is still visited, so equal-distance hits can be tie-broken.
    template <class Leaf>
    void traverse(Vec3 origin, Vec3 invDir, float inflate, uint32_t mask, int maskKind, float limit, Leaf&& leaf) const;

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
    void traverseQuad(Vec3 origin, RayQuad& rays, uint32_t mask, int maskKind, Leaf&& leaf) const;

    // Visits, in no particular order, the leaves whose box meets `box` (boundaries included) and whose
    // masks[maskKind] share a bit with `mask`: `leaf(first, count)`.
    template <class Leaf>
    void overlap(const Aabb& box, uint32_t mask, int maskKind, Leaf&& leaf) const;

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

// Entry distances of the ray into the four child boxes of a node; returns the bit set of the children it
// meets within [0, limit] whose masks match.
inline int enterFour(const BoundingTree::WideNode& n, Vec3 o, Vec3 inv, float inflate, float limit, uint32_t mask,
                     int kind, float t[4]) {
#if defined(__SSE2__)
    const __m128 ox = _mm_set1_ps(o.x), oy = _mm_set1_ps(o.y), oz = _mm_set1_ps(o.z);
    const __m128 ix = _mm_set1_ps(inv.x), iy = _mm_set1_ps(inv.y), iz = _mm_set1_ps(inv.z);
    const __m128 g = _mm_set1_ps(inflate);
    __m128 ax = _mm_mul_ps(_mm_sub_ps(_mm_sub_ps(_mm_load_ps(n.minX), g), ox), ix);
    __m128 bx = _mm_mul_ps(_mm_sub_ps(_mm_add_ps(_mm_load_ps(n.maxX), g), ox), ix);
    __m128 ay = _mm_mul_ps(_mm_sub_ps(_mm_sub_ps(_mm_load_ps(n.minY), g), oy), iy);
    __m128 by = _mm_mul_ps(_mm_sub_ps(_mm_add_ps(_mm_load_ps(n.maxY), g), oy), iy);
    __m128 az = _mm_mul_ps(_mm_sub_ps(_mm_sub_ps(_mm_load_ps(n.minZ), g), oz), iz);
    __m128 bz = _mm_mul_ps(_mm_sub_ps(_mm_add_ps(_mm_load_ps(n.maxZ), g), oz), iz);
    __m128 tin = _mm_max_ps(_mm_max_ps(_mm_min_ps(ax, bx), _mm_min_ps(ay, by)),
                            _mm_max_ps(_mm_min_ps(az, bz), _mm_setzero_ps()));
    __m128 tout = _mm_min_ps(_mm_min_ps(_mm_max_ps(ax, bx), _mm_max_ps(ay, by)),
                             _mm_min_ps(_mm_max_ps(az, bz), _mm_set1_ps(limit)));
    __m128i m = _mm_and_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(n.masks[kind])),
                              _mm_set1_epi32(static_cast<int>(mask)));
    int matched = ~_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(m, _mm_setzero_si128()))) & 0xF;
    _mm_storeu_ps(t, tin);
    return _mm_movemask_ps(_mm_cmple_ps(tin, tout)) & matched;
#else
    int hits = 0;
    for (int i = 0; i < 4; ++i) {
        if (!(n.masks[kind][i] & mask)) continue;
        float ax = (n.minX[i] - inflate - o.x) * inv.x, bx = (n.maxX[i] + inflate - o.x) * inv.x;
        float ay = (n.minY[i] - inflate - o.y) * inv.y, by = (n.maxY[i] + inflate - o.y) * inv.y;
        float az = (n.minZ[i] - inflate - o.z) * inv.z, bz = (n.maxZ[i] + inflate - o.z) * inv.z;
        float tin = std::max({std::min(ax, bx), std::min(ay, by), std::min(az, bz), 0.0f});
        float tout = std::min({std::max(ax, bx), std::max(ay, by), std::max(az, bz), limit});
        t[i] = tin;
        if (tin <= tout) hits |= 1 << i;
    }
    return hits;
#endif
}

}  // namespace tree_detail

template <class Leaf>
void BoundingTree::traverse(Vec3 o, Vec3 inv, float inflate, uint32_t mask, int kind, float limit,
                            Leaf&& leaf) const {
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
        int hits = tree_detail::enterFour(n, o, inv, inflate, limit, mask, kind, t);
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

#if defined(__SSE2__)
template <int I>
inline __m128 splat(__m128 v) {
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(I, I, I, I));
}

// Entry distances of the four lanes into child I of a node, given the node's boxes relative to the shared
// origin; returns the lanes that meet it within [0, limit].
template <int I>
inline int enterQuad(const __m128 lo[3], const __m128 hi[3], const __m128 inv[3], __m128 limit, __m128& tin) {
    __m128 ax = _mm_mul_ps(splat<I>(lo[0]), inv[0]), bx = _mm_mul_ps(splat<I>(hi[0]), inv[0]);
    __m128 ay = _mm_mul_ps(splat<I>(lo[1]), inv[1]), by = _mm_mul_ps(splat<I>(hi[1]), inv[1]);
    __m128 az = _mm_mul_ps(splat<I>(lo[2]), inv[2]), bz = _mm_mul_ps(splat<I>(hi[2]), inv[2]);
    tin = _mm_max_ps(_mm_max_ps(_mm_min_ps(ax, bx), _mm_min_ps(ay, by)), _mm_max_ps(_mm_min_ps(az, bz), _mm_setzero_ps()));
    __m128 tout = _mm_min_ps(_mm_min_ps(_mm_max_ps(ax, bx), _mm_max_ps(ay, by)), _mm_min_ps(_mm_max_ps(az, bz), limit));
    return _mm_movemask_ps(_mm_cmple_ps(tin, tout));
}

inline float minOfLanes(__m128 t, int lanes) {
    static const uint32_t bits[4] = {1, 2, 4, 8};
    __m128i sel = _mm_and_si128(_mm_set1_epi32(lanes), _mm_loadu_si128(reinterpret_cast<const __m128i*>(bits)));
    __m128 on = _mm_castsi128_ps(_mm_cmpeq_epi32(sel, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bits))));
    __m128 v = _mm_or_ps(_mm_and_ps(on, t), _mm_andnot_ps(on, _mm_set1_ps(std::numeric_limits<float>::infinity())));
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm_cvtss_f32(v);
}
#endif

// Lanes of an entry still worth visiting: those whose entry distance is within their current limit.
inline int stillInReach(const QuadEntry& e, const BoundingTree::RayQuad& r) {
#if defined(__SSE2__)
    return _mm_movemask_ps(_mm_cmple_ps(_mm_load_ps(e.t), _mm_load_ps(r.limit))) & e.lanes;
#else
    int lanes = 0;
    for (int k = 0; k < 4; ++k)
        if (e.t[k] <= r.limit[k]) lanes |= 1 << k;
    return lanes & e.lanes;
#endif
}

// Adds the entry on top of the entries pushed since `base`, keeping them sorted nearest on top.
inline void pushSorted(QuadEntry* stack, int base, int& sp, const QuadEntry& c) {
    int j = sp++;
    for (; j > base && stack[j - 1].tMin < c.tMin; --j) stack[j] = stack[j - 1];
    stack[j] = c;
}

}  // namespace tree_detail

template <class Leaf>
void BoundingTree::traverseQuad(Vec3 o, RayQuad& rays, uint32_t mask, int kind, Leaf&& leaf) const {
    if (wide_.empty()) return;
    using tree_detail::QuadEntry;
    QuadEntry stack[3 * kMaxDepth + 4];
    int sp = 0;
    uint32_t node = 0;
    int lanes = 0xF;
#if defined(__SSE2__)
    const __m128 inv[3] = {_mm_load_ps(rays.invX), _mm_load_ps(rays.invY), _mm_load_ps(rays.invZ)};
    const __m128 ox = _mm_set1_ps(o.x), oy = _mm_set1_ps(o.y), oz = _mm_set1_ps(o.z);
#endif
    for (;;) {
        const WideNode& n = wide_[node];
        const int base = sp;
#if defined(__SSE2__)
        // The four boxes relative to the shared origin, once for all lanes.
        const __m128 lo[3] = {_mm_sub_ps(_mm_load_ps(n.minX), ox), _mm_sub_ps(_mm_load_ps(n.minY), oy),
                              _mm_sub_ps(_mm_load_ps(n.minZ), oz)};
        const __m128 hi[3] = {_mm_sub_ps(_mm_load_ps(n.maxX), ox), _mm_sub_ps(_mm_load_ps(n.maxY), oy),
                              _mm_sub_ps(_mm_load_ps(n.maxZ), oz)};
        const __m128 limit = _mm_load_ps(rays.limit);
        __m128i m = _mm_and_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(n.masks[kind])),
                                  _mm_set1_epi32(static_cast<int>(mask)));
        const int matched = ~_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(m, _mm_setzero_si128()))) & 0xF;
        auto visit = [&](auto index) {
            constexpr int i = decltype(index)::value;
            if (!(matched & (1 << i))) return;
            __m128 tin;
            int met = tree_detail::enterQuad<i>(lo, hi, inv, limit, tin) & lanes;
            if (!met) return;
            QuadEntry c;
            _mm_store_ps(c.t, tin);
            c.child = n.child[i];
            c.count = n.count[i];
            c.tMin = tree_detail::minOfLanes(tin, met);
            c.lanes = met;
            tree_detail::pushSorted(stack, base, sp, c);
        };
        visit(std::integral_constant<int, 0>{});
        visit(std::integral_constant<int, 1>{});
        visit(std::integral_constant<int, 2>{});
        visit(std::integral_constant<int, 3>{});
#else
        for (int i = 0; i < 4; ++i) {
            if (!(n.masks[kind][i] & mask)) continue;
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
            tree_detail::pushSorted(stack, base, sp, c);
        }
#endif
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
void BoundingTree::overlap(const Aabb& box, uint32_t mask, int kind, Leaf&& leaf) const {
    if (wide_.empty()) return;
    uint32_t stack[3 * kMaxDepth + 4];
    int sp = 0;
    uint32_t node = 0;
    for (;;) {
        const WideNode& n = wide_[node];
        int met = 0;
#if defined(__SSE2__)
        __m128 out = _mm_or_ps(_mm_or_ps(_mm_cmplt_ps(_mm_load_ps(n.maxX), _mm_set1_ps(box.min.x)),
                                         _mm_cmpgt_ps(_mm_load_ps(n.minX), _mm_set1_ps(box.max.x))),
                               _mm_or_ps(_mm_cmplt_ps(_mm_load_ps(n.maxY), _mm_set1_ps(box.min.y)),
                                         _mm_cmpgt_ps(_mm_load_ps(n.minY), _mm_set1_ps(box.max.y))));
        out = _mm_or_ps(out, _mm_or_ps(_mm_cmplt_ps(_mm_load_ps(n.maxZ), _mm_set1_ps(box.min.z)),
                                       _mm_cmpgt_ps(_mm_load_ps(n.minZ), _mm_set1_ps(box.max.z))));
        __m128i m = _mm_and_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(n.masks[kind])),
                                  _mm_set1_epi32(static_cast<int>(mask)));
        out = _mm_or_ps(out, _mm_castsi128_ps(_mm_cmpeq_epi32(m, _mm_setzero_si128())));
        met = ~_mm_movemask_ps(out) & 0xF;
#else
        for (int i = 0; i < 4; ++i)
            if ((n.masks[kind][i] & mask) && n.maxX[i] >= box.min.x && n.minX[i] <= box.max.x &&
                n.maxY[i] >= box.min.y && n.minY[i] <= box.max.y && n.maxZ[i] >= box.min.z && n.minZ[i] <= box.max.z)
                met |= 1 << i;
#endif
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
