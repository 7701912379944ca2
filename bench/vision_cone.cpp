// The vision cone's cost: one 360-ray cast and the fan mesh rebuilt from it, in a house of 180 boxes (walls and
// furniture) and 20 capsules, and the whole frame around it. Every benchmark reports the heap allocations per
// iteration, counted by the replaced global operator new below; the cast and the mesh update must allocate
// nothing once their buffers have grown to the ray count.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "actions/FOV/DynamicVisionConeFov.h"
#include "platform/core/engine.h"
#include "platform/fsm/fsm.h"
#include "platform/physics/physics.h"

namespace {
uint64_t g_allocations = 0;  // benchmarks run on one thread
}

void* operator new(std::size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++g_allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace platform;

namespace {

// A 30 m square house: a 6 x 6 grid of 5 m rooms whose walls have door gaps, furniture scattered through the
// rooms, and people standing about. The enemy stands in a middle room, looking down a corridor of doors.
struct House {
    Engine engine;
    SceneObject* enemy = nullptr;
    StateMachine* brain = nullptr;
    DynamicVisionConeFov* cone = nullptr;
    int boxes = 0;
    int capsules = 0;

    House() {
        uint32_t seed = 12345;
        auto random = [&seed](float lo, float hi) {
            seed = seed * 1664525u + 1013904223u;
            return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
        };
        auto box = [this](Vec3 at, Vec3 size, int layer) {
            SceneObject& o = engine.createObject("Box");
            o.setPosition(at);
            o.setLayer(layer);
            o.addComponent<BoxCollider>().size = size;
            ++boxes;
        };
        // Walls: 7 lines each way, 6 segments per line, each segment 3.5 m of wall beside a 1.5 m door.
        for (int line = 0; line <= 6; ++line)
            for (int seg = 0; seg < 6; ++seg) {
                const float a = static_cast<float>(line) * 5.0f;
                const float b = static_cast<float>(seg) * 5.0f + 1.75f;
                box(Vec3(b, 1.25f, a), Vec3(3.5f, 2.5f, 0.2f), 0);
                box(Vec3(a, 1.25f, b), Vec3(0.2f, 2.5f, 3.5f), 0);
            }
        // Furniture until 180 boxes, on a layer of its own.
        while (boxes < 180)
            box(Vec3(random(0.5f, 29.5f), random(0.3f, 1.0f), random(0.5f, 29.5f)),
                Vec3(random(0.3f, 1.5f), random(0.4f, 2.0f), random(0.3f, 1.5f)), 8);
        for (; capsules < 20; ++capsules) {
            SceneObject& person = engine.createObject("Person");
            person.setPosition(Vec3(random(1.0f, 29.0f), 1.0f, random(1.0f, 29.0f)));
            person.setLayer(9);
            person.addComponent<Rigidbody>();
            person.addComponent<CapsuleCollider>().radius = 0.35f;
        }
        SceneObject& player = engine.createObject("Player");
        player.setTag("Player");
        player.setPosition(Vec3(14, 1, 21));
        player.addComponent<CapsuleCollider>();

        enemy = &engine.createObject("Enemy");
        enemy->setPosition(Vec3(12.5f, 1.0f, 12.5f));
        brain = &enemy->addComponent<StateMachine>("Brain");
        cone = &brain->addState("Watch").addAction<DynamicVisionConeFov>();
        cone->reset();
        cone->updateTypeSelect = updateType::AfterUpdates;
        cone->tag = std::string("Player");
        cone->insideFov.bind(*brain->addVariable("insideFov", false));
        cone->material.add(std::make_shared<Material>(Material{"Idle"}));
        // Start the machine, make the cone and grow every buffer to the ray count.
        engine.stepFrames(2);
    }
};

void reportAllocations(benchmark::State& state, uint64_t before) {
    state.counters["allocs/iter"] = benchmark::Counter(static_cast<double>(g_allocations - before) /
                                                       static_cast<double>(state.iterations()));
}

void BM_CastRays(benchmark::State& state) {
    House house;
    const uint64_t before = g_allocations;
    for (auto _ : state) {
        house.cone->CastRays();
        benchmark::DoNotOptimize(house.cone->hits.data());
    }
    reportAllocations(state, before);
    state.counters["rays"] = static_cast<double>(house.cone->hits.size());
    state.counters["colliders"] = static_cast<double>(house.engine.system<Physics>().colliderCount());
}
BENCHMARK(BM_CastRays);

void BM_CastRaysAndUpdateMesh(benchmark::State& state) {
    House house;
    const uint64_t before = g_allocations;
    for (auto _ : state) {
        house.cone->CastRays();
        house.cone->UpdateMesh();
        house.cone->UpdateMeshMaterial();
        benchmark::DoNotOptimize(house.cone->mesh->vertices().data());
    }
    reportAllocations(state, before);
    state.counters["vertices"] = static_cast<double>(house.cone->mesh->vertexCount());
}
BENCHMARK(BM_CastRaysAndUpdateMesh);

// The same work while the enemy turns, so that the cone's child moves every iteration.
void BM_TurningCastAndMesh(benchmark::State& state) {
    House house;
    float yaw = 0;
    const uint64_t before = g_allocations;
    for (auto _ : state) {
        yaw += 1.0f;
        house.enemy->setEulerAngles(Vec3(0, yaw, 0));
        house.cone->CastRays();
        house.cone->UpdateMesh();
        benchmark::DoNotOptimize(house.cone->mesh->vertices().data());
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_TurningCastAndMesh);

// A whole engine frame with the cone's machine in it (cast and mesh in the after-updates pass).
void BM_Frame(benchmark::State& state) {
    House house;
    const uint64_t before = g_allocations;
    for (auto _ : state) house.engine.step();
    reportAllocations(state, before);
}
BENCHMARK(BM_Frame);

}  // namespace

BENCHMARK_MAIN();
