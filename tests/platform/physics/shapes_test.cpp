// Exactness of the shape tests, checked against geometry they do not use: the point-to-shape distance, and a
// rounded box assembled from plain boxes and capsules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "platform/physics/shapes.h"

namespace platform {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// Three independent normal samples point in every direction with equal likelihood. A vector
// shorter than 1e-3 is drawn again, since normalising it would divide by almost nothing.
Vec3 randomUnit(std::mt19937& rng) {
    std::normal_distribution<float> n;
    for (;;) {
        Vec3 v(n(rng), n(rng), n(rng));
        if (glm::length(v) > 1e-3f) return glm::normalize(v);
    }
}

// Four independent normal samples, normalised, give rotations spread evenly over all orientations,
// so no axis is favoured.
Quat randomRotation(std::mt19937& rng) {
    std::normal_distribution<float> n;
    return glm::normalize(Quat(n(rng), n(rng), n(rng), n(rng)));
}

// The expectation is not fatal: if the placement is refused, the test is marked failed but goes on
// with `w` as it then stands.
WorldShape place(const ColliderDesc& d) {
    WorldShape w;
    EXPECT_TRUE(makeWorldShape(d, w));
    return w;
}

// Describes a random box, sphere or capsule close to the origin. The ranges keep sizes, radius and
// scale away from zero, while `height` may come close to it, so some capsules are shorter than
// their diameter and are placed as spheres.
ColliderDesc randomDesc(std::mt19937& rng) {
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    ColliderDesc d;
    // Relies on the three shape types having the values 0 to 2.
    d.type = static_cast<ShapeType>(rng() % 3);
    d.position = Vec3(u(rng), u(rng), u(rng)) * 4.0f - 2.0f;
    d.rotation = randomRotation(rng);
    // One sign is drawn for all three axes: the scale is either positive throughout or mirrored
    // throughout, with magnitudes from 0.3 to 1.3.
    d.scale = Vec3(0.3f + u(rng), 0.3f + u(rng), 0.3f + u(rng)) * (rng() % 2 ? 1.0f : -1.0f);
    d.center = Vec3(u(rng), u(rng), u(rng)) - 0.5f;
    d.size = Vec3(0.05f + 2 * u(rng), 0.05f + 2 * u(rng), 0.05f + 2 * u(rng));
    d.radius = 0.05f + u(rng);
    d.height = 3 * u(rng);
    d.direction = static_cast<int>(rng() % 3);
    return d;
}

// A sweep is exact when its contact lies on the surface, the centre is then exactly `radius` away, and no
// earlier position along the path comes closer than `radius`.
TEST(SweepShape, HitsAreOnTheSurfaceAndNothingEarlierOverlaps) {
    // The fixed seed repeats the same cases on each run, so a failure can be reproduced.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    int hits = 0, misses = 0;
    for (int shapeNo = 0; shapeNo < 300; ++shapeNo) {
        WorldShape w = place(randomDesc(rng));
        for (int k = 0; k < 60; ++k) {
            // Starts lie 2 to 8 units from the origin and targets within 2.5 on each axis, around
            // the shapes. Some paths therefore meet the shape and others pass it by.
            Vec3 o = randomUnit(rng) * (2.0f + 6.0f * u(rng));
            Vec3 target = Vec3(u(rng), u(rng), u(rng)) * 5.0f - 2.5f;
            // The small offset still leaves a direction to normalise if the target falls exactly
            // on the start.
            Vec3 d = glm::normalize(target - o + Vec3(1e-3f));
            // Every third sweep is a plain ray; the others carry a sphere of radius up to 0.8.
            float r = k % 3 == 0 ? 0.0f : 0.8f * u(rng);
            float maxD = 12.0f;
            if (distanceToShape(w, o) < r) continue;  // starts overlapping: no hit by rule (tested elsewhere)
            ShapeHit h;
            bool hit = sweepShape(w, o, d, r, maxD, h);
            // After a hit the path is checked only as far as the contact; after a miss it must be
            // clear over the whole 12 units.
            float end = hit ? h.distance : maxD;
            for (int s = 0; s < 200; ++s) {
                // `s` stops at 199, so the end itself is not sampled here. On a miss the samples
                // are 12 / 200 = 0.06 apart.
                float t = end * s / 200.0f;
                ASSERT_GE(distanceToShape(w, o + d * t), r - 2e-4f) << "penetrates before the reported contact";
            }
            if (!hit) {
                ++misses;
                continue;
            }
            ++hits;
            // Centre of the swept sphere at the moment of contact; for a ray it is the point
            // reached.
            Vec3 c = o + d * h.distance;
            EXPECT_NEAR(distanceToShape(w, c), r, 2e-4f);
            EXPECT_NEAR(distanceToShape(w, h.point), 0.0f, 2e-4f);
            EXPECT_NEAR(glm::length(h.normal), 1.0f, 1e-4f);
            // Outward: stepping off the contact along the normal moves away from the shape at unit rate.
            EXPECT_NEAR(distanceToShape(w, h.point + h.normal * 0.01f), 0.01f, 5e-4f);
            if (r > 0) {
                EXPECT_NEAR(glm::length(c - h.point), r, 2e-4f);
            }
        }
    }
    // Up to 300 * 60 = 18000 sweeps are made. Without these two lower bounds the test could pass
    // while hardly checking one of the outcomes.
    EXPECT_GT(hits, 1500);  // the random set really exercises both outcomes
    EXPECT_GT(misses, 1500);
}

// Box grown by r = union of three boxes grown along one axis each and the twelve edge capsules.
float roundedBoxByParts(const WorldShape& box, Vec3 o, Vec3 d, float r, float maxD) {
    // Stays infinite when no part is hit, which the caller reads as a miss.
    float best = kInf;
    ShapeHit h;
    for (int i = 0; i < 3; ++i) {
        WorldShape b = box;
        // Only one half extent grows per copy: half (1, 1, 1) with r = 0.5 gives (1.5, 1, 1), then
        // (1, 1.5, 1), then (1, 1, 1.5). Growing all three at once would fill the corners that
        // must stay round.
        b.half[i] += r;
        if (distanceToShape(b, o) <= 0) return -1;  // inside a part
        // The parts already contain `r`, so they are swept with radius 0. As the start is outside
        // all of them, the smallest entry distance is where the path enters their union.
        if (sweepShape(b, o, d, 0, maxD, h)) best = std::min(best, h.distance);
    }
    // `k` is the axis the edge runs along, and `sa` and `sb` choose the side on the other two
    // axes: 3 * 4 = 12 edges. The round ends of the capsules also cover the eight corners.
    for (int k = 0; k < 3; ++k)
        for (int sa = -1; sa <= 1; sa += 2)
            for (int sb = -1; sb <= 1; sb += 2) {
                // A world capsule's `center` is the start of its segment, not the middle, so the
                // edge begins half a length back along axis `k`.
                Vec3 a = box.center - box.axis[k] * box.half[k];
                a += box.axis[(k + 1) % 3] * (sa * box.half[(k + 1) % 3]);
                a += box.axis[(k + 2) % 3] * (sb * box.half[(k + 2) % 3]);
                WorldShape c;
                c.type = ShapeType::Capsule;
                c.center = a;
                c.axis[0] = box.axis[k];
                c.length = 2 * box.half[k];
                c.radius = r;
                // An edge without length has shrunk to a point, and a sphere describes it.
                if (c.length <= 0) c.type = ShapeType::Sphere;
                if (distanceToShape(c, o) <= 0) return -1;
                if (sweepShape(c, o, d, 0, maxD, h)) best = std::min(best, h.distance);
            }
    return best;
}

// Compares the distance of a swept sphere against a box with that of a ray against the assembled
// rounded box; the two must be equal.
TEST(SweepShape, RoundedBoxMatchesItsParts) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    int hits = 0;
    for (int n = 0; n < 4000; ++n) {
        ColliderDesc desc;
        desc.type = ShapeType::Box;
        desc.rotation = randomRotation(rng);
        desc.size = Vec3(0.1f + 2 * u(rng), 0.1f + 2 * u(rng), 0.1f + 2 * u(rng));
        WorldShape w = place(desc);
        float r = 0.05f + 0.7f * u(rng);
        Vec3 o = randomUnit(rng) * 5.0f;
        Vec3 d = glm::normalize(Vec3(u(rng), u(rng), u(rng)) * 3.0f - 1.5f - o);
        float ref = roundedBoxByParts(w, o, d, r, 20.0f);
        // The start lies in one of the parts, so there is no entry distance to compare.
        if (ref < 0) continue;
        ShapeHit h;
        bool hit = sweepShape(w, o, d, r, 20.0f, h);
        // Both methods must first agree on whether there is a hit. The assertion is fatal, because
        // the distances mean nothing otherwise.
        ASSERT_EQ(hit, ref < kInf) << "case " << n;
        if (hit) {
            ++hits;
            EXPECT_NEAR(h.distance, ref, 1e-4f) << "case " << n;
        }
    }
    EXPECT_GT(hits, 1000);
}

