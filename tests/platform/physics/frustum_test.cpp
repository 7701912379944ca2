/*
 * Builds the six planes of one tilted, off-origin camera and tests them against world-aligned
 * boxes. Positions are written in camera space and carried into world space by the shared camera
 * constants, so plane construction and the box test are exercised together. The last case feeds in
 * broken settings and expects no particular answer.
 */
#include "platform/physics/frustum.h"

#include <gtest/gtest.h>

#include <cmath>

namespace platform {
namespace {

// A camera turned away from the world axes, so that a mix-up between camera and world space shows.
const Quat kTurned = glm::normalize(glm::angleAxis(0.7f, Vec3(0, 1, 0)) * glm::angleAxis(-0.3f, Vec3(1, 0, 0)) *
                                    glm::angleAxis(0.2f, Vec3(0, 0, 1)));
const Vec3 kCam(3, 1.5f, -2);
constexpr float kFov = 60, kAspect = 16.0f / 9.0f, kNear = 0.3f, kFar = 100;

// World point from camera-space coordinates (x right, y up, z along the view).
Vec3 fromCamera(Vec3 local) { return kCam + kTurned * local; }

// Only the centre is turned with the camera; the box stays aligned to the world axes. Its reach
// along a view direction therefore lies between halfSize and about 1.73 times halfSize, which the
// expected results must allow for.
bool visible(Vec3 local, float halfSize) {
    auto planes = frustumPlanes(kCam, kTurned, kFov, kAspect, kNear, kFar);
    return testPlanesAABB(planes, {fromCamera(local), Vec3(halfSize)});
}

TEST(Frustum, PlanesAreUnitAndFaceInwards) {
    auto planes = frustumPlanes(kCam, kTurned, kFov, kAspect, kNear, kFar);
    Vec3 inside = fromCamera(Vec3(0, 0, 10));
    for (const Plane& p : planes) {
        EXPECT_NEAR(glm::length(p.normal), 1.0f, 1e-6f);
        EXPECT_GT(glm::dot(p.normal, inside) + p.distance, 0.0f);
    }
}

TEST(Frustum, PointsJustInsideAndOutsideEachEdge) {
    // The field of view is vertical and the aspect widens it: tanY is about 0.577 and tanX about
    // 1.026, so at depth 20 the edges lie near 11.5 up and 20.5 across.
    const float tanY = std::tan(glm::radians(kFov) / 2), tanX = tanY * kAspect, z = 20;
    struct Case {
        const char* name;
        Vec3 local;
        int plane;  // the plane that decides it, in the order left, right, bottom, top, near, far
    } cases[] = {
        {"left", Vec3(-tanX * z, 0, z), 0}, {"right", Vec3(tanX * z, 0, z), 1}, {"bottom", Vec3(0, -tanY * z, z), 2},
        {"top", Vec3(0, tanY * z, z), 3},   {"near", Vec3(0, 0, kNear), 4},     {"far", Vec3(0, 0, kFar), 5},
    };
    auto planes = frustumPlanes(kCam, kTurned, kFov, kAspect, kNear, kFar);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vec3 onEdge = fromCamera(c.local);
        Vec3 outward = -planes[c.plane].normal;
        EXPECT_NEAR(glm::dot(planes[c.plane].normal, onEdge) + planes[c.plane].distance, 0.0f, 1e-3f);
        // A half size of 0.01 reaches at most about 0.017 towards a tilted plane, less than the
        // 0.05 shift, so each box lies wholly on one side.
        EXPECT_TRUE(testPlanesAABB(planes, {onEdge - outward * 0.05f, Vec3(0.01f)}));
        EXPECT_FALSE(testPlanesAABB(planes, {onEdge + outward * 0.05f, Vec3(0.01f)}));
    }
}

TEST(Frustum, BoxesInFrontBehindAndBeside) {
    struct Case {
        const char* name;
        Vec3 local;
        float half;
        bool visible;
    } cases[] = {
        {"in front", Vec3(0, 0, 10), 0.5f, true},
        {"behind", Vec3(0, 0, -10), 0.5f, false},
        {"behind, large but not reaching the near plane", Vec3(0, 0, -5), 2.0f, false},
        {"straddling the camera", Vec3(0, 0, 0), 1.0f, true},
        {"beside, right", Vec3(30, 0, 10), 1.0f, false},
        {"beside, left, partly in view", Vec3(-10 * std::tan(glm::radians(30.0f)) * kAspect - 0.5f, 0, 10), 1.0f, true},
        {"above", Vec3(0, 30, 10), 1.0f, false},
        {"before the near plane", Vec3(0, 0, 0.1f), 0.05f, false},
        {"beyond the far plane", Vec3(0, 0, 150), 10.0f, false},
        {"reaching over the far plane", Vec3(0, 0, 105), 10.0f, true},
    };
    // For example, the far box at 105 with half size 10 reaches back to 95 or nearer, inside the
    // limit of 100.
    for (const Case& c : cases) EXPECT_EQ(visible(c.local, c.half), c.visible) << c.name;
}

TEST(Frustum, DegenerateSettingsDoNotCrash) {
    for (float fov : {0.0f, 180.0f, -30.0f, std::nanf("")}) {
        // A zero quaternion, zero aspect and a near distance beyond the far one are combined with
        // each angle.
        auto planes = frustumPlanes(kCam, Quat(0, 0, 0, 0), fov, 0.0f, 1.0f, 0.5f);
        (void)testPlanesAABB(planes, {kCam, Vec3(1.0f)});
    }
}

}  // namespace
}  // namespace platform
