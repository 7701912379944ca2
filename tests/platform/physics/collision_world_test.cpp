/*
 * Checks the collision world's queries in two ways. Random scenes are compared with a brute-force
 * pass that runs the same shape sweep on every collider, so a difference points at the tree, the
 * filters or the ordering rather than at the shape mathematics. Focused cases then fix the shape
 * results, boundary rules and error reports with numbers worked out by hand. The random tests keep
 * a map of records beside the world under the same ids, and each change has to reach both before
 * they are compared.
 */
#include "platform/physics/collision.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <vector>

namespace platform {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
// Minus one has all 32 bits set, so it selects layers 0 to 31.
constexpr int32_t kAll = -1;

// ---- Brute-force reference: every collider, the same shape test, no tree.

struct Reference {
    std::map<ProxyId, ColliderDesc> colliders;
    // Has to be kept equal to the world's queriesHitTriggers, or UseGlobal casts would differ for
    // no real reason.
    bool hitTriggers = true;

    // Returns every hit rather than the nearest, sorted so that the front answers a single cast
    // and the first n answer a buffer of n. A radius of 0 makes the sweep a ray.
    std::vector<RayHit> all(Vec3 o, Vec3 dir, float r, float maxD, int32_t mask, TriggerMode mode) const {
        std::vector<RayHit> out;
        Vec3 d = normalizedOrZero(dir);
        if (d == Vec3(0.0f)) return out;
        bool triggers = mode == TriggerMode::Collide || (mode == TriggerMode::UseGlobal && hitTriggers);
        for (const auto& [id, c] : colliders) {
            // The range test comes before the shift because shifting by a negative count or by
            // more than 31 is undefined. The cast to unsigned keeps layer 31, the sign bit, an
            // ordinary bit.
            if (!c.enabled || c.layer < 0 || c.layer > 31 || !((static_cast<uint32_t>(mask) >> c.layer) & 1)) continue;
            if (c.isTrigger && !triggers) continue;
            WorldShape w;
            ShapeHit h;
            // A record that makes no valid shape is passed over here, just as the world must not
            // hit it.
            if (!makeWorldShape(c, w) || !sweepShape(w, o, d, r, maxD, h)) continue;
            RayHit hit;
            hit.point = h.point;
            hit.normal = h.normal;
            hit.distance = h.distance;
            hit.userId = c.userId;
            hit.proxy = id;
            out.push_back(hit);
        }
        // Ties on distance are broken by id, so the order is fully determined and can be compared
        // entry by entry with the world's buffer.
        std::sort(out.begin(), out.end(), [](const RayHit& a, const RayHit& b) {
            return a.distance < b.distance || (a.distance == b.distance && a.proxy < b.proxy);
        });
        return out;
    }
};

Quat randomRotation(std::mt19937& rng) {
    // Four independent normal values, once normalised, spread evenly over all rotations; uniform
    // values would favour some directions.
    std::normal_distribution<float> n;
    return glm::normalize(Quat(n(rng), n(rng), n(rng), n(rng)));
}

// Covers shapes, poses and flags broadly, including disabled colliders and mirrored scales.
// Standard distributions may give other values in another library for the same seed, so
// expectations must come from the reference and not from particular scenes.
ColliderDesc randomCollider(std::mt19937& rng, uint32_t userId) {
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    ColliderDesc d;
    d.type = static_cast<ShapeType>(rng() % 3);
    d.position = Vec3(u(rng), u(rng), u(rng)) * 20.0f - 10.0f;
    d.rotation = rng() % 4 ? randomRotation(rng) : Quat(1, 0, 0, 0);
    // About one collider in five has all three scale factors negated, which mirrors its centre
    // offset.
    d.scale = Vec3(0.5f + u(rng), 0.5f + u(rng), 0.5f + u(rng)) * (rng() % 5 ? 1.0f : -1.0f);
    d.center = (Vec3(u(rng), u(rng), u(rng)) - 0.5f) * 0.5f;
    d.size = Vec3(0.2f + 3 * u(rng), 0.2f + 3 * u(rng), 0.2f + 3 * u(rng));
    d.radius = 0.1f + u(rng);
    // The height can be less than twice the radius, so capsules without a straight middle part
    // occur too.
    d.height = 4 * u(rng);
    d.direction = static_cast<int>(rng() % 3);
    // Layers stay within 0 to 3, the range that the masks used by the casts tell apart.
    d.layer = static_cast<int>(rng() % 4);
    d.isTrigger = rng() % 5 == 0;
    d.enabled = rng() % 10 != 0;
    d.userId = userId;
    return d;
}

// Ids must match exactly, while positions and normals get a small tolerance. Face index and
// texture coordinate are expected to stay zero for these shapes.
void expectSameHit(const RayHit& got, const RayHit& want) {
    EXPECT_EQ(got.userId, want.userId);
    EXPECT_EQ(got.proxy, want.proxy);
    EXPECT_NEAR(got.distance, want.distance, 1e-5f);
    EXPECT_NEAR(glm::length(got.point - want.point), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::length(got.normal - want.normal), 0.0f, 1e-5f);
    EXPECT_EQ(got.faceIndex, 0);
    EXPECT_EQ(got.textureCoord, Vec2(0.0f));
}

// Runs many random casts of every kind against the world and the reference.
void compareWithReference(const CollisionWorld& world, const Reference& ref, std::mt19937& rng, int casts) {
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    // In order: every layer, layer 0 alone, layers 1 and 3, and everything except layer 2.
    const int32_t masks[] = {kAll, 0b0001, 0b1010, ~0b0100};
    const TriggerMode modes[] = {TriggerMode::UseGlobal, TriggerMode::Ignore, TriggerMode::Collide};
    for (int i = 0; i < casts; ++i) {
        // Origins reach 15 units out while collider positions stay within 10, so casts start both
        // among the colliders and outside them.
        Vec3 o = Vec3(u(rng), u(rng), u(rng)) * 30.0f - 15.0f;
        Vec3 dir = Vec3(u(rng), u(rng), u(rng)) * 2.0f - 1.0f;
        // Two components are exactly zero here, which makes their reciprocals infinite, a case
        // that random directions would hardly ever produce.
        if (i % 7 == 0) {  // axis-parallel rays
            dir = Vec3(0.0f);
            dir[i % 3] = i % 2 ? 1.0f : -1.0f;
        }
        if (i % 5 == 0) dir *= 37.0f;  // direction need not be unit
        float maxD = i % 4 == 0 ? kInf : 40.0f * u(rng);
        float r = i % 3 == 0 ? 0.0f : 1.5f * u(rng);
        int32_t mask = masks[i % 4];
        // The mode changes once every four casts while the mask changes on each, so 12 casts cover
        // every pairing of the two.
        TriggerMode mode = modes[(i / 4) % 3];
        SCOPED_TRACE(testing::Message() << "cast " << i);

        std::vector<RayHit> want = ref.all(o, dir, r, maxD, mask, mode);
        RayHit got;
        bool hit =
            r == 0 ? world.raycast(o, dir, maxD, mask, mode, got) : world.sphereCast(o, r, dir, maxD, mask, mode, got);
        // A failed ASSERT leaves only this helper; the calling test carries on with its next scene
        // or round.
        ASSERT_EQ(hit, !want.empty());
        if (hit) expectSameHit(got, want[0]);

        RayHit buffer[4];
        // The capacity runs from 1 to 4, so buffers are often smaller than the number of hits. The
        // world must then keep the nearest ones, not the first it comes across.
        size_t cap = 1 + i % 4;
        int n = world.sphereCastAll(o, r, dir, maxD, mask, mode, std::span(buffer, cap));
        ASSERT_EQ(n, static_cast<int>(std::min(cap, want.size())));
        for (int k = 0; k < n; ++k) expectSameHit(buffer[k], want[k]);
    }
}

TEST(CollisionWorldReference, RandomScenesAgreeWithBruteForce) {
    // The fixed seed makes a failing scene repeatable with the same library.
    std::mt19937 rng(2024);
    for (int scene = 0; scene < 12; ++scene) {
        CollisionWorld world;
        Reference ref;
        int count = 1 + static_cast<int>(rng() % 150);
        for (int i = 0; i < count; ++i) {
            ColliderDesc d = randomCollider(rng, 1000 + i);
            // The id returned by add becomes the map key, so ties are broken the same way on both
            // sides.
            ref.colliders[world.add(d)] = d;
        }
        world.queriesHitTriggers = ref.hitTriggers = scene % 2 == 0;
        compareWithReference(world, ref, rng, 1500);
    }
}

// Moving, re-enabling and removing colliders goes through refits, removal without rebuild and rebuilds.
TEST(CollisionWorldReference, AgreesThroughUpdatesAndRemovals) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    CollisionWorld world;
    Reference ref;
    for (int i = 0; i < 120; ++i) {
        ColliderDesc d = randomCollider(rng, i);
        ref.colliders[world.add(d)] = d;
    }
    for (int round = 0; round < 25; ++round) {
        // The ids are a snapshot from the start of the round. Colliders added during the round are
        // not picked until the next one, and removed ones are caught by the lookup below.
        std::vector<ProxyId> ids;
        for (const auto& kv : ref.colliders) ids.push_back(kv.first);
        for (int k = 0; k < 30; ++k) {
            ProxyId id = ids[rng() % ids.size()];
            if (!ref.colliders.count(id)) continue;
            ColliderDesc d = ref.colliders[id];
            // Cases that fall out of the switch share the update at the end of the loop. Removing
            // and adding have already changed both sides, so they continue with the next pick
            // instead.
            switch (rng() % 6) {
                case 0:
                    d.position += (Vec3(u(rng), u(rng), u(rng)) - 0.5f) * 8.0f;
                    break;  // travel far: refits degrade
                case 1: d.enabled = !d.enabled; break;
                case 2:
                    d.layer = static_cast<int>(rng() % 4);
                    d.isTrigger = !d.isTrigger;
                    break;
                // Replaces the whole record, possibly with another shape type, while keeping the
                // id and userId.
                case 3: d = randomCollider(rng, d.userId); break;
                case 4:
                    ASSERT_TRUE(world.remove(id));
                    ref.colliders.erase(id);
                    continue;
                default: {
                    // With k below 30, a spacing of 100 per round keeps the new userIds distinct
                    // from each other and from the first 120.
                    ColliderDesc n = randomCollider(rng, 5000 + round * 100 + k);
                    ref.colliders[world.add(n)] = n;
                    continue;
                }
            }
            ASSERT_TRUE(world.update(id, d));
            ref.colliders[id] = d;
        }
        if (round % 2) world.commit();  // and lazily, through the first query, otherwise
        // Disabled colliders still count: they stay in the map, and the world must keep them as
        // well.
        EXPECT_EQ(world.size(), ref.colliders.size());
        compareWithReference(world, ref, rng, 200);
    }
}

