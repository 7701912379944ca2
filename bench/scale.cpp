// How the costs grow with the work: the cone cast in levels of 1, 10 and 100 benchmark houses side by side,
// the load of a scene file of 100,000 box colliders (read, checked, built and brought to life, as escape-sim
// loads it), and the memory a collider costs once the world holds it.
//
// Figures scripts/run_bench.sh reads: ns_per_ray of BM_ConeCastHouses/houses:N, real_time (ms) of
// BM_LoadScene100k, bytes_per_collider of BM_MemoryPerCollider.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "alloc_count/alloc_count.h"
#include "cone_level.h"
#include "platform/core/engine.h"
#include "platform/fsm/fsm.h"
#include "platform/physics/physics.h"
#include "sim/catalog.h"
#include "sim/scene_loader.h"

using namespace platform;

namespace {

constexpr int kColliders = 100000;

void BM_ConeCastHouses(benchmark::State& state) {
    bench::ConeLevel level(static_cast<int>(state.range(0)));
    float yaw = 0;
    size_t rays = 0;
    const uint64_t before = alloc_count::allocations();
    for (auto _ : state) {
        level.turnAndCast(yaw);
        rays += level.cone->hits.size();
        benchmark::DoNotOptimize(level.cone->hits.data());
    }
    state.counters["allocs/iter"] =
        static_cast<double>(alloc_count::allocations() - before) / static_cast<double>(state.iterations());
    state.counters["colliders"] = level.counts.boxes + level.counts.capsules + 1;
    state.counters["ns_per_ray"] =
        benchmark::Counter(static_cast<double>(rays) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ConeCastHouses)->ArgName("houses")->Arg(1)->Arg(10)->Arg(100);

// A scene file as a designer would write one for a big level: one object per box, each with its collider.
// Written once per run, removed at exit.
struct TempFile {
    std::filesystem::path path;
    ~TempFile() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

std::filesystem::path writeBigScene() {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("escape_bench_" + std::to_string(getpid()) + "_100k.json");
    std::ofstream out(file);
    out << "{ \"scene\": \"Big\", \"objects\": [\n";
    bench::Lcg random{4242};
    char line[256];
    for (int i = 0; i < kColliders; ++i) {
        std::snprintf(line, sizeof line,
                      "%s{ \"name\": \"Box%d\", \"layer\": %d, \"position\": [%.3f, %.3f, %.3f], \"components\": "
                      "[ { \"type\": \"BoxCollider\", \"size\": [%.2f, %.2f, %.2f] } ] }\n",
                      i ? "," : " ", i, i % 3 == 0 ? 8 : 0, random(0, 1000), random(0.2f, 2), random(0, 1000),
                      random(0.2f, 2), random(0.2f, 3), random(0.2f, 2));
        out << line;
    }
    out << "] }\n";
    if (!out) throw std::runtime_error(file.string() + ": cannot be written");
    return file;
}

// Read, check (the scene is built once in a scratch engine and thrown away, as escape-sim checks every scene
// before the first frame), build and bring to life in the first frame. Teardown is not timed.
void BM_LoadScene100k(benchmark::State& state) {
    static const TempFile temp{writeBigScene()};
    const std::filesystem::path& file = temp.path;
    sim::Catalog catalog;
    sim::registerAll(catalog);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto engine = std::make_unique<Engine>();
        const sim::SceneFile scene = sim::readSceneFile(file);
        const auto read = std::chrono::steady_clock::now();
        sim::validateScene(scene, catalog);
        const auto checked = std::chrono::steady_clock::now();
        engine->addScene(0, scene.name, sim::sceneBuilder(scene, catalog));
        engine->loadScene(0);
        engine->step();
        const double colliders = static_cast<double>(engine->system<Physics>().colliderCount());
        const auto loaded = std::chrono::steady_clock::now();
        engine.reset();
        const auto gone = std::chrono::steady_clock::now();
        auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
        state.SetIterationTime(std::chrono::duration<double>(loaded - start).count());
        state.counters["colliders"] = colliders;
        state.counters["read_ms"] = ms(start, read);
        state.counters["check_ms"] = ms(read, checked);
        state.counters["build_ms"] = ms(checked, loaded);
        state.counters["teardown_ms"] = ms(loaded, gone);
        if (colliders != kColliders) state.SkipWithError("the scene did not come up with every collider");
    }
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(file)) / (1 << 20);
}
BENCHMARK(BM_LoadScene100k)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Heap bytes in use (small blocks and mapped ones): unlike the process's resident size, this does not depend
// on what earlier benchmarks of the run freed and the allocator kept.
double heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks) + static_cast<double>(m.hblkhd);
}

// Memory of 100,000 box colliders on their objects, after the first query has built the world, per
// collider: object, component, physics entry and world record together.
void BM_MemoryPerCollider(benchmark::State& state) {
    for (auto _ : state) {
        const double before = heapInUse();
        auto engine = std::make_unique<Engine>();
        bench::Lcg random{99};
        for (int i = 0; i < kColliders; ++i) {
            SceneObject& o = engine->createObject("Box" + std::to_string(i));
            o.setPosition(Vec3(random(0, 1000), random(0.2f, 2), random(0, 1000)));
            o.addComponent<BoxCollider>().size = Vec3(random(0.2f, 2), random(0.2f, 3), random(0.2f, 2));
        }
        engine->step();
        RaycastHit hit;
        engine->system<Physics>().raycast(Vec3(500, 1, -1), Vec3(0, 0, 1), hit);
        const double after = heapInUse();
        state.counters["bytes_per_collider"] = (after - before) / kColliders;
        state.counters["colliders"] = static_cast<double>(engine->system<Physics>().colliderCount());
    }
}
BENCHMARK(BM_MemoryPerCollider)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
