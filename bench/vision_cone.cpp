// The vision cone's cost: one 360-ray cast and the fan mesh rebuilt from it, in the house of bench/house.h
// (181 boxes and 20 capsules), through the real action in a state machine, and the whole frame around it.
// Every benchmark reports the heap allocations per iteration, counted by the replaced global operator new
// the cast and the mesh update must allocate nothing once their buffers have grown to the ray count.
//
// ns_per_ray (BM_ConeCast) is the figure scripts/run_bench.sh reports as cone_ns_per_ray; mesh_us
// (BM_MeshRebuild) is the mesh rebuild alone.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "actions/FOV/DynamicVisionConeFov.h"
#include "alloc_count/alloc_count.h"
#include "cone_level.h"
#include "platform/core/engine.h"
#include "platform/fsm/fsm.h"
#include "platform/physics/physics.h"

using namespace platform;

namespace {

// The enemy stands in a middle room of the house, looking down a corridor of doors.
struct House : bench::ConeLevel {
    House() : ConeLevel(1) {}
};

void reportAllocations(benchmark::State& state, uint64_t before) {
    state.counters["allocs/iter"] = benchmark::Counter(static_cast<double>(alloc_count::allocations() - before) /
                                                       static_cast<double>(state.iterations()));
}

// One cast of the default cone (360 rays, 15 m), the enemy turning a little between casts so that the fan
// meets the house anew every time.
void BM_ConeCast(benchmark::State& state) {
    House house;
    float yaw = 0;
    size_t rays = 0;
    const uint64_t before = alloc_count::allocations();
    for (auto _ : state) {
        // Turning is part of the figure (a few tens of nanoseconds): pausing the clock would cost more.
        house.turnAndCast(yaw);
        rays += house.cone->hits.size();
        benchmark::DoNotOptimize(house.cone->hits.data());
    }
    reportAllocations(state, before);
    state.counters["rays"] = static_cast<double>(house.cone->hits.size());
    state.counters["boxes"] = house.counts.boxes;
    state.counters["capsules"] = house.counts.capsules;
    state.counters["ns_per_ray"] =
        benchmark::Counter(static_cast<double>(rays) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ConeCast);

// The mesh rebuild alone (361 vertices, 359 triangles: upload, normals, bounds) from the records of one cast.
// The enemy steps back and forth, so the cone's child moves and every vertex changes: the rebuild is made in
// full, reading the points from the records. BM_MeshUnchanged leaves it standing: the records' points are
// compared with the last build's and only the upload follows.
void meshUpdates(benchmark::State& state, bool moving) {
    House house;
    house.cone->CastRays();
    const Vec3 at = house.enemy->position();
    int k = 0;
    const uint64_t before = alloc_count::allocations();
    for (auto _ : state) {
        if (moving) house.enemy->setPosition(at + Vec3((++k & 1) ? 0.01f : 0.0f, 0, 0));
        house.cone->UpdateMesh();
        benchmark::DoNotOptimize(house.cone->mesh->vertices().data());
    }
    reportAllocations(state, before);
    state.counters["vertices"] = static_cast<double>(house.cone->mesh->vertexCount());
    state.counters["mesh_us"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_MeshRebuild(benchmark::State& state) { meshUpdates(state, true); }
void BM_MeshUnchanged(benchmark::State& state) { meshUpdates(state, false); }
BENCHMARK(BM_MeshUnchanged);
BENCHMARK(BM_MeshRebuild);

// Casts while a person far behind the enemy steps back and forth: the world changes every time, so every
// cast is made in full (with the fan's directions kept, as the enemy does not turn).
void BM_CastRays(benchmark::State& state) {
    House house;
    SceneObject* person = house.engine.find("Person");
    const Vec3 at = person->position();
    int k = 0;
    const uint64_t before = alloc_count::allocations();
    for (auto _ : state) {
        person->setPosition(at + Vec3(0, 0, (++k & 1) ? 0.01f : 0.0f));
        house.cone->CastRays();
        benchmark::DoNotOptimize(house.cone->hits.data());
    }
    reportAllocations(state, before);
    state.counters["rays"] = static_cast<double>(house.cone->hits.size());
    state.counters["colliders"] = static_cast<double>(house.engine.system<Physics>().colliderCount());
}
BENCHMARK(BM_CastRays);

// Casts with nothing changed since the last: the records are kept as they are.
void BM_CastRaysUnchanged(benchmark::State& state) {
    House house;
    for (auto _ : state) {
        house.cone->CastRays();
        benchmark::DoNotOptimize(house.cone->hits.data());
    }
}
BENCHMARK(BM_CastRaysUnchanged);

void BM_CastRaysAndUpdateMesh(benchmark::State& state) {
    House house;
    SceneObject* person = house.engine.find("Person");
    const Vec3 at = person->position();
    int k = 0;
    const uint64_t before = alloc_count::allocations();
    for (auto _ : state) {
        person->setPosition(at + Vec3(0, 0, (++k & 1) ? 0.01f : 0.0f));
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
    const uint64_t before = alloc_count::allocations();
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
    const uint64_t before = alloc_count::allocations();
    for (auto _ : state) house.engine.step();
    reportAllocations(state, before);
}
BENCHMARK(BM_Frame);

}  // namespace

BENCHMARK_MAIN();