// Compares without tolerance, on purpose: the fan and the single ray are expected to compute
// identical values, not merely close ones.
bool sameRecord(const RayHit& a, const RayHit& b) {
    return a.point == b.point && a.normal == b.normal && a.distance == b.distance && a.proxy == b.proxy &&
           a.userId == b.userId && a.faceIndex == b.faceIndex && a.textureCoord == b.textureCoord;
}

// The fan walks the tree four rays at a time; each record must be bit for bit the single ray's.
TEST(CollisionWorldReference, FanEqualsSingleRays) {
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int scene = 0; scene < 8; ++scene) {
        CollisionWorld world;
        int count = 1 + static_cast<int>(rng() % 150);
        for (int i = 0; i < count; ++i) world.add(randomCollider(rng, i));
        world.queriesHitTriggers = scene % 2 == 0;
        for (int fan = 0; fan < 40; ++fan) {
            Vec3 o = Vec3(u(rng), u(rng), u(rng)) * 30.0f - 15.0f;
            // Between 1 and 30 directions, so many fans do not divide into groups of four and
            // leave a partly filled group at the end.
            std::vector<Vec3> dirs(1 + rng() % 30);
            Quat q = randomRotation(rng);
            for (size_t i = 0; i < dirs.size(); ++i) {
                // Coherent fans, scattered bundles, and a zero direction now and then.
                dirs[i] = fan % 3 ? q * Vec3(std::sin(0.05f * i), 0, std::cos(0.05f * i))
                                  : Vec3(u(rng), u(rng), u(rng)) * 2.0f - 1.0f;
                // A direction that hits nothing can land anywhere in a group and must not disturb
                // the rays beside it.
                if (rng() % 17 == 0) dirs[i] = Vec3(0.0f);
            }
            float maxD = fan % 4 ? 15.0f : kInf;
            int32_t mask = fan % 5 ? kAll : 0b1010;
            TriggerMode mode = static_cast<TriggerMode>(fan % 3);
            std::vector<RayHit> out(dirs.size());
            FanCaster caster;
            int hits = world.raycastFan(o, dirs, {maxD, mask, mode}, caster, out);
            int expected = 0;
            for (size_t i = 0; i < dirs.size(); ++i) {
                RayHit single;
                bool hit = world.raycast(o, dirs[i], maxD, mask, mode, single);
                // The bool adds 1 for a hit and 0 for a miss, giving the count that the fan should
                // return.
                expected += hit;
                ASSERT_EQ(out[i].hasCollider(), hit) << "scene " << scene << " fan " << fan << " ray " << i;
                // On a miss the fan's record must equal a default one, so callers can read every
                // entry without looking at the count.
                EXPECT_TRUE(sameRecord(out[i], hit ? single : RayHit{}))
                    << "scene " << scene << " fan " << fan << " ray " << i;
            }
            EXPECT_EQ(hits, expected);
        }
    }
}