TEST(SweepShape, StartInsideOrOverlappingIsNoHitButTouchingInwardsIs) {
    ColliderDesc box;
    box.size = Vec3(2.0f);
    WorldShape w = place(box);
    ShapeHit h;
    EXPECT_FALSE(sweepShape(w, Vec3(0.0f), Vec3(0, 0, 1), 0, 10, h));            // ray from the centre
    EXPECT_FALSE(sweepShape(w, Vec3(0, 0, -1.2f), Vec3(0, 0, 1), 0.5f, 10, h));  // sphere overlaps the face
    ASSERT_TRUE(sweepShape(w, Vec3(0, 0, -1.5f), Vec3(0, 0, 1), 0.5f, 10, h));   // just touching
    EXPECT_FLOAT_EQ(h.distance, 0.0f);
    EXPECT_FALSE(sweepShape(w, Vec3(0, 0, -1.5f), Vec3(0, 0, -1), 0.5f, 10, h));  // touching, moving away
    ASSERT_TRUE(sweepShape(w, Vec3(0, 0, -1), Vec3(0, 0, 1), 0, 10, h));          // ray on the face, inwards
    EXPECT_FLOAT_EQ(h.distance, 0.0f);
    EXPECT_FALSE(sweepShape(w, Vec3(0, 0, -1), Vec3(0, 0, -1), 0, 10, h));
}

