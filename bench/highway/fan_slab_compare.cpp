// The fan cast's hottest kernel, the slab test of four (or more) rays against one box, written once against
// the engine's vector layer and once against Highway (libhwy-dev), to decide between the two. Highway is not
// a dependency of the project: this program is built by hand (see scripts/compare_highway.sh) and only
// measures. Both forms keep the exact tests' rules: min and max by their comparison, no fused multiply-add.
//
// Each form casts 360 rays (a 90 degree fan in quarter degrees) against 64 aligned boxes and keeps each ray's
// nearest entry distance; the results must agree bit for bit with the plain loop.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this file again for each target it compiles, by this name, so the name
// has to resolve on the include path. Whatever stands outside the SLAB_COMPARE_BOX and HWY_ONCE
// guards is compiled once per target.
#define HWY_TARGET_INCLUDE "fan_slab_compare.cpp"
#include <hwy/foreach_target.h>  // must come before highway.h
#include <hwy/highway.h>

#include <cmath>
#include <cstddef>
#include <limits>

#ifndef SLAB_COMPARE_BOX
#define SLAB_COMPARE_BOX
// Defined once despite the repeated inclusion, and outside the per-target namespace, so that every
// form takes the same type.
struct SlabBox {
    float lo[3], hi[3];   // slab bounds relative to the origin
    bool parallelOut[3];  // a ray parallel to that axis misses
};
#endif