// ---- Focused behaviour

class World : public testing::Test {
protected:
    // Declared before the world, which is given its address: the log is then built first and
    // destroyed last.
    Log log;
    CollisionWorld world{&log};

    ProxyId box(Vec3 pos, Vec3 size, uint32_t userId = 1, Quat rot = Quat(1, 0, 0, 0)) {
        ColliderDesc d;
        d.type = ShapeType::Box;
        d.position = pos;
        d.size = size;
        d.rotation = rot;
        d.userId = userId;
        return world.add(d);
    }
    ProxyId sphere(Vec3 pos, float radius, uint32_t userId = 1) {
        ColliderDesc d;
        d.type = ShapeType::Sphere;
        d.position = pos;
        d.radius = radius;
        d.userId = userId;
        return world.add(d);
    }
    // The direction is the index of the long axis, 0 for x, 1 for y and 2 for z, and the height
    // includes both caps.
    ProxyId capsule(Vec3 pos, float radius, float height, int direction, uint32_t userId = 1) {
        ColliderDesc d;
        d.type = ShapeType::Capsule;
        d.position = pos;
        d.radius = radius;
        d.height = height;
        d.direction = direction;
        d.userId = userId;
        return world.add(d);
    }
    // The defaults leave reach and layers unrestricted, so a case passes just the limit it is
    // about.
    bool ray(Vec3 o, Vec3 d, RayHit& hit, float maxD = kInf, int32_t mask = kAll,
             TriggerMode mode = TriggerMode::UseGlobal) {
        return world.raycast(o, d, maxD, mask, mode, hit);
    }
};

