// Collision queries on a furnished house: the vision-cone fan (360 rays of 15 m from one eye point), cast ray by
// ray and as a fan, the camera collider's buffered sphere cast, and the upkeep of the tree when people move.
// ns_per_ray is the time of one ray (the "s" that the counter prints stands for nanoseconds here).
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "platform/physics/collision.h"

namespace {

using namespace platform;

constexpr int kRaysPerFan = 360;
constexpr float kRayLength = 15.0f;

Quat yaw(float degrees) { return glm::angleAxis(glm::radians(degrees), Vec3(0, 1, 0)); }

// A one-storey house, 24 m by 18 m, split into six rooms and a corridor, with doorways, furniture (some of it
// turned), pillars and people. About 180 boxes and 20 capsules.
struct House {
    CollisionWorld world;
    std::vector<ProxyId> people;
    std::vector<ColliderDesc> peopleDescs;
    std::vector<Vec3> eyes;  // eye points inside rooms, clear of every collider
    std::vector<ColliderDesc> descs;
    int boxes = 0, capsules = 0;

    ProxyId box(Vec3 centre, Vec3 size, float yawDeg = 0, int layer = 0) {
        ColliderDesc d;
        d.type = ShapeType::Box;
        d.position = centre;
        d.size = size;
        d.rotation = yaw(yawDeg);
        d.layer = layer;
        d.userId = static_cast<uint32_t>(boxes + capsules);
        ++boxes;
        descs.push_back(d);
        return world.add(d);
    }
    ProxyId capsule(Vec3 centre, float radius, float height, int layer = 0) {
        ColliderDesc d;
        d.type = ShapeType::Capsule;
        d.position = centre;
        d.radius = radius;
        d.height = height;
        d.layer = layer;
        d.userId = static_cast<uint32_t>(boxes + capsules);
        ++capsules;
        descs.push_back(d);
        return world.add(d);
    }

    // A wall along x (alongX) or z from a to b at the other coordinate c, with doorways of 1 m at the given
    // positions: each solid stretch is one box, and a lintel spans each doorway.
    void wall(bool alongX, float a, float b, float c, std::initializer_list<float> doors) {
        const float h = 3.0f, t = 0.2f, door = 1.0f;
        float start = a;
        auto piece = [&](float from, float to, float y0, float y1) {
            float mid = (from + to) / 2, len = to - from;
            Vec3 centre = alongX ? Vec3(mid, (y0 + y1) / 2, c) : Vec3(c, (y0 + y1) / 2, mid);
            Vec3 size = alongX ? Vec3(len, y1 - y0, t) : Vec3(t, y1 - y0, len);
            box(centre, size);
        };
        for (float d : doors) {
            piece(start, d - door / 2, 0, h);
            piece(d - door / 2, d + door / 2, 2.1f, h);
            start = d + door / 2;
        }
        piece(start, b, 0, h);
    }

