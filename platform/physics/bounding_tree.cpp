#include "platform/physics/bounding_tree.h"

#include <limits>
#include <numeric>

namespace platform {
namespace {

// Relative costs of visiting a node and of testing an item: an exact shape test costs about two box tests.
constexpr float kNodeCost = 1.0f;
constexpr float kItemCost = 2.0f;
constexpr int kBins = 12;

Aabb emptyBox() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {Vec3(inf), Vec3(-inf)};
}

void grow(Aabb& a, const Aabb& b) {
    a.min = glm::min(a.min, b.min);
    a.max = glm::max(a.max, b.max);
}

float area(Vec3 lo, Vec3 hi) {
    Vec3 e = glm::max(hi - lo, Vec3(0.0f));
    return 2.0f * (e.x * e.y + e.y * e.z + e.z * e.x);
}

}  // namespace

void BoundingTree::build(std::span<const Aabb> boxes, std::span<const std::array<uint32_t, 2>> masks) {
    const auto n = static_cast<uint32_t>(boxes.size());
    nodes_.clear();
    order_.resize(n);
    std::iota(order_.begin(), order_.end(), 0u);
    builtCost_ = 0;
    if (n == 0) return;
    centroids_.resize(n);
    for (uint32_t i = 0; i < n; ++i) centroids_[i] = (boxes[i].min + boxes[i].max) * 0.5f;

    // Children are always appended after their parent, which is what lets refit() run backwards over the array.
    nodes_.reserve(2 * size_t(n));
    nodes_.push_back({Vec3(0.0f), 0, Vec3(0.0f), n, {0, 0}});
    work_.clear();
    work_.push_back({0, 0});
    while (!work_.empty()) {
        auto [ni, depth] = work_.back();
        work_.pop_back();
        Aabb box = emptyBox();
        for (uint32_t p = nodes_[ni].first; p < nodes_[ni].first + nodes_[ni].count; ++p) grow(box, boxes[order_[p]]);
        nodes_[ni].min = box.min;
        nodes_[ni].max = box.max;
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
}

// Binned surface-area heuristic. Turns node `ni` into an inner node with two fresh children when a split pays
// off (or is forced by the leaf size); otherwise leaves it a leaf.
void BoundingTree::splitNode(uint32_t ni, std::span<const Aabb> boxes) {
    const uint32_t first = nodes_[ni].first;
    const uint32_t count = nodes_[ni].count;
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
        float scale = kBins / extent;
        Bin bins[kBins];
        for (Bin& b : bins) b = {emptyBox(), 0};
        for (uint32_t p = first; p < first + count; ++p) {
            uint32_t item = order_[p];
            int b = std::min(kBins - 1, static_cast<int>((centroids_[item][axis] - cmin[axis]) * scale));
            bins[b].count++;
            grow(bins[b].box, boxes[item]);
        }
        float leftArea[kBins - 1];
        uint32_t leftCount[kBins - 1];
        Aabb acc = emptyBox();
        uint32_t c = 0;
        for (int i = 0; i < kBins - 1; ++i) {
            grow(acc, bins[i].box);
            c += bins[i].count;
            leftArea[i] = area(acc.min, acc.max);
            leftCount[i] = c;
        }
        acc = emptyBox();
        c = 0;
        for (int i = kBins - 1; i > 0; --i) {
            grow(acc, bins[i].box);
            c += bins[i].count;
            if (c == 0 || leftCount[i - 1] == 0) continue;
            float cost = leftArea[i - 1] * leftCount[i - 1] + area(acc.min, acc.max) * c;
            if (cost < bestCost) bestCost = cost, bestAxis = axis, bestBin = i - 1;
        }
    }

    uint32_t mid;
    if (bestAxis < 0) {
        // Every centroid coincides: no plane separates them. Halve by position so the depth stays logarithmic.
        if (count <= kMaxLeafItems) return;
        mid = first + count / 2;
    } else {
        float nodeArea = std::max(area(nodes_[ni].min, nodes_[ni].max), 1e-20f);
        float splitCost = kNodeCost + kItemCost * bestCost / nodeArea;
        if (count <= kMaxLeafItems && splitCost >= kItemCost * count) return;
        float scale = kBins / (cmax[bestAxis] - cmin[bestAxis]);
        float lo = cmin[bestAxis];
        auto* it = std::partition(order_.data() + first, order_.data() + first + count, [&](uint32_t item) {
            return std::min(kBins - 1, static_cast<int>((centroids_[item][bestAxis] - lo) * scale)) <= bestBin;
        });
        mid = static_cast<uint32_t>(it - order_.data());
        if (mid == first || mid == first + count) mid = first + count / 2;  // cannot happen; keeps the tree sound
    }
    auto left = static_cast<uint32_t>(nodes_.size());
    nodes_.push_back({Vec3(0.0f), first, Vec3(0.0f), mid - first, {0, 0}});
    nodes_.push_back({Vec3(0.0f), mid, Vec3(0.0f), first + count - mid, {0, 0}});
    nodes_[ni].first = left;
    nodes_[ni].count = 0;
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
            nd.min = box.min;
            nd.max = box.max;
        } else {
            const Node& a = nodes_[nd.first];
            const Node& b = nodes_[nd.first + 1];
            nd.min = glm::min(a.min, b.min);
            nd.max = glm::max(a.max, b.max);
            nd.masks = {a.masks[0] | b.masks[0], a.masks[1] | b.masks[1]};
        }
    }
}

float BoundingTree::cost() const {
    if (nodes_.empty()) return 0;
    float total = 0;
    for (const Node& nd : nodes_) total += area(nd.min, nd.max) * (nd.count ? kItemCost * nd.count : kNodeCost);
    return total / std::max(area(nodes_[0].min, nodes_[0].max), 1e-20f);
}

}  // namespace platform