void expectVec(Vec3 got, Vec3 want, float tol = 1e-5f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

TEST_F(World, HitRecordOfEachShape) {
    struct Case {
        const char* name;
        Vec3 origin, dir;
        Vec3 point, normal;
        float distance;
        uint32_t userId;
    };
    ProxyId b = box(Vec3(0, 0, 5), Vec3(2.0f), 10);
    sphere(Vec3(10, 0, 5), 1.0f, 20);
    capsule(Vec3(20, 0, 5), 0.5f, 3.0f, 1, 30);
    // The off-centre sphere row shows the method: 0.6 beside the axis of a unit sphere, the
    // surface is sqrt(1 - 0.36) = 0.8 before the centre, so the hit is at 5 - 0.8 = 4.2. The box
    // top row uses a direction of length 3, and its distance is still 9 - 1 = 8.
    const Case cases[] = {
        {"box face", Vec3(0.0f), Vec3(0, 0, 1), Vec3(0, 0, 4), Vec3(0, 0, -1), 4, 10},
        {"box top, direction not unit", Vec3(0.5f, 9, 5), Vec3(0, -3, 0), Vec3(0.5f, 1, 5), Vec3(0, 1, 0), 8, 10},
        {"sphere", Vec3(10, 0, 0), Vec3(0, 0, 1), Vec3(10, 0, 4), Vec3(0, 0, -1), 4, 20},
        {"sphere off centre", Vec3(10.6f, 0, 0), Vec3(0, 0, 1), Vec3(10.6f, 0, 5 - 0.8f), Vec3(0.6f, 0, -0.8f), 4.2f,
         20},
        {"capsule side", Vec3(17, 0.3f, 5), Vec3(1, 0, 0), Vec3(19.5f, 0.3f, 5), Vec3(-1, 0, 0), 2.5f, 30},
        {"capsule cap", Vec3(20, 9, 5), Vec3(0, -1, 0), Vec3(20, 1.5f, 5), Vec3(0, 1, 0), 7.5f, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RayHit hit;
        ASSERT_TRUE(ray(c.origin, c.dir, hit));
        expectVec(hit.point, c.point);
        expectVec(hit.normal, c.normal);
        EXPECT_NEAR(hit.distance, c.distance, 1e-5f);
        EXPECT_EQ(hit.userId, c.userId);
        EXPECT_EQ(hit.faceIndex, 0);
        EXPECT_EQ(hit.textureCoord, Vec2(0.0f));
        EXPECT_TRUE(hit.hasCollider());
    }
    RayHit hit;
    ASSERT_TRUE(ray(Vec3(0.0f), Vec3(0, 0, 1), hit));
    EXPECT_EQ(hit.proxy, b);
    EXPECT_FALSE(RayHit{}.hasCollider());
}

TEST_F(World, RotatedBoxes) {
    // A long box turned a quarter about y lies along z; a cube turned 45 degrees shows an edge to the ray.
    box(Vec3(0.0f), Vec3(4, 1, 1), 1, glm::angleAxis(glm::radians(90.0f), Vec3(0, 1, 0)));
    box(Vec3(10, 0, 0), Vec3(2.0f), 2, glm::angleAxis(glm::radians(45.0f), Vec3(0, 1, 0)));
    RayHit hit;
    ASSERT_TRUE(ray(Vec3(0, 0, -10), Vec3(0, 0, 1), hit));
    // The length of 4 now lies along z, so the near end is at -2: 10 - 2 = 8. Along x the half
    // width of 0.5 gives 9.5.
    EXPECT_NEAR(hit.distance, 8.0f, 1e-5f);
    ASSERT_TRUE(ray(Vec3(-10, 0, 0), Vec3(1, 0, 0), hit));
    EXPECT_NEAR(hit.distance, 9.5f, 1e-5f);

    // Just right of the edge the ray meets the face whose normal points right and back.
    const float s = std::sqrt(2.0f);
    ASSERT_TRUE(ray(Vec3(10.3f, 0, -5), Vec3(0, 0, 1), hit));
    EXPECT_EQ(hit.userId, 2u);
    // The turned cube's edge points at the ray from sqrt(2) before the centre, and its faces fall
    // back one unit per unit sideways. At 0.3 to the right the surface is therefore at z = 0.3 -
    // sqrt(2).
    EXPECT_NEAR(hit.distance, 5 + 0.3f - s, 1e-5f);
    expectVec(hit.normal, Vec3(1 / s, 0, -1 / s));
}

TEST_F(World, ScaledShapes) {
    ColliderDesc d;
    d.type = ShapeType::Box;
    d.size = Vec3(1.0f);
    d.scale = Vec3(2, -3, 4);
    d.center = Vec3(0, 1, 0);  // mirrored by the negative y scale: the box sits 3 below the owner
    // The centre ends at 10 + 1 * -3 = 7 and the half extents are 1, 1.5 and 2. The sign of the
    // scale moves the centre but leaves the size positive.
    d.position = Vec3(0, 10, 0);
    d.userId = 1;
    world.add(d);
    d = ColliderDesc{};
    d.type = ShapeType::Capsule;
    d.direction = 0;
    d.radius = 0.5f;
    d.height = 2;
    d.scale = Vec3(3, 1, 2);  // radius 1, height 6
    d.position = Vec3(0, -10, 0);
    d.userId = 2;
    world.add(d);

    RayHit hit;
    ASSERT_TRUE(ray(Vec3(-10, 7, 0), Vec3(1, 0, 0), hit));
    EXPECT_EQ(hit.userId, 1u);
    EXPECT_NEAR(hit.distance, 9.0f, 1e-5f);
    ASSERT_TRUE(ray(Vec3(0, 7, -10), Vec3(0, 0, 1), hit));
    EXPECT_NEAR(hit.distance, 8.0f, 1e-5f);
    EXPECT_FALSE(ray(Vec3(-10, 9, 0), Vec3(1, 0, 0), hit)) << "the box spans y 5.5 .. 8.5 only";

    ASSERT_TRUE(ray(Vec3(-10, -10, 0), Vec3(1, 0, 0), hit));
    EXPECT_EQ(hit.userId, 2u);
    // Half the scaled height of 6 puts the cap's tip at x = -3, 7 from the start. From the side,
    // the radius of 1 gives 9.
    EXPECT_NEAR(hit.distance, 7.0f, 1e-5f);
    ASSERT_TRUE(ray(Vec3(0, -10, -10), Vec3(0, 0, 1), hit));
    EXPECT_NEAR(hit.distance, 9.0f, 1e-5f);
}

TEST_F(World, LayerMasks) {
    ColliderDesc d;
    d.position = Vec3(0, 0, 5);
    d.layer = 3;
    world.add(d);
    struct Case {
        int32_t mask;
        bool hit;
    } cases[] = {{1 << 3, true}, {~(1 << 3), false}, {-1, true}, {0, false}, {-5, true}, {1 << 2, false}};
    for (auto c : cases) {
        RayHit hit;
        EXPECT_EQ(ray(Vec3(0.0f), Vec3(0, 0, 1), hit, kInf, c.mask), c.hit) << "mask " << c.mask;
    }
    d.layer = 31;
    // Placed behind the origin so that the first collider cannot answer for this one.
    d.position = Vec3(0, 0, -5);
    world.add(d);
    RayHit hit;
    EXPECT_TRUE(ray(Vec3(0.0f), Vec3(0, 0, -1), hit, kInf, INT32_MIN)) << "layer 31 is the sign bit";
}

TEST_F(World, TriggerModes) {
    struct Case {
        bool isTrigger;
        TriggerMode mode;
        bool global;
        bool hit;
    } cases[] = {
        {true, TriggerMode::UseGlobal, true, true}, {true, TriggerMode::UseGlobal, false, false},
        {true, TriggerMode::Ignore, true, false},   {true, TriggerMode::Collide, false, true},
        {false, TriggerMode::Ignore, false, true},  {false, TriggerMode::UseGlobal, false, true},
    };
    for (auto c : cases) {
        // A new world per row keeps the trigger flag and the global switch from carrying over.
        CollisionWorld w;
        ColliderDesc d;
        d.position = Vec3(0, 0, 5);
        d.isTrigger = c.isTrigger;
        w.add(d);
        w.queriesHitTriggers = c.global;
        RayHit hit;
        RayHit buffer[2];
        SCOPED_TRACE(testing::Message() << "trigger " << c.isTrigger << " mode " << int(c.mode) << " global "
                                        << c.global);
        // The ray, the single sphere cast and the collecting cast are all asked, since they must
        // apply the same trigger rule.
        EXPECT_EQ(w.raycast(Vec3(0.0f), Vec3(0, 0, 1), kInf, kAll, c.mode, hit), c.hit);
        EXPECT_EQ(w.sphereCast(Vec3(0.0f), 0.2f, Vec3(0, 0, 1), kInf, kAll, c.mode, hit), c.hit);
        EXPECT_EQ(w.sphereCastAll(Vec3(0.0f), 0.2f, Vec3(0, 0, 1), kInf, kAll, c.mode, buffer), c.hit ? 1 : 0);
    }
}

TEST_F(World, RayStartingInsideIgnoresThatCollider) {
    box(Vec3(0.0f), Vec3(2.0f), 1);
    sphere(Vec3(0, 0, 5), 1.0f, 2);
    capsule(Vec3(0, 0, 10), 0.5f, 3.0f, 2, 3);
    RayHit hit;
    ASSERT_TRUE(ray(Vec3(0.0f), Vec3(0, 0, 1), hit));
    EXPECT_EQ(hit.userId, 2u);
    // The ray leaves the box it starts in without a hit and meets the sphere's front at 5 - 1 = 4.
    EXPECT_NEAR(hit.distance, 4.0f, 1e-5f);
    ASSERT_TRUE(ray(Vec3(0, 0, 5), Vec3(0, 0, 1), hit));
    EXPECT_EQ(hit.userId, 3u);
    // The capsule lies along z from 8.5 to 11.5, so it is 3.5 ahead of the sphere's centre.
    EXPECT_NEAR(hit.distance, 3.5f, 1e-5f);
    EXPECT_FALSE(ray(Vec3(0, 0, 10), Vec3(0, 0, 1), hit));
    EXPECT_FALSE(ray(Vec3(0, 0, 10), Vec3(0, 0, -1), hit, 3.9f)) << "the sphere is 4 away, out of reach";
    // The sphere's back is at z = 6, exactly 4 away. A reach of 4 must find it where 3.9 did not.
    ASSERT_TRUE(ray(Vec3(0, 0, 10), Vec3(0, 0, -1), hit, 4.0f));
    EXPECT_EQ(hit.userId, 2u);
}

TEST_F(World, SphereCastAroundABoxEdgeAndCorner) {
    box(Vec3(0.0f), Vec3(2.0f));
    RayHit hit;
    // Past the face but within the sweep radius of the edge x = 1, z = -1: contact on the rounded edge, later
    // than the flat grown box would give (3.5).
    ASSERT_TRUE(world.sphereCast(Vec3(1.3f, 0, -5), 0.5f, Vec3(0, 0, 1), kInf, kAll, TriggerMode::UseGlobal, hit));
    // The centre passes 0.3 beside the edge, so it touches when it is sqrt(0.25 - 0.09) = 0.4
    // before it, at z = -1.4. The travel from -5 is 3.6, and the normal is (0.3, 0, -0.4) / 0.5.
    EXPECT_NEAR(hit.distance, 3.6f, 1e-5f);
    expectVec(hit.point, Vec3(1, 0, -1));
    expectVec(hit.normal, Vec3(0.6f, 0, -0.8f));

    // At the corner both sideways offsets are 0.3, which use up 0.09 + 0.09 = 0.18 of the squared
    // radius 0.25.
    const float dz = std::sqrt(0.25f - 0.18f);
    ASSERT_TRUE(world.sphereCast(Vec3(1.3f, 1.3f, -5), 0.5f, Vec3(0, 0, 1), kInf, kAll, TriggerMode::UseGlobal, hit));
    EXPECT_NEAR(hit.distance, 4 - dz, 1e-5f);
    expectVec(hit.point, Vec3(1, 1, -1));
    expectVec(hit.normal, Vec3(0.3f, 0.3f, -dz) / 0.5f);

    // The gap of 0.51 beside the face is just over the radius. In the next cast each offset is
    // 0.4, below the radius, but together they are sqrt(0.32) = 0.566 from the corner.
    EXPECT_FALSE(world.sphereCast(Vec3(1.51f, 0, -5), 0.5f, Vec3(0, 0, 1), kInf, kAll, TriggerMode::UseGlobal, hit));
    EXPECT_FALSE(world.sphereCast(Vec3(1.4f, 1.4f, -5), 0.5f, Vec3(0, 0, 1), kInf, kAll, TriggerMode::UseGlobal, hit))
        << "inside the grown box's corner but outside the rounded corner";

    // Flat face: contact on the face, centre one radius in front of it.
    ASSERT_TRUE(world.sphereCast(Vec3(0.5f, 0, -5), 0.5f, Vec3(0, 0, 1), kInf, kAll, TriggerMode::UseGlobal, hit));
    EXPECT_NEAR(hit.distance, 3.5f, 1e-5f);
    expectVec(hit.point, Vec3(0.5f, 0, -1));
}

TEST_F(World, SphereCastsIgnoreWhatTheyStartIn) {
    box(Vec3(0.0f), Vec3(2.0f), 1);
    box(Vec3(0, 0, 6), Vec3(2.0f), 2);
    RayHit hit;
    RayHit buffer[4];
    // The sphere at z = -1.2 overlaps the first box's face; only the second box is reported.
    ASSERT_TRUE(world.sphereCast(Vec3(0, 0, -1.2f), 0.5f, Vec3(0, 0, 1), kInf, kAll, TriggerMode::UseGlobal, hit));
    EXPECT_EQ(hit.userId, 2u);
    // The second box's face is at z = 5, so the centre stops at 4.5 after travelling 4.5 + 1.2 =
    // 5.7.
    EXPECT_NEAR(hit.distance, 5.7f, 1e-5f);
    ASSERT_EQ(world.sphereCastAll(Vec3(0, 0, -1.2f), 0.5f, Vec3(0, 0, 1), kInf, kAll, TriggerMode::UseGlobal, buffer),
              1);
    EXPECT_EQ(buffer[0].userId, 2u);
    // Touching and moving in counts, at distance 0.
    ASSERT_TRUE(world.sphereCast(Vec3(0, 0, -1.5f), 0.5f, Vec3(0, 0, 1), kInf, kAll, TriggerMode::UseGlobal, hit));
    EXPECT_EQ(hit.userId, 1u);
    // The centre is exactly one radius before the face at z = -1.
    EXPECT_EQ(hit.distance, 0.0f);
}

TEST_F(World, SphereCastAllKeepsTheNearestInOrder) {
    // Five spheres on the cast's path, added far to near so that insertion order differs from distance order.
    for (int i = 5; i >= 1; --i) sphere(Vec3(0, 0, 3.0f * i), 0.5f, static_cast<uint32_t>(i));
    RayHit buffer[8];
    int n =
        world.sphereCastAll(Vec3(0.0f), 0.25f, Vec3(0, 0, 1), kInf, kAll, TriggerMode::UseGlobal, std::span(buffer, 3));
    ASSERT_EQ(n, 3) << "a full buffer: count == its size";
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(buffer[k].userId, static_cast<uint32_t>(k + 1));
        // Both radii come off the distance between centres, 0.5 + 0.25 = 0.75, which gives 2.25,
        // 5.25 and 8.25.
        EXPECT_NEAR(buffer[k].distance, 3.0f * (k + 1) - 0.75f, 1e-5f);
    }
    n = world.sphereCastAll(Vec3(0.0f), 0.25f, Vec3(0, 0, 1), kInf, kAll, TriggerMode::UseGlobal, buffer);
    EXPECT_EQ(n, 5);
    n = world.sphereCastAll(Vec3(0.0f), 0.25f, Vec3(0, 0, 1), 7.0f, kAll, TriggerMode::UseGlobal, buffer);
    // The third contact at 8.25 is beyond a reach of 7, so two remain although the buffer has room
    // for more.
    EXPECT_EQ(n, 2) << "maxDistance bounds the travel of the centre";
    EXPECT_EQ(world.sphereCastAll(Vec3(0.0f), 0.25f, Vec3(0, 0, 1), kInf, kAll, TriggerMode::UseGlobal, {}), 0);
}

// Three identical boxes tie exactly. Without a fixed rule, the answer would depend on the order in
// which the tree is walked.
TEST_F(World, EqualDistancesGoToTheLowestId) {
    ProxyId a = box(Vec3(0, 0, 5), Vec3(2.0f), 1);
    ProxyId b = box(Vec3(0, 0, 5), Vec3(2.0f), 2);
    ProxyId c = box(Vec3(0, 0, 5), Vec3(2.0f), 3);
    ASSERT_LT(a, b);
    ASSERT_LT(b, c);
    RayHit hit;
    ASSERT_TRUE(ray(Vec3(0.0f), Vec3(0, 0, 1), hit));
    EXPECT_EQ(hit.proxy, a);
    // Removing the winner must pass the hit to the next lowest id and not to whichever box is
    // stored first.
    world.remove(a);
    ASSERT_TRUE(ray(Vec3(0.0f), Vec3(0, 0, 1), hit));
    EXPECT_EQ(hit.proxy, b);
    RayHit buffer[2];
    ASSERT_EQ(world.sphereCastAll(Vec3(0.0f), 0.1f, Vec3(0, 0, 1), kInf, kAll, TriggerMode::UseGlobal, buffer), 2);
    EXPECT_EQ(buffer[0].proxy, b);
    EXPECT_EQ(buffer[1].proxy, c);
}

TEST_F(World, DegenerateQueriesHitNothing) {
    box(Vec3(0, 0, 5), Vec3(2.0f));
    RayHit hit;
    EXPECT_FALSE(ray(Vec3(0.0f), Vec3(0.0f), hit));
    // The two lengths bracket the threshold: 1e-6 counts as no direction, while 2e-5 is still
    // normalised and hits.
    EXPECT_FALSE(ray(Vec3(0.0f), Vec3(0, 0, 1e-6f), hit)) << "shorter than the normalise threshold";
    EXPECT_TRUE(ray(Vec3(0.0f), Vec3(0, 0, 2e-5f), hit));
    EXPECT_FALSE(ray(Vec3(0.0f), Vec3(0, 0, 1), hit, -1.0f));
    // NaN in the reach, the origin or the radius must give a plain miss.
    EXPECT_FALSE(ray(Vec3(0.0f), Vec3(0, 0, 1), hit, std::nanf("")));
    EXPECT_FALSE(ray(Vec3(std::nanf(""), 0, 0), Vec3(0, 0, 1), hit));
    EXPECT_FALSE(world.sphereCast(Vec3(0.0f), std::nanf(""), Vec3(0, 0, 1), kInf, kAll, TriggerMode::UseGlobal, hit));
    ASSERT_TRUE(ray(Vec3(0.0f), Vec3(0, 0, 1), hit, 4.0f)) << "maxDistance is inclusive";
    // A world without colliders must answer a valid ray with a miss.
    EXPECT_FALSE(CollisionWorld().raycast(Vec3(0.0f), Vec3(0, 0, 1), kInf, kAll, TriggerMode::UseGlobal, hit));
}

TEST_F(World, FanCastsNoMoreRaysThanItHasRecordsFor) {
    box(Vec3(0, 0, 5), Vec3(2.0f), 3);
    // Five directions against three records: the last two must not be cast or counted. Of the
    // first three, the middle one is zero, which leaves two hits.
    const Vec3 dirs[] = {{0, 0, 1}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 1}};
    RayHit out[3];
    out[2].userId = 99;  // stale contents are overwritten
    FanCaster caster;
    EXPECT_EQ(world.raycastFan(Vec3(0.0f), dirs, {kInf, kAll, TriggerMode::UseGlobal}, caster, out), 2);
    EXPECT_EQ(out[0].userId, 3u);
    EXPECT_FALSE(out[1].hasCollider()) << "a zero direction hits nothing";
    EXPECT_EQ(out[2].userId, 3u);
    // A negative reach makes every ray miss, and the records from the earlier call must be
    // cleared.
    EXPECT_EQ(world.raycastFan(Vec3(0.0f), dirs, {-1.0f, kAll, TriggerMode::UseGlobal}, caster, out), 0);
    EXPECT_FALSE(out[0].hasCollider());
}

