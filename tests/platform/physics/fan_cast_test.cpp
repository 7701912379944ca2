// raycastFan against the plain path: on random scenes and on a house of walls, every record of a fan must be
// bit for bit what raycast() gives for that ray alone, whichever way the fan is cast.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "platform/core/simd.h"
#include "platform/physics/collision.h"

namespace platform {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

bool sameRecord(const RayHit& a, const RayHit& b) {
    auto bits = [](Vec3 v) {
        uint32_t out[3];
        std::memcpy(out, &v, sizeof out);
        return std::array<uint32_t, 3>{out[0], out[1], out[2]};
    };
    uint32_t da, db;
    std::memcpy(&da, &a.distance, 4);
    std::memcpy(&db, &b.distance, 4);
    return bits(a.point) == bits(b.point) && bits(a.normal) == bits(b.normal) && da == db && a.proxy == b.proxy &&
           a.userId == b.userId && a.faceIndex == b.faceIndex && a.textureCoord == b.textureCoord;
}

// The vision cone's directions: `count` rays from -half degrees in steps of `step`, accumulated, about `up`.
std::vector<Vec3> fan(Quat facing, float startDeg, float stepDeg, int count) {
    std::vector<Vec3> dirs;
    const Vec3 up = facing * Vec3(0, 1, 0), forward = facing * Vec3(0, 0, 1);
    float angle = startDeg;
    for (int i = 0; i < count; ++i) {
        dirs.push_back(angleAxis(angle, up) * forward);
        angle += stepDeg;
    }
    return dirs;
}

Quat randomRotation(std::mt19937& rng) {
    std::normal_distribution<float> g;
    return glm::normalize(Quat(g(rng), g(rng), g(rng), g(rng)));
}

// Shapes of every kind; boxes mostly unrotated or turned by quarter turns (the aligned case), some oblique.
ColliderDesc randomCollider(std::mt19937& rng, uint32_t userId) {
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    ColliderDesc d;
    d.type = static_cast<ShapeType>(rng() % 4 == 0 ? 1 + rng() % 2 : 0);
    d.position = Vec3(u(rng), u(rng), u(rng)) * 24.0f - 12.0f;
    switch (rng() % 4) {
        case 0: d.rotation = randomRotation(rng); break;
        case 1: d.rotation = angleAxis(90.0f * static_cast<float>(rng() % 4), Vec3(0, 1, 0)); break;
        default: break;
    }
    d.scale = Vec3(0.5f + u(rng), 0.5f + u(rng), 0.5f + u(rng)) * (rng() % 6 ? 1.0f : -1.0f);
    d.center = rng() % 2 ? Vec3(0.0f) : (Vec3(u(rng), u(rng), u(rng)) - 0.5f);
    d.size = Vec3(0.1f + 4 * u(rng), 0.1f + 3 * u(rng), 0.1f + 4 * u(rng));
    d.radius = 0.1f + u(rng);
    d.height = 3 * u(rng);
    d.direction = static_cast<int>(rng() % 3);
    d.layer = static_cast<int>(rng() % 4);
    d.isTrigger = rng() % 6 == 0;
    d.enabled = rng() % 12 != 0;
    d.userId = userId;
    return d;
}

void expectFanMatchesRays(const CollisionWorld& world, Vec3 o, const std::vector<Vec3>& dirs, float maxD, int32_t mask,
                          TriggerMode mode, const char* what) {
    std::vector<RayHit> out(dirs.size());
    FanCaster caster;
    const int hits = world.raycastFan(o, dirs, {maxD, mask, mode}, caster, out);
    int expected = 0;
    for (size_t i = 0; i < dirs.size(); ++i) {
        RayHit single;
        const bool hit = world.raycast(o, dirs[i], maxD, mask, mode, single);
        expected += hit;
        ASSERT_TRUE(sameRecord(out[i], hit ? single : RayHit{}))
            << what << ": ray " << i << " of " << dirs.size() << ", fan proxy " << out[i].proxy << " at "
            << out[i].distance << ", single proxy " << single.proxy << " at " << single.distance;
    }
    EXPECT_EQ(hits, expected) << what;
}

TEST(FanCast, RandomScenesAndFansMatchSingleRays) {
    std::mt19937 rng(4242);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    const int32_t masks[] = {-1, 0b0001, 0b1010, ~0b0100};
    for (int scene = 0; scene < 10; ++scene) {
        CollisionWorld world;
        const int count = 1 + static_cast<int>(rng() % 250);
        for (int i = 0; i < count; ++i) world.add(randomCollider(rng, static_cast<uint32_t>(i)));
        world.queriesHitTriggers = scene % 2 == 0;
        for (int cast = 0; cast < 30; ++cast) {
            SCOPED_TRACE(testing::Message() << "scene " << scene << " cast " << cast);
            const Vec3 o = Vec3(u(rng), u(rng), u(rng)) * 28.0f - 14.0f;
            // Level fans (exact zeros in the middle ray's direction), tilted ones, and turned anyhow.
            Quat facing = cast % 3 == 0   ? Quat(1, 0, 0, 0)
                          : cast % 3 == 1 ? angleAxis(360.0f * u(rng), Vec3(0, 1, 0))
                                          : randomRotation(rng);
            const int fov = 1 + static_cast<int>(rng() % 170);
            const int quality = 1 + static_cast<int>(rng() % 6);
            std::vector<Vec3> dirs =
                fan(facing, static_cast<float>(-(fov / 2)), 1.0f / static_cast<float>(quality), fov * quality);
            if (cast % 5 == 4)
                for (int k = 0; k < 3; ++k) dirs[rng() % dirs.size()] = Vec3(0.0f);  // rays that are not cast
            if (cast % 7 == 6)
                for (Vec3& d : dirs) d *= 3.5f;  // need not be unit length
            const float maxD = cast % 4 == 0 ? kInf : cast % 4 == 1 ? 0.0f + 30.0f * u(rng) : 15.0f;
            expectFanMatchesRays(world, o, dirs, maxD, masks[cast % 4], static_cast<TriggerMode>(cast % 3), "random");
        }
    }
}

// A level's worth of walls on a 2 m grid with doorways, pillars and crates, and eyes placed on wall planes,
// box edges and grid lines, where rays graze faces and ties between touching boxes are common.
TEST(FanCast, GrazingRaysAndTouchingBoxesInAHouse) {
    CollisionWorld world;
    uint32_t id = 0;
    auto box = [&](Vec3 at, Vec3 size) {
        ColliderDesc d;
        d.position = at;
        d.size = size;
        d.userId = id++;
        world.add(d);
    };
    for (int line = 0; line <= 5; ++line)
        for (int seg = 0; seg < 5; ++seg) {
            const float a = 2.0f * static_cast<float>(line), b = 2.0f * static_cast<float>(seg);
            box(Vec3(b + 0.7f, 1, a), Vec3(1.4f, 2, 0.2f));  // wall pieces with a 0.6 m gap: they touch nothing
            box(Vec3(a, 1, b + 0.7f), Vec3(0.2f, 2, 1.4f));
            box(Vec3(b + 1.0f, 1, a + 1.0f), Vec3(0.5f, 0.5f, 0.5f));  // a crate in each room
        }
    box(Vec3(5, 1, 5), Vec3(1, 2, 1));  // two boxes sharing a face
    box(Vec3(6, 1, 5), Vec3(1, 2, 1));
    ColliderDesc pillar;
    pillar.type = ShapeType::Capsule;
    pillar.position = Vec3(3, 1, 3);
    pillar.radius = 0.3f;
    pillar.userId = id++;
    world.add(pillar);

    const Vec3 eyes[] = {{1, 1, 1},    {3, 1, 3.1f}, {1, 1, 2.1f}, {2.0f, 1, 1}, {0.9f, 1.5f, 4.9f}, {5, 1, 3},
                         {5.5f, 1, 7}, {4.5f, 1, 5}, {5, 2, 5},    {9, 1, 9},    {-3, 1, 5},         {5, 1, 5}};
    for (const Vec3& eye : eyes)
        for (int facing = 0; facing < 16; ++facing) {
            SCOPED_TRACE(testing::Message() << "eye " << eye.x << "," << eye.y << "," << eye.z << " facing " << facing);
            const Quat q = angleAxis(22.5f * static_cast<float>(facing), Vec3(0, 1, 0));
            expectFanMatchesRays(world, eye, fan(q, -45.0f, 0.25f, 360), 15.0f, -1, TriggerMode::UseGlobal, "house");
            expectFanMatchesRays(world, eye, fan(q, -22.0f, 1.0f / 3.0f, 135), kInf, -1, TriggerMode::UseGlobal,
                                 "house, third steps");
        }
}

// Sets of directions that are not one sweep (scattered, a full turn, reversed) take the tree walk and still
// agree; so do fans swept right to left.
TEST(FanCast, OtherDirectionSetsAgreeToo) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    CollisionWorld world;
    for (int i = 0; i < 120; ++i) world.add(randomCollider(rng, static_cast<uint32_t>(i)));
    for (int cast = 0; cast < 40; ++cast) {
        SCOPED_TRACE(testing::Message() << "cast " << cast);
        const Vec3 o = Vec3(u(rng), u(rng), u(rng)) * 20.0f - 10.0f;
        std::vector<Vec3> dirs;
        switch (cast % 4) {
            case 0:
                for (int k = 0; k < 64; ++k) dirs.push_back(Vec3(u(rng), u(rng), u(rng)) * 2.0f - 1.0f);
                break;
            case 1: dirs = fan(randomRotation(rng), -180.0f, 1.0f, 360); break;
            case 2: dirs = fan(randomRotation(rng), 45.0f, -0.25f, 360); break;
            default: dirs = fan(randomRotation(rng), -60.0f, 0.5f, 5); break;
        }
        expectFanMatchesRays(world, o, dirs, 18.0f, -1, TriggerMode::UseGlobal, "other");
    }
}

