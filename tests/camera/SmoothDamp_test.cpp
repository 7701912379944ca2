#include "camera/SmoothDamp.h"

#include <gtest/gtest.h>

#include <cmath>

using camera::SmoothDamp;
using platform::Vec3;

TEST(SmoothDamp, OneStepMatchesTheDampedSpring) {
    // T 1, dt 0.1: omega 2, x 0.2, k = 1 / (1 + 0.2 + 0.0192 + 0.00188).
    Vec3 vel(0.0f);
    const Vec3 out = SmoothDamp(Vec3(0.0f), Vec3(10, 0, 0), vel, 1.0f, camera::kUnlimitedSpeed, 0.1f);
    const float k = 1.0f / 1.22108f;
    EXPECT_NEAR(out.x, 10.0f - 12.0f * k, 1e-4f);
    EXPECT_NEAR(vel.x, 4.0f * k, 1e-4f);
    EXPECT_EQ(out.y, 0.0f);
    EXPECT_EQ(out.z, 0.0f);
}

TEST(SmoothDamp, ZeroSmoothTimeIsTreatedAsATenThousandth) {
    Vec3 a(0.0f), b(0.0f);
    const Vec3 zero = SmoothDamp(Vec3(0.0f), Vec3(0, 20, 0), a, 0.0f, camera::kUnlimitedSpeed, 0.02f);
    const Vec3 tiny = SmoothDamp(Vec3(0.0f), Vec3(0, 20, 0), b, 0.0001f, camera::kUnlimitedSpeed, 0.02f);
    EXPECT_EQ(zero, tiny);
    EXPECT_NEAR(zero.y, 20.0f, 1e-3f);
    EXPECT_TRUE(std::isfinite(a.y));
    // Negative times too.
    Vec3 c(0.0f);
    EXPECT_EQ(SmoothDamp(Vec3(0.0f), Vec3(0, 20, 0), c, -3.0f, camera::kUnlimitedSpeed, 0.02f), tiny);
}

TEST(SmoothDamp, NeverPassesTheTarget) {
    // A velocity already heading past the target: the step would overshoot, so it lands and stops.
    Vec3 vel(500, 0, 0);
    const Vec3 out = SmoothDamp(Vec3(9, 0, 0), Vec3(10, 0, 0), vel, 0.05f, camera::kUnlimitedSpeed, 0.02f);
    EXPECT_EQ(out, Vec3(10, 0, 0));
    EXPECT_EQ(vel, Vec3(0.0f));

    // A run of steps from rest approaches from one side only, in all three components together.
    Vec3 v(0.0f), x(0.0f);
    const Vec3 target(45, -30, 5);
    for (int i = 0; i < 200; ++i) {
        x = SmoothDamp(x, target, v, 0.0125f, camera::kUnlimitedSpeed, 0.02f);
        EXPECT_GE(glm::dot(target - x, target), -1e-3f) << "passed the target at step " << i;
    }
    EXPECT_NEAR(glm::distance(x, target), 0.0f, 1e-4f);
}

TEST(SmoothDamp, SpeedLimitShortensTheReach) {
    // Max speed 1 with T 1: at most 1 unit of the gap counts.
    Vec3 vel(0.0f), free(0.0f);
    const Vec3 limited = SmoothDamp(Vec3(0.0f), Vec3(10, 0, 0), vel, 1.0f, 1.0f, 0.1f);
    const Vec3 unlimited = SmoothDamp(Vec3(0.0f), Vec3(10, 0, 0), free, 1.0f, camera::kUnlimitedSpeed, 0.1f);
    EXPECT_LT(limited.x, unlimited.x);
    EXPECT_NEAR(limited.x, 1.0f - 1.2f / 1.22108f, 1e-4f);
}

TEST(SmoothDamp, ZeroStepStaysPut) {
    Vec3 vel(3, 0, 0);
    EXPECT_EQ(SmoothDamp(Vec3(1, 2, 3), Vec3(10, 0, 0), vel, 0.05f, camera::kUnlimitedSpeed, 0.0f), Vec3(1, 2, 3));
}

TEST(ClampMinLast, InvertedLimitsPinAtTheMinimum) {
    struct Case {
        float v, min, max, expected;
    } cases[] = {{5, 0, 10, 5}, {-1, 0, 10, 0}, {11, 0, 10, 10}, {5, 20, 10, 20}, {25, 20, 10, 20}, {0, 20, 10, 20}};
    for (const Case& c : cases)
        EXPECT_EQ(camera::clampMinLast(c.v, c.min, c.max), c.expected) << c.v << " in " << c.min << ".." << c.max;
}