TEST_F(World, UpdateAndRemove) {
    ProxyId id = box(Vec3(0, 0, 5), Vec3(2.0f), 7);
    RayHit hit;
    ASSERT_TRUE(ray(Vec3(0.0f), Vec3(0, 0, 1), hit));
    EXPECT_NEAR(hit.distance, 4.0f, 1e-5f);

    // An update replaces the whole record, so start from the stored one and change just the wanted
    // field.
    ColliderDesc d = world.desc(id);
    d.position = Vec3(0, 0, 9);
    ASSERT_TRUE(world.update(id, d));
    ASSERT_TRUE(ray(Vec3(0.0f), Vec3(0, 0, 1), hit)) << "no commit needed: the query brings the tree up to date";
    EXPECT_NEAR(hit.distance, 8.0f, 1e-5f);
    expectVec(world.bounds(id).center, Vec3(0, 0, 9));

    // Disabling hides the collider from queries but keeps its id valid, so it can be enabled again
    // through the same id.
    d.enabled = false;
    world.update(id, d);
    world.commit();
    EXPECT_FALSE(ray(Vec3(0.0f), Vec3(0, 0, 1), hit));
    d.enabled = true;
    world.update(id, d);
    EXPECT_TRUE(ray(Vec3(0.0f), Vec3(0, 0, 1), hit));

    ASSERT_TRUE(world.remove(id));
    EXPECT_FALSE(ray(Vec3(0.0f), Vec3(0, 0, 1), hit));
    EXPECT_FALSE(world.contains(id));
    // A removed id must stay unknown even after its slot is taken, or a caller holding it would
    // change someone else's collider.
    ProxyId again = box(Vec3(0, 0, 3), Vec3(2.0f), 8);  // reuses the slot, with a new generation
    EXPECT_NE(again, id);
    EXPECT_FALSE(world.contains(id));
    EXPECT_EQ(world.size(), 1u);

    log.clear();
    EXPECT_FALSE(world.update(id, d));
    EXPECT_FALSE(world.remove(id));
    // An unknown id yields a harmless record, disabled and with empty bounds, and each of these
    // four calls adds one line to the log.
    EXPECT_FALSE(world.desc(id).enabled);
    EXPECT_EQ(world.bounds(id).extents, Vec3(0.0f));
    ASSERT_EQ(log.lines().size(), 4u);
    EXPECT_EQ(log.lines()[0].text, "collision world: update of unknown collider id " + std::to_string(id));
    // The calls with the old id must not have touched the collider that now uses the slot.
    ASSERT_TRUE(ray(Vec3(0.0f), Vec3(0, 0, 1), hit));
    EXPECT_EQ(hit.userId, 8u);
}

