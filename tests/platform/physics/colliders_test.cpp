/*
 * Tests collider components and the physics queries as game code uses them, with objects created
 * in an engine and rays or spheres cast along simple axes. Most cases change the scene and then
 * query again, which shows when a change becomes visible: transform moves and activation at once,
 * field edits after being marked or at the next frame, and destruction at the end of the frame.
 * Hits are mostly identified by object name, so a case places colliders one behind another and
 * reads which one answers first.
 */
#include <gtest/gtest.h>

#include <array>

#include "platform/core/component_registry.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics.h"

namespace platform {
namespace {

// A world of unit boxes along +z, probed by rays from the origin.
struct PhysicsFixture : ::testing::Test {
    Engine engine;
    // Bound from the engine, so the engine has to be declared above it: members are initialised in
    // declaration order.
    Physics& physics = engine.system<Physics>();

    // The position is set after parenting and is a world position, so a child lands at pos
    // wherever its parent is.
    SceneObject& box(const char* name, Vec3 pos, int layer = 0, bool trigger = false, SceneObject* parent = nullptr) {
        auto& o = engine.createObject(name, parent);
        o.setLayer(layer);
        o.setPosition(pos);
        o.addComponent<BoxCollider>().isTrigger = trigger;
        return o;
    }
    // Gives the object the hit reports as its transform, which is the rigidbody's object when the
    // collider belongs to one, and otherwise the collider's own. A miss gives nullptr.
    SceneObject* firstAlongZ(int32_t mask = kDefaultRaycastLayers, TriggerMode mode = TriggerMode::UseGlobal) {
        RaycastHit hit;
        if (!physics.raycast({0, 0, 0}, {0, 0, 1}, hit, 100, mask, mode)) return nullptr;
        return hit.transform();
    }
};

TEST_F(PhysicsFixture, RayHitDescribesTheStruckCollider) {
    auto& wall = box("Wall", {0, 0, 5});
    RaycastHit hit;
    // The direction has length 2, yet the distance must come back in world units: 5 - 0.5 = 4.5.
    ASSERT_TRUE(physics.raycast({0, 0, 0}, {0, 0, 2}, hit, 10));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-5);
    EXPECT_NEAR(hit.point.z, 4.5f, 1e-5);
    EXPECT_EQ(hit.normal, Vec3(0, 0, -1));
    EXPECT_EQ(hit.collider.get(), wall.getComponent<BoxCollider>());
    EXPECT_EQ(hit.transform(), &wall);
    EXPECT_EQ(hit.rigidbody(), nullptr);

    // The reach of 4.4 falls just short of the face at 4.5. The record still holds the previous
    // hit, so this also shows that a miss clears it.
    EXPECT_FALSE(physics.raycast({0, 0, 0}, {0, 0, 1}, hit, 4.4f));
    EXPECT_FALSE(hit.hasCollider()) << "a miss leaves an empty record";
    EXPECT_EQ(hit.distance, 0);
    EXPECT_TRUE(physics.raycast({0, 0, 0}, {0, 0, 1}, 10.0f));
}

TEST_F(PhysicsFixture, LayerMasks) {
    box("Layer8", {0, 0, 3}, 8);
    // Layer 2 stands in front of layer 8, so a mask reaches the far box only by excluding the near
    // one.
    box("Layer2", {0, 0, 2}, 2);
    struct Case {
        int32_t mask;
        const char* expect;
    } cases[] = {
        {kDefaultRaycastLayers, "Layer8"},  // layer 2 is skipped by default
        {kAllLayers, "Layer2"},
        {LayerMask::of({8}).value, "Layer8"},
        {LayerMask::of({0, 1}).value, nullptr},
        {0, nullptr},
    };
    for (const auto& c : cases) {
        SceneObject* hit = firstAlongZ(c.mask);
        if (c.expect) {
            ASSERT_NE(hit, nullptr) << c.mask;
            EXPECT_EQ(hit->name(), c.expect) << c.mask;
        } else {
            EXPECT_EQ(hit, nullptr) << c.mask;
        }
    }
}

TEST_F(PhysicsFixture, TriggerModes) {
    box("Trigger", {0, 0, 2}, 0, true);
    box("Solid", {0, 0, 4});
    struct Case {
        bool global;
        TriggerMode mode;
        const char* expect;
    } cases[] = {
        {true, TriggerMode::UseGlobal, "Trigger"},
        {false, TriggerMode::UseGlobal, "Solid"},
        {true, TriggerMode::Ignore, "Solid"},
        {false, TriggerMode::Collide, "Trigger"},
    };
    for (const auto& c : cases) {
        // The global switch should matter only for UseGlobal; the last two rows set it against the
        // explicit mode to show that the mode wins.
        physics.queriesHitTriggers = c.global;
        SceneObject* hit = firstAlongZ(kAllLayers, c.mode);
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit->name(), c.expect) << c.global << " " << static_cast<int>(c.mode);
    }
}