HWY_BEFORE_NAMESPACE();
namespace slab_compare {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// best is input as well as output: it holds each ray's distance limit on entry and is only ever
// lowered. Whole vectors are loaded and stored, so the arrays must extend to rays rounded up to
// the lane count: with 16 lanes and 360 rays the last step starts at 352 and touches 352 to 367.
void NearestEntry(const float* const dir[3], const float* const inv[3], size_t rays, const SlabBox* boxes, size_t count,
                  float* best) {
    const hn::ScalableTag<float> d;
    const size_t lanes = hn::Lanes(d);
    const auto inf = hn::Set(d, std::numeric_limits<float>::infinity());
    const auto zero = hn::Zero(d);
    for (size_t k = 0; k < rays; k += lanes) {
        auto nearest = hn::LoadU(d, best + k);
        for (size_t b = 0; b < count; ++b) {
            const SlabBox& box = boxes[b];
            auto tEnter = hn::Neg(inf), tExit = inf;
            auto fail = hn::Lt(inf, zero);  // all false
            for (int a = 0; a < 3; ++a) {
                const auto da = hn::LoadU(d, dir[a] + k), ia = hn::LoadU(d, inv[a] + k);
                // A zero direction has an infinite inverse, which times a bound of 0 gives NaN.
                // Such lanes are kept out of both interval updates below and judged by parallelOut
                // alone.
                const auto parallel = hn::Eq(da, zero);
                if (box.parallelOut[a]) fail = hn::Or(fail, parallel);
                const auto t1 = hn::Mul(hn::Set(d, box.lo[a]), ia), t2 = hn::Mul(hn::Set(d, box.hi[a]), ia);
                // A negative inverse swaps the bounds: lo 1, hi 2 and inverse -0.5 give t1 = -0.5
                // and t2 = -1, so tNear is -1 and tFar -0.5. On a tie or a NaN the comparison is
                // false, which picks t1 here and t2 for tFar, as the ternaries in agree() do.
                const auto tNear = hn::IfThenElse(hn::Lt(t2, t1), t2, t1);
                const auto tFar = hn::IfThenElse(hn::Gt(t1, t2), t1, t2);
                // AndNot inverts its first operand: the lanes that are not parallel and whose
                // entry moves later.
                const auto enter = hn::AndNot(parallel, hn::Gt(tNear, tEnter));
                tEnter = hn::IfThenElse(enter, tNear, tEnter);
                tExit = hn::IfThenElse(parallel, tExit, hn::IfThenElse(hn::Lt(tFar, tExit), tFar, tExit));
            }
            // A negative entry, as when the origin lies inside the box, is no hit. Padding lanes
            // have three zero directions, so their tEnter stays at minus infinity and they fail
            // here too.
            const auto hit =
                hn::AndNot(fail, hn::And(hn::And(hn::Le(tEnter, tExit), hn::Ge(tEnter, zero)), hn::Ne(tEnter, inf)));
            nearest = hn::IfThenElse(hn::And(hit, hn::Lt(tEnter, nearest)), tEnter, nearest);
        }
        hn::StoreU(nearest, d, best + k);
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace slab_compare
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/core/simd.h"

namespace slab_compare {
// Builds the table of per-target functions that HWY_DYNAMIC_DISPATCH picks from, so it has to
// follow the compilation of all targets.
HWY_EXPORT(NearestEntry);

namespace {
using namespace platform::simd;

// The same steps at a fixed width of 4. As 360 is a multiple of 4, this form never touches the
// scene's padding.
void layerNearestEntry(const float* const dir[3], const float* const inv[3], size_t rays, const SlabBox* boxes,
                       size_t count, float* best) {
    const Float4 inf(std::numeric_limits<float>::infinity()), zero = Float4::zero();
    for (size_t k = 0; k < rays; k += 4) {
        Float4 nearest = Float4::load(best + k);
        for (size_t b = 0; b < count; ++b) {
            const SlabBox& box = boxes[b];
            Float4 tEnter = -inf, tExit = inf;
            Mask4 fail = Mask4::none();
            for (int a = 0; a < 3; ++a) {
                const Float4 da = Float4::load(dir[a] + k), ia = Float4::load(inv[a] + k);
                const Mask4 parallel = da == zero;
                if (box.parallelOut[a]) fail = fail | parallel;
                const Float4 t1 = Float4(box.lo[a]) * ia, t2 = Float4(box.hi[a]) * ia;
                // The operands stand in the order of the comparisons in NearestEntry; swapping
                // them could change which zero or NaN comes through.
                const Float4 tNear = min(t2, t1), tFar = max(t1, t2);
                const Mask4 enter = andNot(parallel, tNear > tEnter);
                tEnter = select(enter, tNear, tEnter);
                tExit = select(parallel, tExit, min(tFar, tExit));
            }
            const Mask4 hit = andNot(fail, (tEnter <= tExit) & (tEnter >= zero) & (tEnter != inf));
            nearest = select(hit & (tEnter < nearest), tEnter, nearest);
        }
        nearest.store(best + k);
    }
}

struct Scene {
    static constexpr size_t kRays = 360, kPadded = 368;  // room for 16 lanes
    std::vector<float> dir[3], inv[3], best;
    std::vector<SlabBox> boxes;
    // These point into the vectors above, so a copied Scene would still refer to the buffers of
    // its source.
    const float* dirs[3];
    const float* invs[3];
    Scene() {
        for (int a = 0; a < 3; ++a) dir[a].assign(kPadded, 0.0f), inv[a].assign(kPadded, 0.0f);
        for (size_t i = 0; i < kRays; ++i) {
            // Runs from -45 to 44.75 degrees. Ray 180 has angle 0 and so a zero x direction, and
            // every ray has a zero y direction, so the parallel case is exercised.
            const float angle = (-45.0f + 0.25f * static_cast<float>(i)) * 3.14159265f / 180.0f;
            dir[0][i] = std::sin(angle);
            dir[2][i] = std::cos(angle);
        }
        for (int a = 0; a < 3; ++a) {
            for (size_t i = 0; i < kPadded; ++i) inv[a][i] = 1.0f / dir[a][i];
            dirs[a] = dir[a].data();
            invs[a] = inv[a].data();
        }
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> u(-12.0f, 12.0f);
        for (int b = 0; b < 64; ++b) {
            SlabBox box;
            for (int a = 0; a < 3; ++a) {
                // Boxes are centred on y = 0, the plane of the fan; half sizes lie between 0.2 and
                // 1.4.
                const float c = a == 1 ? 0.0f : u(rng), h = 0.2f + std::abs(u(rng)) * 0.1f;
                box.lo[a] = c - h;
                box.hi[a] = c + h;
                // True when the slab does not contain the origin: centre 3 and half size 1 span 2
                // to 4, which a parallel ray never enters.
                box.parallelOut[a] = std::abs(c) > h;
            }
            boxes.push_back(box);
        }
        best.assign(kPadded, 15.0f);
    }
    // Needed before every cast, since the kernels only lower best and would otherwise start from
    // the previous result.
    void reset() { std::fill(best.begin(), best.end(), 15.0f); }
};

Scene& scene() {
    static Scene s;
    return s;
}

template <class Kernel>
void run(benchmark::State& state, Kernel kernel) {
    Scene& s = scene();
    for (auto _ : state) {
        s.reset();
        kernel(s.dirs, s.invs, Scene::kRays, s.boxes.data(), s.boxes.size(), s.best.data());
        benchmark::DoNotOptimize(s.best.data());
    }
    // The inverted rate is seconds divided by this value, and the 1e-9 turns it into nanoseconds.
    // One iteration tests 360 * 64 = 23040 pairs, so 23.04 microseconds per iteration reads as 1.
    state.counters["ns_per_ray_box"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * Scene::kRays * s.boxes.size() * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Layer(benchmark::State& state) { run(state, layerNearestEntry); }
void BM_HighwayStatic(benchmark::State& state) { run(state, HWY_STATIC_DISPATCH(NearestEntry)); }
void BM_HighwayDynamic(benchmark::State& state) {
    // Highway gives better targets lower bits, so the lowest set bit names the best one: 1100 &
    // ~1011 leaves 0100.
    state.SetLabel(hwy::TargetName(static_cast<uint32_t>(hwy::SupportedTargets() & ~(hwy::SupportedTargets() - 1))));
    run(state, HWY_DYNAMIC_DISPATCH(NearestEntry));
}
BENCHMARK(BM_Layer);
BENCHMARK(BM_HighwayStatic);
BENCHMARK(BM_HighwayDynamic);

// Every form must give the plain loop's answer, bit for bit.
bool agree() {
    Scene& s = scene();
    std::vector<float> want(Scene::kPadded, 15.0f);
    for (size_t i = 0; i < Scene::kRays; ++i)
        for (const SlabBox& box : s.boxes) {
            float tEnter = -std::numeric_limits<float>::infinity(), tExit = std::numeric_limits<float>::infinity();
            bool fail = false;
            for (int a = 0; a < 3; ++a) {
                if (s.dir[a][i] == 0.0f) {
                    fail |= box.parallelOut[a];
                    continue;
                }
                // Multiplies by the stored inverse as the kernels do; dividing by the direction
                // could round differently and break the bitwise comparison.
                float t1 = box.lo[a] * s.inv[a][i], t2 = box.hi[a] * s.inv[a][i];
                const float tNear = t2 < t1 ? t2 : t1, tFar = t1 > t2 ? t1 : t2;
                if (tNear > tEnter) tEnter = tNear;
                tExit = tFar < tExit ? tFar : tExit;
            }
            if (!fail && tEnter <= tExit && tEnter >= 0 && tEnter != std::numeric_limits<float>::infinity() &&
                tEnter < want[i])
                want[i] = tEnter;
        }
    bool ok = true;
    auto check = [&](const char* name, auto kernel) {
        s.reset();
        kernel(s.dirs, s.invs, Scene::kRays, s.boxes.data(), s.boxes.size(), s.best.data());
        // Compares bits, so +0 and -0 count as different; the padding past kRays is left out.
        if (std::memcmp(s.best.data(), want.data(), Scene::kRays * sizeof(float)) != 0) {
            std::fprintf(stderr, "%s differs from the plain loop\n", name);
            ok = false;
        }
    };
    check("layer", layerNearestEntry);
    check("highway static", HWY_STATIC_DISPATCH(NearestEntry));
    check("highway dynamic", HWY_DYNAMIC_DISPATCH(NearestEntry));
    return ok;
}

}  // namespace
}  // namespace slab_compare

int main(int argc, char** argv) {
    // A mismatch ends the program before anything is timed.
    if (!slab_compare::agree()) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
#endif  // HWY_ONCE
