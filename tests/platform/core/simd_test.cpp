// The vector layer against the scalar expressions it promises to round as, lane by lane, on whichever back end
// this build uses, with the awkward values (NaN, signed zeros, infinities, denormals) in the lanes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/core/math.h"
#include "platform/core/simd.h"

namespace platform::simd {
namespace {

using platform::Quat;
using platform::Vec3;

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Comparing bits tells -0 from +0 and lets a NaN equal itself, neither of which the float
// comparison does. The copy through memcpy is the well-defined way to read them.
uint32_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// One pair of operands per lane. Mixing ordinary and awkward values in one row shows that a
// special lane does not disturb its neighbours.
struct Lanes {
    float a[4], b[4];
};
// Each row puts four pairs side by side.
const Lanes kRows[] = {
    {{1.0f, -2.5f, 3.0e-39f, 7.0f}, {0.5f, -2.5f, -1.0f, 1e30f}},
    {{0.0f, -0.0f, 0.0f, -0.0f}, {-0.0f, 0.0f, 0.0f, -0.0f}},
    {{kNaN, 1.0f, kNaN, -kInf}, {1.0f, kNaN, kNaN, kInf}},
    {{kInf, -kInf, 1e-45f, -3.0f}, {kInf, 2.0f, 0.0f, 0.1f}},
};

// Applies the vector form to four pairs at once and the scalar form to each pair, then compares
// bits. A NaN result must therefore match in sign and payload too, and a zero in its sign.
template <class Vector, class Scalar>
void expectLanes(const char* what, Vector vector, Scalar scalar) {
    for (const Lanes& row : kRows) {
        alignas(16) float out[4];
        vector(Float4::load(row.a), Float4::load(row.b)).store(out);
        for (int k = 0; k < 4; ++k) {
            const float want = scalar(row.a[k], row.b[k]);
            EXPECT_EQ(bitsOf(out[k]), bitsOf(want))
                << what << " lane " << k << " of " << row.a[k] << ", " << row.b[k] << " on " << kBackend;
        }
    }
}

// Builds the wanted mask with lane k in bit k. For "<" the first row gives 8, since only its last
// pair, 7 and 1e30, is in order.
template <class Vector, class Scalar>
void expectMask(const char* what, Vector vector, Scalar scalar) {
    for (const Lanes& row : kRows) {
        const int got = bits(vector(Float4::load(row.a), Float4::load(row.b)));
        int want = 0;
        for (int k = 0; k < 4; ++k) want |= scalar(row.a[k], row.b[k]) << k;
        EXPECT_EQ(got, want) << what << " on " << kBackend;
    }
}

TEST(Simd, ArithmeticRoundsAsScalarCode) {
    expectLanes(
        "+", [](Float4 a, Float4 b) { return a + b; }, [](float a, float b) { return a + b; });
    expectLanes(
        "-", [](Float4 a, Float4 b) { return a - b; }, [](float a, float b) { return a - b; });
    expectLanes(
        "*", [](Float4 a, Float4 b) { return a * b; }, [](float a, float b) { return a * b; });
    expectLanes(
        "/", [](Float4 a, Float4 b) { return a / b; }, [](float a, float b) { return a / b; });
    // No fused multiply-add: the product is rounded before the sum.
    expectLanes(
        "a * b + a", [](Float4 a, Float4 b) { return a * b + a; },
        [](float a, float b) {
            // The volatile store forces the product to be rounded to a float. Without it the
            // compiler might fuse both operations in the scalar code, and the comparison would
            // hold the vector form to the wrong result.
            volatile float p = a * b;
            return p + a;
        });
    // The absolute value comes first so that negative lanes also test a real root instead of
    // yielding NaN.
    expectLanes(
        "sqrt", [](Float4 a, Float4) { return sqrt(abs(a)); }, [](float a, float) { return std::sqrt(std::abs(a)); });
}

TEST(Simd, MinAndMaxAreTheirComparisons) {
    // When the comparison is false the second operand is the answer. So a NaN on either side gives
    // b, and zeros of opposite sign give b as well, unlike std::fmin, which prefers the number
    // over the NaN.
    expectLanes(
        "min", [](Float4 a, Float4 b) { return min(a, b); }, [](float a, float b) { return a < b ? a : b; });
    expectLanes(
        "max", [](Float4 a, Float4 b) { return max(a, b); }, [](float a, float b) { return a > b ? a : b; });
    // Expressed through the sign bit, so -0 becomes +0 and a NaN loses its sign without ceasing to
    // be NaN.
    expectLanes(
        "abs", [](Float4 a, Float4) { return abs(a); }, [](float a, float) { return std::copysign(a, 1.0f); });
    // Flips the sign bit even of zeros and NaN. Subtracting from zero would not do, since 0 - 0 is
    // +0.
    expectLanes(
        "neg", [](Float4 a, Float4) { return -a; },
        [](float a, float) { return std::copysign(a, std::signbit(a) ? 1.0f : -1.0f); });
}

// With a NaN in a lane every comparison is false except "!=", so "<" and ">=" are not complements
// and each operator needs its own check.
TEST(Simd, ComparisonsSelectsAndMasks) {
    expectMask(
        "<", [](Float4 a, Float4 b) { return a < b; }, [](float a, float b) { return a < b; });
    expectMask(
        "<=", [](Float4 a, Float4 b) { return a <= b; }, [](float a, float b) { return a <= b; });
    expectMask(
        ">", [](Float4 a, Float4 b) { return a > b; }, [](float a, float b) { return a > b; });
    expectMask(
        ">=", [](Float4 a, Float4 b) { return a >= b; }, [](float a, float b) { return a >= b; });
    expectMask(
        "==", [](Float4 a, Float4 b) { return a == b; }, [](float a, float b) { return a == b; });
    expectMask(
        "!=", [](Float4 a, Float4 b) { return a != b; }, [](float a, float b) { return a != b; });
    // The first operand is the one negated. Taking "<" away from "<=" leaves the equal lanes, such
    // as the -2.5 pair of the first row.
    expectMask(
        "andNot", [](Float4 a, Float4 b) { return andNot(a < b, a <= b); },
        [](float a, float b) { return !(a < b) && a <= b; });
    expectLanes(
        "select", [](Float4 a, Float4 b) { return select(a < b, a, b); },
        [](float a, float b) { return a < b ? a : b; });
    // Lanes that are not kept must be +0 exactly, as the bits are compared.
    expectLanes(
        "keepIf", [](Float4 a, Float4 b) { return keepIf(a >= b, a); },
        [](float a, float b) { return a >= b ? a : 0.0f; });

    // Covers all 16 masks through complement, store and load. For m = 5, lanes 0 and 2 are true
    // and the complement is 10.
    for (int m = 0; m < 16; ++m) {
        EXPECT_EQ(bits(Mask4::fromBits(m)), m);
        EXPECT_EQ(bits(~Mask4::fromBits(m)), 15 - m);
        int32_t stored[4];
        Mask4::fromBits(m).store(stored);
        EXPECT_EQ(bits(Mask4::load(stored)), m);
        // The true lanes hold small, negative and large values, so a load that looked only at the
        // sign bit or the lowest bit would fail.
        const int32_t ints[4] = {m & 1 ? 5 : 0, m & 2 ? -7 : 0, m & 4 ? 1 << 30 : 0, m & 8 ? 1 : 0};
        EXPECT_EQ(bits(Mask4::load(ints)), m) << "any nonzero int is true";
    }
}

TEST(Simd, IntLanes) {
    int32_t out[4];
    (shiftRight(Int4(-1, 6, 7, 1 << 31), 1) + Int4(1)).store(out);
    EXPECT_EQ(out[0], 0x80000000);  // logical shift: 0x7FFFFFFF + 1
    // The shift drops the low bit, so 6 and 7 both become 3 and then 4.
    EXPECT_EQ(out[1], 4);
    EXPECT_EQ(out[2], 4);
    EXPECT_EQ(out[3], 0x40000001);
    // Lane 0 is the lowest bit: the equal lanes 0 and 2 give 0101.
    EXPECT_EQ(bits(Int4(3, 4, 3, 0) == Int4(3)), 0b0101);
    // A true lane turns into all ones, so the masked value is 9 in lanes 0 and 1 and 0 elsewhere.
    // The select then puts 1 into lanes 1 and 2, giving 9, 1, 1, 0.
    select(Mask4::fromBits(0b0110), Int4(1), toInt(Mask4::fromBits(0b0011)) & Int4(9)).store(out);
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[2], 1);
    EXPECT_EQ(out[3], 0);
    // Bit patterns, not values: -0 differs from +0, a NaN equals itself.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(bits(bitsOf(Float4(-0.0f, nan, 1.5f, 0.0f)) == bitsOf(Float4(0.0f, nan, 1.5f, 0.0f))), 0b1110);
    bitsOf(Float4(1.0f)).store(out);
    EXPECT_EQ(out[0], 0x3F800000);
}

TEST(Simd, LanesBroadcastsAndPackedTriples) {
    const Float4 v(3.0f, -1.0f, kInf, 2.0f);
    EXPECT_EQ(broadcast<2>(v).first(), kInf);
    EXPECT_EQ(minLane(v), -1.0f);
    EXPECT_EQ(maxLane(v), kInf);
    EXPECT_EQ(v.first(), 3.0f);

    float packed[12], back[12] = {};
    // Each value is its index plus 0.5, so a lane tells where it came from. The triples lie one
    // after another: lane 3 of y is element 10, hence 10.5.
    for (int k = 0; k < 12; ++k) packed[k] = static_cast<float>(k) + 0.5f;
    Float4 x, y, z;
    loadPacked3(packed, x, y, z);
    alignas(16) float lane[4];
    y.store(lane);
    EXPECT_EQ(lane[0], 1.5f);
    EXPECT_EQ(lane[3], 10.5f);
    storePacked3(back, x, y, z);
    EXPECT_EQ(std::memcmp(packed, back, sizeof back), 0);
    float pairs[8];
    // Pairs alternate x and z by lane, so the last one is z of lane 3, element 11 of the packed
    // input.
    storePacked2(pairs, x, z);
    EXPECT_EQ(pairs[0], 0.5f);
    EXPECT_EQ(pairs[1], 2.5f);
    EXPECT_EQ(pairs[7], 11.5f);
}

TEST(Simd, TriplesFromFourPlaces) {
    const float a[4] = {1, 2, 3, 99}, b[4] = {4, 5, 6, 99}, c[4] = {7, 8, 9, 99}, d[4] = {10, 11, 12, 99};
    Float4 x, y, z;
    // Place k fills lane k, and component axis of it is 3k + axis + 1; lane 2 of y is 8, for
    // instance. The fourth float of each place is 99, so it would show if it slipped into a
    // result.
    loadTriples(a, b, c, d, x, y, z);
    float out[3][4];
    x.store(out[0]);
    y.store(out[1]);
    z.store(out[2]);
    for (int k = 0; k < 4; ++k)
        for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(out[axis][k], 3 * k + axis + 1) << "lane " << k;
}

// The quaternion rotation against glm's, lane by lane.
TEST(Simd, RotationIsGlmsBitForBit) {
    const Quat q = glm::normalize(Quat(0.9f, 0.1f, -0.3f, 0.2f));
    const Vec3 vs[4] = {{1, 0, 0}, {0.3f, -2, 5}, {-1e-3f, 7, 0.25f}, {0, 0, 1}};
    // Turns four vectors into one register per axis, the form the rotation works on; storePacked3
    // turns the result back into triples.
    const Float4x3 v{Float4(vs[0].x, vs[1].x, vs[2].x, vs[3].x), Float4(vs[0].y, vs[1].y, vs[2].y, vs[3].y),
                     Float4(vs[0].z, vs[1].z, vs[2].z, vs[3].z)};
    float out[12];
    const Float4x3 r = rotate(splat3(q.x, q.y, q.z), Float4(q.w), v);
    storePacked3(out, r.x, r.y, r.z);
    for (int k = 0; k < 4; ++k) {
        // The reference is computed one vector at a time. Exact bits are asked for, so the vector
        // form must round at the same places as this product.
        const Vec3 want = q * vs[k];
        for (int a = 0; a < 3; ++a)
            EXPECT_EQ(bitsOf(out[3 * k + a]), bitsOf(want[a])) << "vector " << k << " axis " << a;
    }
}

// Builds that can use a vector unit do: x86-64 and arm64 take the vector forms unless ESCAPE_SCALAR asks
// for the plain ones.
TEST(Simd, VectorBackEndWhereTheProcessorHasOne) {
#if defined(ESCAPE_SCALAR)
    // This branch comes first so that the request for plain code wins on any processor.
    EXPECT_FALSE(kVector);
    EXPECT_STREQ(kBackend, "plain");
#elif defined(__x86_64__)
    EXPECT_STREQ(kBackend, "sse2");
#elif defined(__aarch64__)
    EXPECT_STREQ(kBackend, "neon");
#else
    GTEST_SKIP() << "no vector back end for this processor";
#endif
}

}  // namespace
}  // namespace platform::simd