TEST_F(PhysicsFixture, InactiveAndDestroyedObjectsAreNotStruck) {
    auto& near = box("Near", {0, 0, 2});
    auto& parent = engine.createObject("Group");
    box("Far", {0, 0, 4}, 0, false, &parent);
    auto& beyond = box("Beyond", {0, 0, 6});

    near.setActive(false);
    EXPECT_EQ(firstAlongZ()->name(), "Far");
    parent.setActive(false);  // the child's collider goes with its parent
    EXPECT_EQ(firstAlongZ()->name(), "Beyond");
    near.setActive(true);
    EXPECT_EQ(firstAlongZ()->name(), "Near");
    // The collider under the inactive parent is not counted, which leaves Near and Beyond.
    EXPECT_EQ(physics.colliderCount(), 2u);

    RaycastHit kept;
    ASSERT_TRUE(physics.raycast({0, 0, 5}, {0, 0, 1}, kept));
    EXPECT_EQ(kept.transform(), &beyond);
    // Destroyed objects stay in the world until the frame ends, so the query before the step must
    // still find them.
    beyond.destroy();
    near.destroy();
    EXPECT_EQ(firstAlongZ()->name(), "Near") << "removal takes effect at the end of the frame";
    engine.step();
    // Far is still inactive through its parent, so nothing is left on the axis.
    EXPECT_EQ(firstAlongZ(), nullptr);
    EXPECT_FALSE(kept.hasCollider()) << "a kept record reads its destroyed collider as absent";
    EXPECT_EQ(kept.transform(), nullptr);
}

