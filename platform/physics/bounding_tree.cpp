#include "platform/physics/bounding_tree.h"

#include <limits>
#include <numeric>

namespace platform {
namespace {

// Relative costs of visiting a node and of testing an item: an exact shape test costs about two box tests.
constexpr float kNodeCost = 1.0f;
constexpr float kItemCost = 2.0f;
constexpr int kMaxBins = 12;
constexpr uint32_t kNoSource = 0xFFFFFFFFu;  // an empty wide slot

Aabb emptyBox() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {Vec3(inf), Vec3(-inf)};
}

inline void grow(Aabb& a, const Aabb& b) {
    a.min = glm::min(a.min, b.min);
    a.max = glm::max(a.max, b.max);
}

inline float area(const Aabb& b) {
    Vec3 e = glm::max(b.max - b.min, Vec3(0.0f));
    return 2.0f * (e.x * e.y + e.y * e.z + e.z * e.x);
}

}  // namespace

void BoundingTree::build(std::span<const Aabb> boxes, std::span<const std::array<uint32_t, 2>> masks) {
    const auto n = static_cast<uint32_t>(boxes.size());
    nodes_.clear();
    wide_.clear();
    wideSource_.clear();
    order_.resize(n);
    std::iota(order_.begin(), order_.end(), 0u);
    builtCost_ = 0;
    depth_ = 0;
    if (n == 0) return;
    centroids_.resize(n);
    for (uint32_t i = 0; i < n; ++i) centroids_[i] = (boxes[i].min + boxes[i].max) * 0.5f;

    // Children are always appended after their parent, which is what lets refit() run backwards over the array.
    nodes_.reserve(2 * size_t(n));
    nodes_.push_back({emptyBox(), 0, n, {0, 0}});
    work_.clear();
    work_.push_back({0, 0});
    while (!work_.empty()) {
        auto [ni, depth] = work_.back();
        work_.pop_back();
        Aabb box = emptyBox();
        for (uint32_t p = nodes_[ni].first; p < nodes_[ni].first + nodes_[ni].count; ++p) grow(box, boxes[order_[p]]);
        nodes_[ni].box = box;
        if (depth >= kMaxDepth - 1 || nodes_[ni].count <= 1) continue;  // stays a leaf
        size_t before = nodes_.size();
        splitNode(ni, boxes);
        if (nodes_.size() != before) {
            work_.push_back({nodes_[ni].first + 1, depth + 1});
            work_.push_back({nodes_[ni].first, depth + 1});
        }
    }
    for (size_t i = nodes_.size(); i-- > 0;) {
        Node& nd = nodes_[i];
        if (nd.count) {
            nd.masks = {0, 0};
            for (uint32_t p = nd.first; p < nd.first + nd.count; ++p) {
                nd.masks[0] |= masks[order_[p]][0];
                nd.masks[1] |= masks[order_[p]][1];
            }
        } else {
            const Node& a = nodes_[nd.first];
            const Node& b = nodes_[nd.first + 1];
            nd.masks = {a.masks[0] | b.masks[0], a.masks[1] | b.masks[1]};
        }
    }
    builtCost_ = cost();

    wide_.reserve(nodes_.size());
    wideSource_.reserve(nodes_.size());
    if (nodes_[0].count) {
        // A single leaf: the wide root holds it in its first slot.
        wide_.emplace_back();
        wideSource_.push_back({kNoSource, kNoSource, kNoSource, kNoSource});
        WideNode& w = wide_[0];
        w = WideNode{};
        copySlot(w, 0, nodes_[0]);
        wideSource_[0][0] = 0;
        w.child[0] = nodes_[0].first;
        w.count[0] = nodes_[0].count;
        depth_ = 1;
    } else {
        collapse(0, 1);
    }
}

