/*
 * Checks the capsule sweep against a slow reference that needs only a distance function, then pins
 * down exact contact rules with hand-computed walls. The random test feeds one shape, capsule and
 * direction to both methods and compares whether they hit and how far the capsule travels. The
 * last test goes through the collision world instead, where the nearest collider must win unless
 * its id is on the skip list.
 */
#include "platform/physics/capsule_sweep.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/physics/collision.h"

namespace platform {
namespace {

// Reference: the segment's distance to the shape sampled along the sweep, the first contact refined by
// bisection. Independent of the Minkowski parts the sweep is built from.
bool marchCapsule(const WorldShape& w, const SweptCapsule& c, Vec3 d, float maxD, float& t) {
    // Negative means the capsule's surface already overlaps the shape, zero means touching.
    auto gap = [&](float s) { return segmentDistanceToShape(w, c.base + d * s, c.axis, c.length) - c.radius; };
    if (gap(0) < 0) return false;
    constexpr float step = 1e-3f;
    float prev = 0;
    // Running one step past maxD with the sample clamped to it puts the last test exactly at maxD,
    // whatever remainder the step leaves.
    for (float s = 0; s <= maxD + step; s += step) {
        float at = std::min(s, maxD);
        if (gap(at) <= 0) {
            // The first contact lies between the last clear sample and this one. Halving keeps lo
            // clear and hi touching, so hi converges on the contact from the touching side.
            float lo = prev, hi = at;
            for (int i = 0; i < 30; ++i) {
                float mid = (lo + hi) * 0.5f;
                (gap(mid) <= 0 ? hi : lo) = mid;
            }
            t = hi;
            return true;
        }
        prev = at;
        if (at == maxD) break;
    }
    return false;
}

TEST(CapsuleSweep, AgreesWithAMarchOnRandomShapes) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::normal_distribution<float> n;
    int hits = 0, checked = 0;
    for (int i = 0; i < 600; ++i) {
        ColliderDesc desc;
        desc.type = static_cast<ShapeType>(i % 3);
        desc.size = Vec3(0.2f + std::abs(u(rng)), 0.2f + std::abs(u(rng)), 0.2f + std::abs(u(rng))) * 2.0f;
        desc.radius = 0.2f + 0.5f * std::abs(u(rng));
        desc.height = 0.5f + 2.0f * std::abs(u(rng));
        // Half of the boxes keep an axis upright, as walls and furniture do: the stretched-box path.
        desc.rotation =
            i % 2 ? glm::normalize(Quat(n(rng), n(rng), n(rng), n(rng))) : glm::angleAxis(u(rng) * 3.0f, Vec3(0, 1, 0));
        WorldShape w;
        ASSERT_TRUE(makeWorldShape(desc, w));
        SweptCapsule c;
        // The cycles of 3 for the type, 2 for the rotation and 4 for this axis repeat together
        // after 12 cases, so every shape type meets upright and tilted capsules in both kinds of
        // rotation.
        c.axis = i % 4 < 2 ? Vec3(0, 1, 0) : glm::normalize(Vec3(n(rng), n(rng), n(rng)));
        c.length = 0.3f + 1.5f * std::abs(u(rng));
        c.radius = 0.1f + 0.4f * std::abs(u(rng));
        c.base = Vec3(u(rng), u(rng), u(rng)) * 4.0f;
        Vec3 d = glm::normalize(-c.base + Vec3(u(rng), u(rng), u(rng)));
        // Starts that overlap or nearly touch are left out, since rounding alone could make the
        // two methods disagree there.
        if (segmentDistanceToShape(w, c.base, c.axis, c.length) <= c.radius + 1e-3f) continue;
        ++checked;
        float expected = 0;
        bool want = marchCapsule(w, c, d, 8.0f, expected);
        ShapeHit h;
        bool got = sweepCapsule(w, c, d, 8.0f, h);
        ASSERT_EQ(got, want) << "case " << i;
        if (!got) continue;
        ++hits;
        EXPECT_NEAR(h.distance, expected, 2e-3f) << "case " << i;
        EXPECT_NEAR(glm::length(h.normal), 1.0f, 1e-4f) << "case " << i;
        // The contact lies on the shape's surface and on the moved capsule's.
        EXPECT_NEAR(distanceToShape(w, h.point), 0.0f, 2e-3f) << "case " << i;
        EXPECT_NEAR(segmentDistanceToShape(w, c.base + d * h.distance, c.axis, c.length), c.radius, 2e-3f)
            << "case " << i;
    }
    // Without this count the test could pass with hardly any contact compared.
    EXPECT_GT(hits, checked / 4) << "the random cases should mostly strike";
}

TEST(CapsuleSweep, StartRules) {
    WorldShape wall;
    ColliderDesc desc;
    desc.size = Vec3(0.2f, 3, 4);
    ASSERT_TRUE(makeWorldShape(desc, wall));
    SweptCapsule c;
    c.length = 1.0f;
    c.radius = 0.4f;
    ShapeHit h;
    struct Row {
        float x;
        float dir;
        bool hit;
        float distance;
    } rows[] = {
        {-2.0f, 1, true, 1.5f},  // approaching: contact after 2 - 0.1 - 0.4
        {-0.5f, 1, true, 0.0f},  // touching and moving in: a hit at 0
        {-0.3f, 1, false, 0},    // already overlapping: not reported
        {-2.0f, -1, false, 0},   // moving away
    };
    for (const Row& r : rows) {
        c.base = Vec3(r.x, -0.5f, 0);
        bool got = sweepCapsule(wall, c, Vec3(r.dir, 0, 0), 10.0f, h);
        EXPECT_EQ(got, r.hit) << r.x;
        if (got && r.hit) {
            EXPECT_NEAR(h.distance, r.distance, 1e-5f) << r.x;
        }
    }
}

// The near wall's face is at 2 - 0.1 = 1.9, so a radius of 0.4 leaves 1.5 of travel. Skipping its
// id must uncover the far wall.
TEST(CapsuleCast, WorldFindsTheNearestAndSkipsIgnored) {
    CollisionWorld world;
    ColliderDesc near, far;
    near.size = far.size = Vec3(0.2f, 3, 4);
    near.position = Vec3(2, 0, 0);
    far.position = Vec3(4, 0, 0);
    ProxyId a = world.add(near);
    ProxyId b = world.add(far);
    RayHit hit;
    ASSERT_TRUE(world.capsuleCast({0, -0.5f, 0}, {0, 0.5f, 0}, 0.4f, {1, 0, 0}, 10, -1, TriggerMode::Ignore, hit));
    EXPECT_EQ(hit.proxy, a);
    EXPECT_NEAR(hit.distance, 1.5f, 1e-5f);
    EXPECT_NEAR(hit.point.x, 1.9f, 1e-5f);
    const ProxyId skip[] = {a};
    ASSERT_TRUE(
        world.capsuleCast({0, -0.5f, 0}, {0, 0.5f, 0}, 0.4f, {1, 0, 0}, 10, -1, TriggerMode::Ignore, hit, skip));
    EXPECT_EQ(hit.proxy, b);
}

}  // namespace
}  // namespace platform
