/*
 * Checks the rotation conventions, angle conversions and portable arc functions of the math layer,
 * then the transforms of objects under a moved, turned or scaled parent. The math tests fix the
 * meaning of the angles on which the transform tests rely. Most comparisons allow a small
 * tolerance, but the arc functions must match to the last bit.
 */
#include <gtest/gtest.h>

#include "platform/core/engine.h"

using namespace platform;

namespace {
void expectNear(Vec3 a, Vec3 b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}
}  // namespace

TEST(Math, PositiveYawTurnsForwardTowardRight) {
    expectNear(fromEuler({0, 90, 0}) * axis::forward, axis::right);
    // Positive pitch looks down.
    expectNear(fromEuler({90, 0, 0}) * axis::forward, -axis::up);
}

// Angles come back between 0 and 360: -10 reads as 350, and a yaw of 450 loses a full turn and
// reads as 90.
TEST(Math, EulerRoundTripInZeroTo360) {
    struct Case {
        Vec3 in, out;
    } cases[] = {
        {{10, 20, 30}, {10, 20, 30}},
        {{-10, -20, -30}, {350, 340, 330}},
        {{0, 450, 0}, {0, 90, 0}},
        {{45, 0, 0}, {45, 0, 0}},
    };
    for (auto c : cases) expectNear(toEuler(fromEuler(c.in)), c.out, 1e-3f);
}

// The threshold is pinned from both sides: a length of 1e-5 still counts as zero, 2e-5 is scaled
// to one.
TEST(Math, NormaliseThreshold) {
    expectNear(normalizedOrZero({1e-5f, 0, 0}), {0, 0, 0});
    expectNear(normalizedOrZero({2e-5f, 0, 0}), {1, 0, 0});
}

// Inputs where the C library's float atan2 and asin round differently on x86-64 and on arm64 (one of the
// two wrong in each row); the wanted results are the correctly rounded ones, which both must give.
TEST(Math, ArcTangentAndArcSineRoundAlikeOnEveryProcessor) {
    struct Case {
        float y, x, want;
    } atan2Cases[] = {
        {-0x1.57f0a4p-2f, 0x1.e24166p-1f, -0x1.5ec254p-2f},  // met by toEuler in the scenarios
        {0x1.f333e6p-1f, 0x1.c7072p-3f, 0x1.58c446p+0f},
    };
    // Compared without tolerance, since a neighbouring float is the very error looked for. The
    // hexadecimal literals name the floats exactly.
    for (auto c : atan2Cases) EXPECT_EQ(portableAtan2(c.y, c.x), c.want) << c.y << ", " << c.x;
    struct {
        float x, want;
    } asinCases[] = {{0x1.30401p-1f, 0x1.45cb96p-1f}, {-0x1.db556p-3f, -0x1.dfb54p-3f}};
    for (auto c : asinCases) EXPECT_EQ(portableAsin(c.x), c.want) << c.x;
}

TEST(Transform, ChildFollowsParentRotationAndScale) {
    Engine e;
    auto& p = e.createObject("p");
    auto& c = e.createObject("c", &p);
    c.setLocalPosition({0, 0, 1});
    p.setPosition({1, 2, 3});
    p.setEulerAngles({0, 90, 0});
    p.setLocalScale({2, 2, 2});
    // The local offset (0, 0, 1) is doubled by the scale, turned onto the right axis as (2, 0, 0)
    // and added to (1, 2, 3).
    expectNear(c.position(), {3, 2, 3});
    expectNear(c.forward(), axis::right);
    expectNear(p.inverseTransformPoint(c.position()), {0, 0, 1});
}

TEST(Transform, ReparentKeepsWorldOrLocal) {
    Engine e;
    auto& p = e.createObject("p");
    p.setPosition({5, 0, 0});
    p.setEulerAngles({0, 90, 0});
    auto& c = e.createObject("c");
    c.setPosition({1, 1, 1});
    // Keeping the world pose rewrites the local one: the offset (-4, 1, 1) seen from a parent
    // turned by 90 becomes (-1, 1, -4).
    c.setParent(&p, true);
    expectNear(c.position(), {1, 1, 1});
    expectNear(toEuler(c.rotation()), {0, 0, 0}, 1e-3f);
    // Keeping the local values instead lets them become the world pose, so the object moves to
    // (-1, 1, -4).
    c.setParent(nullptr, false);
    expectNear(c.position(), c.localPosition());
}

TEST(Transform, WorldSettersUnderARotatedParent) {
    Engine e;
    auto& p = e.createObject("p");
    p.setEulerAngles({0, 45, 0});
    p.setPosition({1, 0, 0});
    auto& c = e.createObject("c", &p);
    // A world position, so it must be converted through the parent. Stored as a local one it would
    // leave the child at (1, 0, 0).
    c.setPosition({0, 0, 0});
    c.setEulerAngles({0, 0, 0});
    expectNear(c.position(), {0, 0, 0});
    expectNear(c.forward(), axis::forward);
}