// Binned surface-area heuristic. Turns node `ni` into an inner node with two fresh children when a split pays
// off (or is forced by the leaf size); otherwise leaves it a leaf. Small nodes get as many bins as items:
// more would only cost time.
void BoundingTree::splitNode(uint32_t ni, std::span<const Aabb> boxes) {
    const uint32_t first = nodes_[ni].first;
    const uint32_t count = nodes_[ni].count;
    const int bins = static_cast<int>(std::min<uint32_t>(kMaxBins, std::max<uint32_t>(count, 2)));
    Vec3 cmin(std::numeric_limits<float>::infinity()), cmax(-std::numeric_limits<float>::infinity());
    for (uint32_t p = first; p < first + count; ++p) {
        cmin = glm::min(cmin, centroids_[order_[p]]);
        cmax = glm::max(cmax, centroids_[order_[p]]);
    }

    float bestCost = std::numeric_limits<float>::infinity();
    int bestAxis = -1, bestBin = 0;
    for (int axis = 0; axis < 3; ++axis) {
        float extent = cmax[axis] - cmin[axis];
        if (!(extent > 0)) continue;
        float scale = bins / extent;
        Bin bin[kMaxBins];
        for (int i = 0; i < bins; ++i) bin[i] = {emptyBox(), 0};
        for (uint32_t p = first; p < first + count; ++p) {
            uint32_t item = order_[p];
            int b = std::min(bins - 1, static_cast<int>((centroids_[item][axis] - cmin[axis]) * scale));
            bin[b].count++;
            grow(bin[b].box, boxes[item]);
        }
        float leftArea[kMaxBins - 1];
        uint32_t leftCount[kMaxBins - 1];
        Aabb acc = emptyBox();
        uint32_t c = 0;
        for (int i = 0; i < bins - 1; ++i) {
            grow(acc, bin[i].box);
            c += bin[i].count;
            leftArea[i] = area(acc);
            leftCount[i] = c;
        }
        acc = emptyBox();
        c = 0;
        for (int i = bins - 1; i > 0; --i) {
            grow(acc, bin[i].box);
            c += bin[i].count;
            if (c == 0 || leftCount[i - 1] == 0) continue;
            float cost = leftArea[i - 1] * leftCount[i - 1] + area(acc) * c;
            if (cost < bestCost) bestCost = cost, bestAxis = axis, bestBin = i - 1;
        }
    }

    uint32_t mid;
    if (bestAxis < 0) {
        // Every centroid coincides: no plane separates them. Halve by position so the depth stays logarithmic.
        if (count <= kMaxLeafItems) return;
        mid = first + count / 2;
    } else {
        float nodeArea = std::max(area(nodes_[ni].box), 1e-20f);
        float splitCost = kNodeCost + kItemCost * bestCost / nodeArea;
        if (count <= kMaxLeafItems && splitCost >= kItemCost * count) return;
        float scale = bins / (cmax[bestAxis] - cmin[bestAxis]);
        float lo = cmin[bestAxis];
        auto* it = std::partition(order_.data() + first, order_.data() + first + count, [&](uint32_t item) {
            return std::min(bins - 1, static_cast<int>((centroids_[item][bestAxis] - lo) * scale)) <= bestBin;
        });
        mid = static_cast<uint32_t>(it - order_.data());
        if (mid == first || mid == first + count) mid = first + count / 2;  // cannot happen; keeps the tree sound
    }
    auto left = static_cast<uint32_t>(nodes_.size());
    nodes_.push_back({emptyBox(), first, mid - first, {0, 0}});
    nodes_.push_back({emptyBox(), mid, first + count - mid, {0, 0}});
    nodes_[ni].first = left;
    nodes_[ni].count = 0;
}

void BoundingTree::copySlot(WideNode& w, int s, const Node& n) {
    w.minX[s] = n.box.min.x;
    w.minY[s] = n.box.min.y;
    w.minZ[s] = n.box.min.z;
    w.maxX[s] = n.box.max.x;
    w.maxY[s] = n.box.max.y;
    w.maxZ[s] = n.box.max.z;
    w.masks[0][s] = n.masks[0];
    w.masks[1][s] = n.masks[1];
}

// Makes a wide node of binary inner node `b`: starting from its two children, the inner child with the
// largest surface is replaced by its own two children until there are four slots or only leaves are left.
uint32_t BoundingTree::collapse(uint32_t b, int depth) {
    depth_ = std::max(depth_, depth);
    uint32_t slots[4] = {nodes_[b].first, nodes_[b].first + 1, 0, 0};
    int used = 2;
    while (used < 4) {
        int pick = -1;
        float best = -1;
        for (int i = 0; i < used; ++i) {
            const Node& c = nodes_[slots[i]];
            if (!c.count && area(c.box) > best) best = area(c.box), pick = i;
        }
        if (pick < 0) break;
        uint32_t inner = slots[pick];
        slots[pick] = nodes_[inner].first;
        slots[used++] = nodes_[inner].first + 1;
    }
    auto wi = static_cast<uint32_t>(wide_.size());
    wide_.emplace_back();
    wideSource_.push_back({kNoSource, kNoSource, kNoSource, kNoSource});
    WideNode w{};  // empty slots: zero box and zero masks, never entered
    for (int i = 0; i < used; ++i) {
        const Node& c = nodes_[slots[i]];
        copySlot(w, i, c);
        wideSource_[wi][i] = slots[i];
        if (c.count) {
            w.child[i] = c.first;
            w.count[i] = c.count;
        } else {
            w.child[i] = collapse(slots[i], depth + 1);  // may grow wide_: write w back only at the end
            w.count[i] = 0;
        }
    }
    wide_[wi] = w;
    return wi;
}

void BoundingTree::refit(std::span<const Aabb> boxes, std::span<const std::array<uint32_t, 2>> masks) {
    for (size_t i = nodes_.size(); i-- > 0;) {
        Node& nd = nodes_[i];
        if (nd.count) {
            Aabb box = emptyBox();
            nd.masks = {0, 0};
            for (uint32_t p = nd.first; p < nd.first + nd.count; ++p) {
                grow(box, boxes[p]);
                nd.masks[0] |= masks[p][0];
                nd.masks[1] |= masks[p][1];
            }
            nd.box = box;
        } else {
            const Node& a = nodes_[nd.first];
            const Node& b = nodes_[nd.first + 1];
            nd.box = a.box;
            grow(nd.box, b.box);
            nd.masks = {a.masks[0] | b.masks[0], a.masks[1] | b.masks[1]};
        }
    }
    for (size_t wi = 0; wi < wide_.size(); ++wi)
        for (int s = 0; s < 4; ++s)
            if (wideSource_[wi][s] != kNoSource) copySlot(wide_[wi], s, nodes_[wideSource_[wi][s]]);
}

float BoundingTree::cost() const {
    if (nodes_.empty()) return 0;
    float total = 0;
    for (const Node& nd : nodes_) total += area(nd.box) * (nd.count ? kItemCost * nd.count : kNodeCost);
    return total / std::max(area(nodes_[0].box), 1e-20f);
}

}  // namespace platform