    House() {
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        // Shell: floor, ceiling, outer walls with a front door and windows' worth of gaps.
        box(Vec3(12, -0.1f, 9), Vec3(24.4f, 0.2f, 18.4f));
        box(Vec3(12, 3.1f, 9), Vec3(24.4f, 0.2f, 18.4f));
        wall(true, 0, 24, 0, {4, 12, 20});
        wall(true, 0, 24, 18, {4, 20});
        wall(false, 0, 18, 0, {9});
        wall(false, 0, 18, 24, {5, 13});
        // Inner walls: a corridor along x at z 8..10, three rooms on each side.
        wall(true, 0, 24, 8, {4, 12, 20});
        wall(true, 0, 24, 10, {4, 12, 20});
        for (float x : {8.0f, 16.0f}) {
            wall(false, 0, 8, x, {6});
            wall(false, 10, 18, x, {12});
        }
        // Furniture per room: a table with four chairs, a bed or sofa, shelves along a wall, boxes and clutter.
        const Vec3 rooms[] = {{4, 0, 4}, {12, 0, 4}, {20, 0, 4}, {4, 0, 14}, {12, 0, 14}, {20, 0, 14}};
        for (Vec3 r : rooms) {
            float turn = 30.0f * u(rng) - 15.0f;
            Vec3 table = r + Vec3(u(rng) - 0.5f, 0.375f, u(rng) - 0.5f);
            box(table, Vec3(1.6f, 0.75f, 0.9f), turn);
            for (int k = 0; k < 4; ++k) {
                float ang = turn + 90.0f * k;
                Vec3 off = yaw(ang) * Vec3(0, 0, 1.0f);
                box(table + off + Vec3(0, -0.15f, 0), Vec3(0.45f, 0.45f, 0.45f), ang);
                box(table + off * 1.2f + Vec3(0, 0.2f, 0), Vec3(0.45f, 0.5f, 0.06f), ang);  // chair back
            }
            box(r + Vec3(-2.5f, 0.3f, -2.5f), Vec3(2.0f, 0.6f, 1.6f));   // bed or sofa
            box(r + Vec3(-2.5f, 0.75f, -3.2f), Vec3(2.0f, 0.9f, 0.2f));  // its back
            for (int k = 0; k < 3; ++k) box(r + Vec3(-1.0f + 1.0f * k, 1.0f, 3.6f), Vec3(0.9f, 2.0f, 0.4f));  // shelves
            for (int k = 0; k < 8; ++k) {
                Vec3 p = r + Vec3(5.6f * u(rng) - 2.8f, 0, 5.6f * u(rng) - 2.8f);
                Vec3 s(0.3f + 0.6f * u(rng), 0.2f + 0.8f * u(rng), 0.3f + 0.6f * u(rng));
                p.y = s.y / 2;
                box(p, s, rng() % 2 ? 360.0f * u(rng) : 0.0f);
            }
        }
        // Corridor clutter and pillars.
        for (int k = 0; k < 6; ++k) box(Vec3(2 + 4.0f * k, 0.4f, 8.45f), Vec3(0.6f, 0.8f, 0.5f), 10.0f * k);
        for (float x : {6.0f, 14.0f, 22.0f}) {
            capsule(Vec3(x, 1.5f, 9.0f), 0.2f, 3.0f);
            capsule(Vec3(x - 4, 1.5f, 9.0f), 0.2f, 3.0f);
        }
        // People: layer 8, the camera's casts see them, and the vision cone is benchmarked with all layers.
        for (int k = 0; k < 14; ++k) {
            Vec3 r = rooms[k % 6];
            Vec3 p = r + Vec3(4.0f * u(rng) - 2.0f, 0.9f, 4.0f * u(rng) - 2.0f);
            ColliderDesc d;
            d.type = ShapeType::Capsule;
            d.position = p;
            d.radius = 0.3f;
            d.height = 1.8f;
            d.layer = 8;
            d.userId = static_cast<uint32_t>(boxes + capsules);
            ++capsules;
            descs.push_back(d);
            people.push_back(world.add(d));
            peopleDescs.push_back(d);
        }
        // Eye points: a grid over the rooms and corridor at 1.6 m, keeping those at least 0.3 m from every
        // collider (a ray would ignore a collider it starts in, which is not what a fan from an eye meets).
        for (float x = 1.5f; x < 23.0f; x += 3.1f)
            for (float z = 1.5f; z < 17.0f; z += 2.7f) {
                Vec3 e(x, 1.6f, z);
                bool clear = true;
                for (const ColliderDesc& d : descs) {
                    WorldShape w;
                    if (makeWorldShape(d, w) && distanceToShape(w, e) < 0.3f) clear = false;
                }
                if (clear) eyes.push_back(e);
            }
        world.commit();
    }
};

House& house() {
    static House h;
    return h;
}

// Fan directions for a given facing: from 45 degrees left to 44.75 right in steps of 0.25, horizontal.
std::array<Vec3, kRaysPerFan> fan(float facingDeg) {
    std::array<Vec3, kRaysPerFan> dirs;
    float angle = -45.0f;
    for (int i = 0; i < kRaysPerFan; ++i) {
        dirs[i] = yaw(facingDeg + angle) * Vec3(0, 0, 1);
        angle += 0.25f;
    }
    return dirs;
}

void BM_RayFan(benchmark::State& state) {
    House& h = house();
    std::vector<std::array<Vec3, kRaysPerFan>> fans;
    for (int f = 0; f < 8; ++f) fans.push_back(fan(45.0f * f));
    size_t k = 0, rays = 0, hits = 0;
    for (auto _ : state) {
        Vec3 eye = h.eyes[k % h.eyes.size()];
        const auto& dirs = fans[k % fans.size()];
        ++k;
        for (const Vec3& d : dirs) {
            RayHit hit;
            hits += h.world.raycast(eye, d, kRayLength, -1, TriggerMode::UseGlobal, hit);
            benchmark::DoNotOptimize(hit);
        }
        rays += kRaysPerFan;
    }
    state.counters["ns_per_ray"] =
        benchmark::Counter(static_cast<double>(rays) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["hit_fraction"] = static_cast<double>(hits) / static_cast<double>(rays);
    state.counters["eyes"] = static_cast<double>(h.eyes.size());
    state.counters["boxes"] = h.boxes;
    state.counters["capsules"] = h.capsules;
    state.SetItemsProcessed(static_cast<int64_t>(rays));
}
BENCHMARK(BM_RayFan);

// The same fans through raycastFan, cast sector-wise (see CollisionWorld::raycastFan).
void BM_RayFanPacked(benchmark::State& state) {
    House& h = house();
    std::vector<std::array<Vec3, kRaysPerFan>> fans;
    for (int f = 0; f < 8; ++f) fans.push_back(fan(45.0f * f));
    std::array<RayHit, kRaysPerFan> out;
    FanCaster caster;
    size_t k = 0, rays = 0, hits = 0;
    for (auto _ : state) {
        Vec3 eye = h.eyes[k % h.eyes.size()];
        const auto& dirs = fans[k % fans.size()];
        ++k;
        hits +=
            static_cast<size_t>(h.world.raycastFan(eye, dirs, {kRayLength, -1, TriggerMode::UseGlobal}, caster, out));
        benchmark::DoNotOptimize(out);
        rays += kRaysPerFan;
    }
    state.counters["ns_per_ray"] =
        benchmark::Counter(static_cast<double>(rays) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["hit_fraction"] = static_cast<double>(hits) / static_cast<double>(rays);
    state.SetItemsProcessed(static_cast<int64_t>(rays));
}
BENCHMARK(BM_RayFanPacked);

// The camera collider: from a look-at point 1.5 m up to a camera 4 m behind it, radius 0.1, into 4 hits,
// camera-obstructing layers only (the people are on another layer).
void BM_SphereCastAll4(benchmark::State& state) {
    House& h = house();
    const auto dirs = fan(0.0f);
    size_t k = 0, casts = 0, hits = 0;
    std::array<RayHit, 4> buffer;
    for (auto _ : state) {
        Vec3 eye = h.eyes[k % h.eyes.size()];
        Vec3 dir = dirs[(k * 37) % kRaysPerFan];
        ++k;
        hits += h.world.sphereCastAll(eye, 0.1f, -dir, 4.0f + 1.0f, 1, TriggerMode::Ignore, buffer);
        benchmark::DoNotOptimize(buffer);
        ++casts;
    }
    state.counters["hits_per_cast"] = static_cast<double>(hits) / static_cast<double>(casts);
    state.SetItemsProcessed(static_cast<int64_t>(casts));
}
BENCHMARK(BM_SphereCastAll4);

void BM_SphereCastNearest(benchmark::State& state) {
    House& h = house();
    const auto dirs = fan(0.0f);
    size_t k = 0;
    for (auto _ : state) {
        Vec3 eye = h.eyes[k % h.eyes.size()];
        Vec3 dir = dirs[(k * 37) % kRaysPerFan];
        ++k;
        RayHit hit;
        benchmark::DoNotOptimize(h.world.sphereCast(eye, 0.1f, -dir, 5.0f, 1, TriggerMode::Ignore, hit));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SphereCastNearest);

// One physics step's upkeep: every person moves a little, then the tree is refitted.
void BM_MovePeopleAndCommit(benchmark::State& state) {
    House h;  // its own copy: moving people must not change the other benchmarks' scene
    float t = 0;
    for (auto _ : state) {
        t += 0.02f;
        for (size_t i = 0; i < h.people.size(); ++i) {
            ColliderDesc d = h.peopleDescs[i];
            d.position += Vec3(std::sin(t + i) * 0.5f, 0, std::cos(t * 1.3f + i) * 0.5f);
            h.world.update(h.people[i], d);
        }
        h.world.commit();
    }
}
BENCHMARK(BM_MovePeopleAndCommit);

// A collider disabled and enabled again: its leaf is left vacant and taken back, so the tree is only refitted.
void BM_ToggleCollider(benchmark::State& state) {
    House h;
    ColliderDesc extra;
    extra.position = Vec3(12, 1, 9);
    for (auto _ : state) {
        ProxyId id = h.world.add(extra);
        h.world.commit();
        h.world.remove(id);
        h.world.commit();
    }
}
BENCHMARK(BM_ToggleCollider);

// A full rebuild of the house's tree, as after a collider is added with no vacant leaf to take.
void BM_Rebuild(benchmark::State& state) {
    House& h = house();
    ColliderDesc extra;
    extra.position = Vec3(12, 1, 9);
    for (auto _ : state) {
        state.PauseTiming();
        CollisionWorld world = h.world;
        world.add(extra);
        state.ResumeTiming();
        world.commit();
    }
}
BENCHMARK(BM_Rebuild);

}  // namespace

BENCHMARK_MAIN();