TEST_F(World, BadRecordsAreReportedAndNeverHit) {
    ColliderDesc d;
    d.position = Vec3(0, 0, std::nanf(""));
    d.userId = 42;
    // A bad record still gets a valid id, which is what allows it to be repaired later.
    ProxyId bad = world.add(d);
    ASSERT_TRUE(world.contains(bad));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text,
              "collision world: add of collider with userId 42: pose or size is not finite; the collider is never hit");
    EXPECT_EQ(log.lines()[0].level, LogLevel::Error);

    d = ColliderDesc{};
    d.position = Vec3(0, 0, 5);
    d.layer = 40;
    d.userId = 43;
    world.add(d);
    EXPECT_NE(log.lines().back().text.find("layer 40 is not 0 to 31"), std::string::npos);
    RayHit hit;
    // Neither collider may be hit: one has no finite position and the other's layer lies outside
    // the mask bits.
    EXPECT_FALSE(ray(Vec3(0.0f), Vec3(0, 0, 1), hit));

    // Fixing the record through update makes it a normal collider again.
    d.layer = 0;
    // The record for layer 40 is still stored at the same place but cannot be hit, so the answer
    // has to come from the repaired id.
    world.update(bad, d);
    ASSERT_TRUE(ray(Vec3(0.0f), Vec3(0, 0, 1), hit));
    EXPECT_EQ(hit.proxy, bad);
}

}  // namespace
}  // namespace platform