TEST_F(PhysicsFixture, CollidersBelongToTheNearestRigidbody) {
    auto& body = engine.createObject("Enemy");
    body.addComponent<Rigidbody>();
    auto& limb = box("Arm", {0, 0, 3}, 0, false, &body);
    auto& own = engine.createObject("Own", &limb);
    // This second body sits below the first in the hierarchy and must claim the sphere, because
    // the search upwards stops at the nearest one.
    auto& ownBody = own.addComponent<Rigidbody>();
    own.addComponent<SphereCollider>();
    own.setPosition({0, 0, 8});

    RaycastHit hit;
    ASSERT_TRUE(physics.raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider->attachedRigidbody(), body.getComponent<Rigidbody>());
    EXPECT_EQ(hit.transform(), &body);
    // The collider keeps naming the object it sits on, even though the hit's transform is the
    // body's.
    EXPECT_EQ(&hit.collider->object(), &limb);
    EXPECT_TRUE(body.getComponent<Rigidbody>()->isKinematic);

    // Starting at z = 6 puts the arm, which ends at 3.5, behind the ray.
    ASSERT_TRUE(physics.raycast({0, 0, 6}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.rigidbody(), &ownBody);
    EXPECT_EQ(hit.transform(), &own);
}

TEST_F(PhysicsFixture, MovesAreSeenByTheNextQuery) {
    auto& mover = box("Mover", {0, 0, 5});
    auto& parent = engine.createObject("Carrier");
    auto& carried = box("Carried", {3, 0, 5}, 0, false, &parent);
    EXPECT_EQ(firstAlongZ()->name(), "Mover");
    mover.setPosition({0, 10, 5});
    EXPECT_EQ(firstAlongZ(), nullptr);
    parent.setPosition({-3, 0, 0});  // moving a parent moves its child's collider
    ASSERT_NE(firstAlongZ(), nullptr);
    EXPECT_EQ(firstAlongZ(), &carried);
    // Stretching z to 4 moves the front face from 4.5 to 5 - 2 = 3.
    carried.setLocalScale({1, 1, 4});
    RaycastHit hit;
    ASSERT_TRUE(physics.raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 3, 1e-5);
}

// Queries look for moved colliders only after a collider's object (or an ancestor) moved: an object whose
// two colliders left the world and came back is still followed, as is its child's.
TEST_F(PhysicsFixture, MovesAreSeenAfterCollidersComeAndGo) {
    auto& o = box("Mover", {0, 0, 5});
    o.addComponent<SphereCollider>();
    auto& child = box("Child", {0, 0, 8}, 0, false, &o);
    for (int k = 0; k < 2; ++k) {
        o.setActive(false);
        o.setActive(true);
    }
    engine.createObject("Bystander").setPosition({1, 2, 3});  // no collider: nothing for the physics to read
    EXPECT_EQ(firstAlongZ(), &o);
    // The child is carried up with its parent, so neither is left on the axis. Placing the child
    // back afterwards moves it alone.
    o.setPosition({0, 10, 5});
    EXPECT_EQ(firstAlongZ(), nullptr);
    child.setPosition({0, 0, 8});
    EXPECT_EQ(firstAlongZ(), &child);
}

TEST_F(PhysicsFixture, ShapeChangesAreSeenAfterMarkChangedOrAtTheNextFrame) {
    auto& o = box("Grow", {0, 0, 5});
    auto& c = *o.getComponent<BoxCollider>();
    RaycastHit hit;
    // Changing a field does not move the transform, so without markChanged the query below could
    // still see the old size.
    c.size = {1, 1, 4};
    c.markChanged();
    ASSERT_TRUE(physics.raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 3, 1e-5);

    // The front face is now at 5 + 1 - 2 = 4, where the size of 4 set earlier still counts.
    c.center = {0, 0, 1};
    o.setLayer(9);  // no transform change: seen at the next frame start
    engine.step();
    EXPECT_FALSE(physics.raycast({0, 0, 0}, {0, 0, 1}, hit, 100, LayerMask::of({0}).value));
    ASSERT_TRUE(physics.raycast({0, 0, 0}, {0, 0, 1}, hit, 100, LayerMask::of({9}).value));
    EXPECT_NEAR(hit.distance, 4, 1e-5);

    c.isTrigger = true;
    engine.step();
    EXPECT_FALSE(physics.raycast({0, 0, 0}, {0, 0, 1}, hit, 100, kAllLayers, TriggerMode::Ignore));
}

TEST_F(PhysicsFixture, SphereCasts) {
    box("A", {0, 0, 3});
    box("B", {0.9f, 0, 6});  // off the axis: only a fat sphere reaches it
    box("C", {0, 0, 9});
    RaycastHit hit;
    ASSERT_TRUE(physics.sphereCast({0, 0, 0}, 0.5f, {0, 0, 1}, hit, 20));
    EXPECT_EQ(hit.transform()->name(), "A");
    // The sphere's centre stops one radius before the face: 2.5 - 0.5 = 2.
    EXPECT_NEAR(hit.distance, 2, 1e-5);

    std::array<RaycastHit, 2> buffer;
    // At the start the sphere just touches A's back face at 3.5 and moves away from it, so A must
    // not be reported. B's side is at x = 0.4, inside a radius of 0.5 but outside 0.1.
    int n = physics.sphereCastNonAlloc({0, 0, 4}, 0.5f, {0, 0, 1}, buffer, 20);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(buffer[0].transform()->name(), "B");
    EXPECT_EQ(buffer[1].transform()->name(), "C");
    n = physics.sphereCastNonAlloc({0, 0, 4}, 0.1f, {0, 0, 1}, buffer, 20);
    ASSERT_EQ(n, 1) << "a thin sphere passes beside B";
    EXPECT_EQ(buffer[0].transform()->name(), "C");
    EXPECT_EQ(physics.sphereCastNonAlloc({0, 0, 4}, 0.5f, {0, 0, 1}, std::span<RaycastHit>(), 20), 0);
}

TEST_F(PhysicsFixture, ColliderBoundsAndShapes) {
    auto& o = engine.createObject("Shapes");
    o.setPosition({1, 2, 3});
    o.setLocalScale({2, 2, 2});
    auto& box = o.addComponent<BoxCollider>();
    box.size = {1, 2, 3};
    box.center = {0, 1, 0};
    // The local centre is scaled as well: 2 + 1 * 2 = 4. The extents are half of the doubled size,
    // so they equal the size itself.
    Bounds b = box.bounds();
    EXPECT_NEAR(b.center.y, 4, 1e-5);
    EXPECT_NEAR(b.extents.x, 1, 1e-5);
    EXPECT_NEAR(b.extents.y, 2, 1e-5);
    EXPECT_NEAR(b.extents.z, 3, 1e-5);

    auto& lying = engine.createObject("Capsule");
    auto& cap = lying.addComponent<CapsuleCollider>();
    // Direction 0 lays the capsule along x, so the long half extent of 1 appears there and the
    // radius of 0.5 on y.
    cap.direction = 0;
    cap.markChanged();
    EXPECT_NEAR(cap.bounds().extents.x, 1, 1e-5);
    EXPECT_NEAR(cap.bounds().extents.y, 0.5f, 1e-5);
    RaycastHit hit;
    ASSERT_TRUE(physics.raycast({-5, 0, 0}, {1, 0, 0}, hit));
    EXPECT_NEAR(hit.distance, 4, 1e-5);
}

TEST_F(PhysicsFixture, SoftenedColliderDataIsReportedOnce) {
    auto& parent = engine.createObject("Room");
    auto& o = engine.createObject("Bad", &parent);
    auto& c = o.addComponent<CapsuleCollider>();
    c.direction = 7;
    physics.raycast({0, 0, -5}, {0, 0, 1});
    // Moving the object makes the physics read the collider again, which must not repeat the
    // report.
    o.setPosition({0, 1, 0});
    physics.raycast({0, 0, -5}, {0, 0, 1});
    engine.stepFrames(2);
    int errors = 0;
    for (const auto& l : engine.log().lines())
        if (l.level == LogLevel::Error) {
            ++errors;
            // Searching backwards from position 0 makes this a prefix test, so the rest of the
            // message may change freely.
            EXPECT_EQ(l.text.rfind("CapsuleCollider on \"Room/Bad\": capsule direction 7", 0), 0u) << l.text;
        }
    EXPECT_EQ(errors, 1);
    RaycastHit hit;
    EXPECT_TRUE(physics.raycast({0, 1, -5}, {0, 0, 1}, hit)) << "softened data still makes a collider";
}

TEST(PhysicsComponents, RegistryKnowsTheKindsAndTheirFields) {
    ComponentRegistry registry;
    registerPhysicsComponents(registry);
    for (const char* name : {"BoxCollider", "SphereCollider", "CapsuleCollider", "Rigidbody"}) {
        const ComponentKind* k = registry.find(name);
        ASSERT_NE(k, nullptr) << name;
        // Tests that a field visitor is set, without calling it.
        EXPECT_TRUE(static_cast<bool>(k->visitFields)) << name;
    }
}

}  // namespace
}  // namespace platform
