#include "platform/physics/bounding_tree.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace platform {
namespace {

// Leaves a ray visits, for checking against the boxes it meets.
std::set<uint32_t> visited(const BoundingTree& tree, Vec3 o, Vec3 d, float limit) {
    std::set<uint32_t> items;
    Vec3 inv(1.0f / d.x, 1.0f / d.y, 1.0f / d.z);
    tree.traverse(o, inv, 0.0f, TreeFilter{}, limit, [&](uint32_t first, uint32_t count, float&) {
        for (uint32_t p = first; p < first + count; ++p) items.insert(tree.order()[p]);
    });
    return items;
}

// Items that share one centroid cannot be separated by any plane; the tree must still stay shallow enough for
// its fixed traversal stack, and still reach every item.
TEST(BoundingTree, CoincidentItemsKeepTheDepthBounded) {
    std::vector<Aabb> boxes(5000, Aabb{Vec3(-1.0f), Vec3(1.0f)});
    std::vector<std::array<uint32_t, 2>> masks(boxes.size(), {1u, 1u});
    BoundingTree tree;
    tree.build(boxes, masks);
    EXPECT_LE(tree.depth(), BoundingTree::kMaxDepth);
    EXPECT_LE(tree.depth(), 10);
    EXPECT_EQ(visited(tree, Vec3(0, 0, -5), Vec3(0.01f, 0.02f, 1), 100.0f).size(), boxes.size());
}

TEST(BoundingTree, VisitsEveryBoxTheRayMeetsAndRespectsMasks) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-10.0f, 10.0f);
    std::vector<Aabb> boxes;
    std::vector<std::array<uint32_t, 2>> masks;
    for (int i = 0; i < 300; ++i) {
        Vec3 c(u(rng), u(rng), u(rng));
        boxes.push_back({c - 0.5f, c + 0.5f});
        masks.push_back({1u << (i % 3), 1u << (i % 3)});
    }
    BoundingTree tree;
    tree.build(boxes, masks);
    for (int n = 0; n < 200; ++n) {
        Vec3 o(u(rng), u(rng), u(rng));
        Vec3 d = glm::normalize(Vec3(u(rng), u(rng), u(rng)) + Vec3(0.01f));
        std::set<uint32_t> got = visited(tree, o, d, 8.0f);
        for (uint32_t i = 0; i < boxes.size(); ++i) {
            // Slab test of the item's own box within [0, 8].
            float t0 = 0, t1 = 8;
            for (int a = 0; a < 3; ++a) {
                float ta = (boxes[i].min[a] - o[a]) / d[a], tb = (boxes[i].max[a] - o[a]) / d[a];
                t0 = std::max(t0, std::min(ta, tb));
                t1 = std::min(t1, std::max(ta, tb));
            }
            if (t0 < t1 - 1e-4f) {
                EXPECT_TRUE(got.count(i)) << "ray " << n << " misses box " << i;
            }
        }
    }
    // A mask that no item carries skips the whole tree.
    int leaves = 0;
    Vec3 inv(1, 1e20f, 1e20f);
    tree.traverse(Vec3(-20, 0, 0), inv, 0.0f, TreeFilter{1u << 5}, 100.0f,
                  [&](uint32_t, uint32_t, float&) { ++leaves; });
    EXPECT_EQ(leaves, 0);
}

TEST(BoundingTree, EmptyAndSingleItemTrees) {
    BoundingTree tree;
    tree.build({}, {});
    EXPECT_TRUE(tree.empty());
    EXPECT_TRUE(visited(tree, Vec3(0.0f), Vec3(0, 0, 1), 10.0f).empty());
    std::vector<Aabb> one{{Vec3(-1, -1, 4), Vec3(1, 1, 6)}};
    std::vector<std::array<uint32_t, 2>> masks{{1u, 1u}};
    tree.build(one, masks);
    EXPECT_EQ(visited(tree, Vec3(0.0f), Vec3(0, 0, 1), 10.0f).size(), 1u);
    EXPECT_TRUE(visited(tree, Vec3(0.0f), Vec3(0, 0, 1), 3.0f).empty());
}

}  // namespace
}  // namespace platform
