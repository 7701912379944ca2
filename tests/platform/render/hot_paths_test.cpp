// Per-frame paths allocate nothing once they are warm: the cone mesh rebuild, the physics queries and the
// camera rig.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "alloc_count/alloc_count.h"
#include "platform/physics/physics.h"
#include "platform/render/camera_rig.h"
#include "platform/render/mesh.h"

namespace platform {
namespace {

using alloc_count::allocationsDuring;

// A count of zero below means something only if the probe sees allocations at all, so this case
// allocates on purpose and expects at least one.
TEST(HotPaths, ProbeCountsAllocations) {
    EXPECT_GE(allocationsDuring([] {
                  std::vector<int> v(10);
                  // The empty asm takes the buffer's address and claims to touch memory. Without
                  // it the optimizer may drop the unused vector together with its allocation, and
                  // the count would be zero.
                  asm volatile("" : : "g"(v.data()) : "memory");
              }),
              1u);
}

TEST(HotPaths, ConeMeshRebuildAtAConstantSize) {
    Mesh m;
    std::vector<Vec3> v(361);
    std::vector<int> t;
    // Each triangle joins vertex 0 to two neighbours on the rim. The last, i = 358, uses 359 and
    // 360, the end of the 361 vertices.
    for (int i = 0; i < 359; ++i) t.insert(t.end(), {0, i + 1, i + 2});
    std::vector<Vec2> uv(361);
    auto rebuild = [&](float r) {
        for (int k = 1; k <= 360; ++k) {
            // k = 1 gives -45 degrees and k = 360 gives 44.75. Index 0 is left alone and stays the
            // apex.
            float a = glm::radians(-45.0f + 0.25f * static_cast<float>(k - 1));
            v[k] = Vec3(std::sin(a), 0, std::cos(a)) * r;
            uv[k] = Vec2(v[k].x, v[k].z);
        }
        m.setVertices(v);
        m.setTriangles(t);
        m.setUVs(uv);
        m.recalculateNormals();
        m.recalculateBounds();
    };
    // Run once outside the count, so that the mesh has grown its buffers. Later calls change the
    // radius but no element count.
    rebuild(15);
    EXPECT_EQ(allocationsDuring([&] {
                  for (int i = 0; i < 10; ++i) rebuild(3.0f + static_cast<float>(i));
              }),
              0u);
    EXPECT_EQ(m.vertexCount(), 361);
    EXPECT_EQ(m.triangleCount(), 359);
}

TEST(HotPaths, PhysicsQueriesOnAMovingWorld) {
    Engine engine;
    Physics& physics = engine.system<Physics>();
    std::vector<SceneObject*> walls;
    for (int i = 0; i < 50; ++i) {
        auto& o = engine.createObject("Wall");
        o.setPosition({static_cast<float>(i % 10) - 5, 0, 5 + static_cast<float>(i / 10) * 2});
        o.addComponent<BoxCollider>();
        walls.push_back(&o);
    }
    auto& body = engine.createObject("Enemy");
    body.addComponent<Rigidbody>();
    engine.createObject("Capsule", &body).addComponent<CapsuleCollider>();
    body.setPosition({0, 0, 3});
    engine.step();

    std::array<RaycastHit, 4> buffer;
    RaycastHit hit;
    int hits = 0;
    auto frame = [&](int f) {
        // Frame f moves wall f % 50, so the queries meet a world that has changed since the frame
        // before.
        walls[static_cast<size_t>(f) % walls.size()]->setPosition({0, 5, static_cast<float>(f)});  // one mover
        for (int r = 0; r < 90; ++r) {
            float a = glm::radians(-45.0f + static_cast<float>(r));
            Vec3 dir(std::sin(a), 0, std::cos(a));
            hits += physics.raycast({0, 0, 0}, dir, hit, 15) ? 1 : 0;
            // The result is dropped: the call is here so that going from a hit to its transform is
            // counted too.
            if (hit.hasCollider()) (void)hit.transform();
        }
        hits += physics.sphereCast({0, 0, 0}, 0.2f, {0, 0, 1}, hit, 20) ? 1 : 0;
        hits += physics.sphereCastNonAlloc({0, 0, 0}, 0.1f, {0, 0, 1}, buffer, 20);
    };
    frame(0);
    const auto allocs = allocationsDuring([&] {
        for (int f = 1; f < 20; ++f) frame(f);
    });
    EXPECT_EQ(allocs, 0u);
    // Guards the zero above: queries that found nothing would prove little about the cost of
    // reporting a hit.
    EXPECT_GT(hits, 0);
}

class Nudge : public CameraExtension {
    PLATFORM_COMPONENT(Nudge)
public:
    struct State {
        float t = 0;
    };
    void postPipelineStage(VirtualCamera& v, CameraStage stage, CameraState& s, float dt) override {
        if (stage != CameraStage::Body) return;
        // The time is kept in a state looked up by camera, so that lookup falls under the
        // allocation count as well.
        extraState<State>(v).t += dt;
        s.positionCorrection.y += 0.1f;
    }
};

TEST(HotPaths, CameraRigFrame) {
    Engine engine;
    auto& player = engine.createObject("Player");
    auto& cam = engine.createObject("vcam");
    auto& v = cam.addComponent<VirtualCamera>();
    v.follow = &player;
    v.lookAt = &player;
    v.offset = {0, 2, -4};
    cam.addComponent<Nudge>();
    engine.step();
    auto& rig = engine.system<CameraRig>();
    EXPECT_EQ(allocationsDuring([&] {
                  for (int i = 0; i < 10; ++i) {
                      player.setPosition({static_cast<float>(i), 0, 0});
                      // The rig is called directly, so the count covers its work on a player that
                      // has just moved and not a whole engine step.
                      rig.afterLateUpdate();
                  }
              }),
              0u);
}

}  // namespace
}  // namespace platform
