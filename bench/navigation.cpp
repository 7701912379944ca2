// Navigation and character movement in the benchmark house: the navigation-mesh build (the house, and a level
// of 100 houses), one crowd step of 50 agents walking between rooms, and one character-controller move.
#include <benchmark/benchmark.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "alloc_count/alloc_count.h"
#include "house.h"
#include "platform/nav/navigation.h"
#include "platform/physics/character_controller.h"

using namespace platform;

namespace {

constexpr float kDt = 0.02f;

// The house with a floor under it, and its navigation settings.
NavMeshSettings& furnish(Engine& engine, int housesPerSide = 1) {
    const float house = 32.0f;  // 30 m and a gap
    for (int i = 0; i < housesPerSide; ++i)
        for (int j = 0; j < housesPerSide; ++j) {
            const size_t first = engine.allObjects().size();
            bench::buildHouse(engine, 12345u + static_cast<uint32_t>(i * housesPerSide + j));
            const Vec3 offset(house * static_cast<float>(i), 0, house * static_cast<float>(j));
            for (size_t k = first; k < engine.allObjects().size(); ++k) {
                SceneObject& o = *engine.allObjects()[k];
                o.setPosition(o.position() + offset);
            }
        }
    const float side = house * static_cast<float>(housesPerSide);
    SceneObject& floor = engine.createObject("Floor");
    floor.setPosition(Vec3(side * 0.5f - 1.0f, -0.1f, side * 0.5f - 1.0f));
    floor.addComponent<BoxCollider>().size = Vec3(side, 0.2f, side);
    auto& settings = engine.createObject("Navigation").addComponent<NavMeshSettings>();
    settings.agentRadius = 0.35f;
    settings.cellSize = 0.1f;
    return settings;
}

void BM_NavMeshBuildHouse(benchmark::State& state) {
    Engine engine;
    NavMeshSettings& settings = furnish(engine);
    Navigation& nav = engine.system<Navigation>();
    for (auto _ : state)
        if (!nav.build(settings)) state.SkipWithError("the house gave no navigation mesh");
    state.counters["polygons"] = nav.polygonCount();
}
BENCHMARK(BM_NavMeshBuildHouse)->Unit(benchmark::kMillisecond);

void BM_NavMeshBuildLevel(benchmark::State& state) {
    Engine engine;
    NavMeshSettings& settings = furnish(engine, 10);
    settings.cellSize =
        0.2f;  // a level's cells are coarser than a room's: 10 times the house's area in 2.5 x fewer cells
    Navigation& nav = engine.system<Navigation>();
    for (auto _ : state)
        if (!nav.build(settings)) state.SkipWithError("the level gave no navigation mesh");
    state.counters["polygons"] = nav.polygonCount();
}
BENCHMARK(BM_NavMeshBuildLevel)->Unit(benchmark::kMillisecond)->Iterations(2);

// Points on the mesh near the room centres of the house that paths join (furniture closes a few doors and
// stands on a few centres): the agents' destinations, so that no request has a warning to log.
std::vector<Vec3> rooms(const Navigation& nav) {
    std::vector<Vec3> out;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            Vec3 p(5.0f * static_cast<float>(i) + 2.5f, 1.0f, 5.0f * static_cast<float>(j) + 2.5f);
            if (!nav.nearestPoint(p, 1.5f, p)) continue;
            p.y += 1.0f;
            if (out.empty() || nav.pathExists(out.front(), p)) out.push_back(p);
        }
    return out;
}

void BM_CrowdUpdate(benchmark::State& state) {
    Engine engine;
    engine.setFrameDuration(kDt);
    NavMeshSettings& settings = furnish(engine);
    Navigation& nav = engine.system<Navigation>();
    if (!nav.build(settings)) return state.SkipWithError("the house gave no navigation mesh");
    bench::Lcg random{99};
    const std::vector<Vec3> places = rooms(nav);
    auto room = [&] { return places[static_cast<size_t>(random(0.0f, 0.999f) * static_cast<float>(places.size()))]; };
    state.counters["rooms"] = static_cast<double>(places.size());
    std::vector<NavAgent*> agents;
    for (int i = 0; i < state.range(0); ++i) {
        SceneObject& o = engine.createObject("Agent");
        o.setPosition(room());
        auto& a = o.addComponent<NavAgent>();
        a.speed = 2.5f;
        a.setDestination(room());
        agents.push_back(&a);
    }
    auto step = [&] {
        for (NavAgent* a : agents)
            if (!a->pathPending && a->remainingDistance() < 0.6f) a->setDestination(room());
        nav.walk(kDt);
    };
    for (int i = 0; i < 200; ++i) step();  // everyone under way, every buffer at its size
    uint64_t allocated = 0;
    for (auto _ : state) {
        const uint64_t before = alloc_count::allocations();
        step();
        allocated += alloc_count::allocations() - before;
    }
    state.counters["allocs_per_step"] = static_cast<double>(allocated) / static_cast<double>(state.iterations());
    if (allocated) state.SkipWithError("a steady-state crowd step allocated");
    if (!engine.log().lines().empty()) state.SkipWithError(engine.log().lines().front().text.c_str());
}
BENCHMARK(BM_CrowdUpdate)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_ControllerMove(benchmark::State& state) {
    Engine engine;
    engine.setFrameDuration(1.0 / 60.0);
    furnish(engine);
    SceneObject& player = engine.createObject("Player");
    player.setPosition(Vec3(2.5f, 1.0f, 2.5f));
    auto& cc = player.addComponent<CharacterController>();
    cc.radius = 0.35f;
    engine.step();
    float angle = 0;
    const uint64_t before = alloc_count::allocations();
    for (auto _ : state) {
        // Round and round the first room, into its walls and furniture.
        angle += 0.05f;
        cc.Move(Vec3(std::sin(angle), -0.1f, std::cos(angle)) * (4.0f / 60.0f));
    }
    state.counters["allocs_per_move"] =
        static_cast<double>(alloc_count::allocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ControllerMove)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
