#pragma once
// A binary bounding-volume hierarchy over axis-aligned boxes, for ray and swept-sphere queries.
//
// The tree does not own the items: it orders them. After build(), order() lists the input indices in leaf
// order and each leaf covers a contiguous range of that order, so the owner can store its items in that
// order and a leaf's items sit side by side in memory. Every node also carries two filter masks (the OR of
// its items' masks) so that a query whose filter matches nothing below a node skips it without touching it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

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
    // The builder never nests deeper than this, so a fixed traversal stack of this size cannot overflow.
    static constexpr int kMaxDepth = 48;

    struct Node {
        Vec3 min;
        uint32_t first;  // leaf: first position in order(); inner: index of the left child (right is first + 1)
        Vec3 max;
        uint32_t count;  // items in a leaf; 0 for an inner node
        std::array<uint32_t, 2> masks;
    };

    // Rebuilds from scratch. `masks[i]` are item i's two filter masks. Reuses its storage: once it has grown to
    // the item count, rebuilding allocates nothing.
    void build(std::span<const Aabb> boxes, std::span<const std::array<uint32_t, 2>> masks);

    // Recomputes every node's box and masks from the items' new values, given in leaf order (position p is item
    // order()[p]). The topology stays, so the tree's quality can degrade when items travel far: compare cost()
    // with builtCost() to decide on a rebuild.
    void refit(std::span<const Aabb> boxesInLeafOrder, std::span<const std::array<uint32_t, 2>> masksInLeafOrder);

    // Surface-area cost of the tree (expected node visits for a random ray, relative to the root), at the last
    // build and now.
    float builtCost() const { return builtCost_; }
    float cost() const;

    const std::vector<uint32_t>& order() const { return order_; }
    const std::vector<Node>& nodes() const { return nodes_; }
    bool empty() const { return nodes_.empty(); }

    // Visits, near to far, the leaves whose box the ray origin + t * dir (t in [0, limit]) meets after the boxes
    // are grown by `inflate`, and whose masks[maskKind] share a bit with `mask`. `invDir` is 1 / dir per axis.
    // `leaf(first, count, limit)` may lower `limit` (the nearest hit so far); subtrees that begin beyond it are
    // skipped. A box entered exactly at `limit` is still visited, so equal-distance hits can be tie-broken.
    template <class Leaf>
    void traverse(Vec3 origin, Vec3 invDir, float inflate, uint32_t mask, int maskKind, float limit, Leaf&& leaf) const;

private:
    struct Bin {
        Aabb box;
        uint32_t count;
    };
    void splitNode(uint32_t nodeIndex, std::span<const Aabb> boxes);

    std::vector<Node> nodes_;
    std::vector<uint32_t> order_;
    std::vector<Vec3> centroids_;  // build scratch, kept to avoid reallocating
    std::vector<std::pair<uint32_t, int>> work_;
    float builtCost_ = 0;
};

namespace tree_detail {
// Entry distance of the ray into a box, or a negative value when it misses within [0, limit]. Parallel axes
// are handled by the caller's invDir having no infinities (see CollisionWorld), so no NaN can arise here.
inline float enter(const BoundingTree::Node& n, Vec3 o, Vec3 inv, float inflate, float limit) {
    Vec3 t1 = (n.min - Vec3(inflate) - o) * inv;
    Vec3 t2 = (n.max + Vec3(inflate) - o) * inv;
    Vec3 lo = glm::min(t1, t2);
    Vec3 hi = glm::max(t1, t2);
    float tin = std::max(std::max(lo.x, lo.y), std::max(lo.z, 0.0f));
    float tout = std::min(std::min(hi.x, hi.y), std::min(hi.z, limit));
    return tin <= tout ? tin : -1.0f;
}
}  // namespace tree_detail

template <class Leaf>
void BoundingTree::traverse(Vec3 o, Vec3 inv, float inflate, uint32_t mask, int maskKind, float limit,
                            Leaf&& leaf) const {
    if (nodes_.empty() || !(nodes_[0].masks[maskKind] & mask)) return;
    if (tree_detail::enter(nodes_[0], o, inv, inflate, limit) < 0) return;
    struct Entry {
        uint32_t node;
        float t;
    };
    Entry stack[kMaxDepth + 2];
    int sp = 0;
    uint32_t ni = 0;
    for (;;) {
        const Node& n = nodes_[ni];
        if (n.count) {
            leaf(n.first, n.count, limit);
        } else {
            const Node& a = nodes_[n.first];
            const Node& b = nodes_[n.first + 1];
            float ta = (a.masks[maskKind] & mask) ? tree_detail::enter(a, o, inv, inflate, limit) : -1.0f;
            float tb = (b.masks[maskKind] & mask) ? tree_detail::enter(b, o, inv, inflate, limit) : -1.0f;
            if (ta >= 0 && tb >= 0) {
                // Nearer child first: its hits shrink `limit` and may let the farther one be skipped on pop.
                if (tb < ta) {
                    stack[sp++] = {n.first, ta};
                    ni = n.first + 1;
                } else {
                    stack[sp++] = {n.first + 1, tb};
                    ni = n.first;
                }
                continue;
            }
            if (ta >= 0) {
                ni = n.first;
                continue;
            }
            if (tb >= 0) {
                ni = n.first + 1;
                continue;
            }
        }
        for (;;) {
            if (sp == 0) return;
            const Entry& e = stack[--sp];
            if (e.t <= limit) {
                ni = e.node;
                break;
            }
        }
    }
}

}  // namespace platform