// Casts through their own casters from four threads at once against one committed world give, cast for
// cast, what one thread gives: the query keeps no state of its own.
TEST(FanCast, CastsFromFourThreadsAgreeWithOneThread) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    CollisionWorld world;
    for (int i = 0; i < 200; ++i) world.add(randomCollider(rng, static_cast<uint32_t>(i)));
    world.commit();
    struct Job {
        Vec3 origin;
        std::vector<Vec3> dirs;
    };
    std::vector<Job> jobs;
    for (int k = 0; k < 48; ++k)
        jobs.push_back({Vec3(u(rng), u(rng), u(rng)) * 20.0f - 10.0f,
                        fan(randomRotation(rng), -45.0f, k % 2 ? 0.25f : -0.5f, 360)});
    const FanCastSettings settings{18.0f, -1, TriggerMode::UseGlobal};
    auto runAll = [&](std::vector<std::vector<RayHit>>& out) {
        FanCaster caster;
        for (size_t k = 0; k < jobs.size(); ++k) {
            out[k].resize(jobs[k].dirs.size());
            world.raycastFan(jobs[k].origin, jobs[k].dirs, settings, caster, out[k]);
        }
    };
    std::vector<std::vector<RayHit>> alone(jobs.size());
    runAll(alone);
    std::vector<std::vector<std::vector<RayHit>>> together(4, std::vector<std::vector<RayHit>>(jobs.size()));
    std::vector<std::thread> threads;
    for (auto& out : together) threads.emplace_back([&runAll, &out] { runAll(out); });
    for (std::thread& t : threads) t.join();
    for (size_t t = 0; t < together.size(); ++t)
        for (size_t k = 0; k < jobs.size(); ++k)
            for (size_t i = 0; i < alone[k].size(); ++i)
                ASSERT_TRUE(sameRecord(together[t][k][i], alone[k][i]))
                    << "thread " << t << " cast " << k << " ray " << i;
}