TEST(SweepShape, MaxDistanceIsInclusiveAndMayBeInfinite) {
    ColliderDesc s;
    s.type = ShapeType::Sphere;
    s.position = Vec3(0, 0, 1e6f);
    s.radius = 1;
    WorldShape w = place(s);
    ShapeHit h;
    EXPECT_TRUE(sweepShape(w, Vec3(0.0f), Vec3(0, 0, 1), 0, kInf, h));
    s.position = Vec3(0, 0, 5);
    w = place(s);
    EXPECT_TRUE(sweepShape(w, Vec3(0.0f), Vec3(0, 0, 1), 0, 4.0f, h));
    EXPECT_FALSE(sweepShape(w, Vec3(0.0f), Vec3(0, 0, 1), 0, 3.999f, h));
}

// Builds a record placed at x = 10, so that a lost or doubled translation shows up in the expected
// centres.
ColliderDesc make(ShapeType t, Vec3 scale, float radius = 0.5f, float height = 2, int dir = 1,
                  Vec3 centre = Vec3(0.0f)) {
    ColliderDesc d;
    d.type = t;
    d.scale = scale;
    d.radius = radius;
    d.height = height;
    d.direction = dir;
    d.center = centre;
    d.position = Vec3(10, 0, 0);
    return d;
}

