// Physics queries through the engine's facade (scene colliders -> collision world), as the vision cone and
// the camera collider use them: ns per ray on a few hundred colliders, and the allocations per query, which
// must be zero.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "alloc_count/alloc_count.h"
#include "platform/physics/physics.h"

namespace {

using namespace platform;

// A 60 x 60 m level: walls, pillars and a few bodies of capsules, on layers 0, 8 and 9; some triggers.
struct Level {
    Engine engine;
    Physics& physics = engine.system<Physics>();
    std::vector<SceneObject*> movers;

    explicit Level(int colliders) {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> pos(-30, 30), size(0.3f, 4), yaw(0, 360);
        for (int i = 0; i < colliders; ++i) {
            auto& o = engine.createObject("C");
            o.setPosition({pos(rng), 0, pos(rng)});
            o.setEulerAngles({0, yaw(rng), 0});
            o.setLayer(i % 3 == 0 ? 8 : i % 3 == 1 ? 0 : 9);
            switch (i % 4) {
                case 0:
                case 1: o.addComponent<BoxCollider>().size = {size(rng), 3, size(rng) * 0.3f}; break;
                case 2: o.addComponent<SphereCollider>().radius = size(rng) * 0.5f; break;
                case 3: {
                    o.addComponent<Rigidbody>();
                    o.addComponent<CapsuleCollider>().isTrigger = i % 8 == 3;
                    movers.push_back(&o);
                    break;
                }
            }
        }
        engine.step();
    }
};

// One vision-cone sweep: 360 rays over 90 degrees, 15 m, every layer but 2.
void BM_RaycastFan(benchmark::State& state) {
    Level level(static_cast<int>(state.range(0)));
    const bool moving = state.range(1) != 0;
    RaycastHit hit;
    long rays = 0, hits = 0, frame = 0;
    const std::uint64_t allocBefore = alloc_count::allocations();
    for (auto _ : state) {
        if (moving) {  // one body moves per sweep, as an enemy walks: the facade must resync it
            SceneObject* m = level.movers[static_cast<size_t>(frame++) % level.movers.size()];
            m->setPosition(m->position() + Vec3(0.01f, 0, 0));
        }
        for (int r = 0; r < 360; ++r) {
            float a = glm::radians(-45.0f + 0.25f * static_cast<float>(r));
            if (level.physics.raycast({0, 1, 0}, {std::sin(a), 0, std::cos(a)}, hit, 15)) ++hits;
        }
        rays += 360;
    }
    const std::uint64_t allocs = alloc_count::allocations() - allocBefore;
    state.counters["ns_per_ray"] =
        benchmark::Counter(static_cast<double>(rays), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["hit_ratio"] = static_cast<double>(hits) / static_cast<double>(rays);
    state.counters["allocs_per_query"] = static_cast<double>(allocs) / static_cast<double>(rays);
    if (allocs != 0) state.SkipWithError("raycast allocated");
}
// The same sweep straight on the collision world, to show what the facade adds.
void BM_RaycastFanKernelOnly(benchmark::State& state) {
    Level level(static_cast<int>(state.range(0)));
    const CollisionWorld& world = level.physics.world();
    RayHit hit;
    long rays = 0;
    for (auto _ : state) {
        for (int r = 0; r < 360; ++r) {
            float a = glm::radians(-45.0f + 0.25f * static_cast<float>(r));
            benchmark::DoNotOptimize(world.raycast({0, 1, 0}, {std::sin(a), 0, std::cos(a)}, 15, kDefaultRaycastLayers,
                                                   TriggerMode::UseGlobal, hit));
        }
        rays += 360;
    }
    state.counters["ns_per_ray"] =
        benchmark::Counter(static_cast<double>(rays), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RaycastFanKernelOnly)->Arg(300)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_RaycastFan)->Args({300, 0})->Args({300, 1})->Args({1000, 0})->Unit(benchmark::kMicrosecond);

// The camera collider's cast: radius 0.1 into a buffer of 4, triggers ignored.
void BM_SphereCastNonAlloc(benchmark::State& state) {
    Level level(static_cast<int>(state.range(0)));
    std::array<RaycastHit, 4> buffer;
    long casts = 0, found = 0;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> angle(0, 6.2831853f);
    std::vector<Vec3> dirs(256);
    for (auto& d : dirs) {
        float a = angle(rng);
        d = {std::sin(a), -0.1f, std::cos(a)};
    }
    level.physics.sphereCastNonAlloc({0, 1.5f, 0}, 0.1f, dirs[0], buffer, 6);  // sizes the facade's scratch
    const std::uint64_t allocBefore = alloc_count::allocations();
    for (auto _ : state) {
        const Vec3& d = dirs[static_cast<size_t>(casts) & 255];
        found += level.physics.sphereCastNonAlloc({0, 1.5f, 0}, 0.1f, d, buffer, 6, LayerMask::of({0, 8}).value,
                                                  TriggerMode::Ignore);
        ++casts;
    }
    const std::uint64_t allocs = alloc_count::allocations() - allocBefore;
    state.counters["hits_per_cast"] = static_cast<double>(found) / static_cast<double>(casts);
    state.counters["allocs_per_query"] = static_cast<double>(allocs) / static_cast<double>(casts);
    if (allocs != 0) state.SkipWithError("sphereCastNonAlloc allocated");
}
BENCHMARK(BM_SphereCastNonAlloc)->Arg(300)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