// A vector build runs the vector form of the exact tests (and a scalar build the plain one), on every
// processor the game ships to.
TEST(FanCast, VectorBuildsTestRaysInVectorForm) {
    CollisionWorld world;
    for (int k = 0; k < 5; ++k) {
        ColliderDesc d;
        d.position = Vec3(static_cast<float>(k) * 2.0f - 4.0f, 0, 6);
        d.type = static_cast<ShapeType>(k % 3);
        d.userId = static_cast<uint32_t>(k);
        world.add(d);
    }
    FanCaster caster;
    const std::vector<Vec3> dirs = fan(Quat(1, 0, 0, 0), -45.0f, 0.25f, 360);
    EXPECT_GT(world.raycastFan(Vec3(0.0f), dirs, {}, caster), 0);
    ASSERT_EQ(caster.lastPath(), FanPath::Sector);
    if (simd::kVector) {
        EXPECT_GT(caster.vectorBlocks(), 0u);
        EXPECT_EQ(caster.plainBlocks(), 0u);
    } else {
        EXPECT_EQ(caster.vectorBlocks(), 0u);
        EXPECT_GT(caster.plainBlocks(), 0u);
    }
#if !defined(ESCAPE_SCALAR) && (defined(__x86_64__) || defined(__aarch64__))
    EXPECT_TRUE(simd::kVector) << "the vector layer fell back to plain lanes";
#endif
}

}  // namespace
}  // namespace platform