// The bounds of an oriented box are the box of its eight corners, computed here straight from the record.
TEST(WorldShapePlacement, BoxBoundsSpanItsCorners) {
    std::mt19937 rng(3);
    for (int n = 0; n < 200; ++n) {
        ColliderDesc d = randomDesc(rng);
        d.type = ShapeType::Box;
        WorldShape w = place(d);
        Bounds b = shapeBounds(w);
        // Reversed infinities let the first corner set both limits.
        Vec3 lo(kInf), hi(-kInf);
        for (int c = 0; c < 8; ++c) {
            // The three low bits of `c` choose the signs: c = 5 gives (1, -1, 1).
            Vec3 corner = d.center + d.size * 0.5f * Vec3(c & 1 ? 1 : -1, c & 2 ? 1 : -1, c & 4 ? 1 : -1);
            // Scale comes first, then rotation, then translation; another order would give a
            // different box under uneven scale.
            Vec3 p = d.position + d.rotation * (d.scale * corner);
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        EXPECT_NEAR(glm::length(b.min() - lo), 0.0f, 1e-5f);
        EXPECT_NEAR(glm::length(b.max() - hi), 0.0f, 1e-5f);
    }
}

// The height includes the round ends: 3 * 2 = 6 along the capsule's own axis gives an extent of 3,
// not 3.5, and the radius stays 0.5.
TEST(WorldShapePlacement, RoundBoundsSpanTheirSpheres) {
    ColliderDesc d = make(ShapeType::Capsule, Vec3(1, 2, 1), 0.5f, 3.0f, 1);
    d.rotation = glm::angleAxis(glm::radians(90.0f), Vec3(0, 0, 1));  // the capsule's y axis now lies along x
    Bounds b = shapeBounds(place(d));
    EXPECT_NEAR(glm::length(b.center - Vec3(10, 0, 0)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::length(b.extents - Vec3(3, 0.5f, 0.5f)), 0.0f, 1e-5f);

    // The largest |scale| is 2, so the radius becomes 0.5 * 2 = 1.
    d = make(ShapeType::Sphere, Vec3(1, 1, -2), 0.5f);
    b = shapeBounds(place(d));
    EXPECT_NEAR(glm::length(b.extents - Vec3(1.0f)), 0.0f, 1e-6f);
}

// A record and the world shape expected from it; measures the resulting type does not use are
// expected to be zero.
struct PlacementCase {
    const char* name;
    ColliderDesc desc;
    ShapeType type;
    Vec3 center;
    Vec3 half;
    float radius;
    float length;
};

TEST(WorldShapePlacement, LossyScaleRules) {
    ColliderDesc box = make(ShapeType::Box, Vec3(2, -3, 4), 0.5f, 2, 1, Vec3(1, 1, 0));
    box.size = Vec3(1, 2, -1);
    // Worked through for the capsule along x with scale (3, 1, 2): the radius is 0.5 * 2 = 1, the
    // height 2 * 3 = 6, the segment 6 - 2 * 1 = 4 long, and it starts at 10 - 2 = 8. In the last
    // case the height 1 is below the diameter 2, so no segment remains.
    const PlacementCase cases[] = {
        {"box takes |scale| * size / 2, centre scaled with sign", box, ShapeType::Box, Vec3(12, -3, 0), Vec3(1, 3, 2),
         0, 0},
        {"sphere takes the largest |scale|", make(ShapeType::Sphere, Vec3(1, -3, 2)), ShapeType::Sphere, Vec3(10, 0, 0),
         Vec3(0.0f), 1.5f, 0},
        {"capsule radius from the two other axes, height from its own",
         make(ShapeType::Capsule, Vec3(3, 1, 2), 0.5f, 2, 0), ShapeType::Capsule, Vec3(8, 0, 0), Vec3(0.0f), 1.0f,
         4.0f},
        {"capsule shorter than its diameter is a sphere", make(ShapeType::Capsule, Vec3(1.0f), 1.0f, 1.0f, 1),
         ShapeType::Sphere, Vec3(10, 0, 0), Vec3(0.0f), 1.0f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorldShape w = place(c.desc);
        EXPECT_EQ(w.type, c.type);
        EXPECT_NEAR(glm::length(w.center - c.center), 0.0f, 1e-5f);
        EXPECT_NEAR(glm::length(w.half - c.half), 0.0f, 1e-5f);
        EXPECT_FLOAT_EQ(w.radius, c.radius);
        EXPECT_FLOAT_EQ(w.length, c.length);
    }
}

// Two outcomes are told apart: values that cannot be placed return false, while a bad direction or
// a zero rotation is reported but still returns true with a shape.
TEST(WorldShapePlacement, BadInputIsReportedNotFatal) {
    std::string problem;
    WorldShape w;
    ColliderDesc d;
    d.position.x = std::nanf("");
    EXPECT_FALSE(makeWorldShape(d, w, &problem));
    EXPECT_NE(problem.find("not finite"), std::string::npos);

    // Emptied before each case, so that a message left by the previous one cannot satisfy the
    // search.
    problem.clear();
    d = ColliderDesc{};
    d.type = ShapeType::Capsule;
    d.direction = 5;
    EXPECT_TRUE(makeWorldShape(d, w, &problem));
    EXPECT_NE(problem.find("direction 5"), std::string::npos);
    // The unusable direction 5 is replaced by the y axis.
    EXPECT_NEAR(glm::length(w.axis[0] - Vec3(0, 1, 0)), 0.0f, 1e-6f);

    problem.clear();
    d = ColliderDesc{};
    d.rotation = Quat(0, 0, 0, 0);
    EXPECT_TRUE(makeWorldShape(d, w, &problem));
    EXPECT_NE(problem.find("rotation is zero"), std::string::npos);

    problem.clear();
    d = ColliderDesc{};
    // 3e38 is still a finite float, but ten times as much is not: the inputs pass on their own and
    // only their product overflows.
    d.size = Vec3(3e38f);
    d.scale = Vec3(10.0f);
    EXPECT_FALSE(makeWorldShape(d, w, &problem));
    EXPECT_NE(problem.find("overflows"), std::string::npos);
}

}  // namespace
}  // namespace platform
