/*
 * Checks the names under which components show their fields, and that writing a field through a
 * visitor can have an effect beyond the value. A recording visitor notes each name it is offered
 * and can put a Vec3 back into a chosen field. One case creates each expected kind through the
 * registry and compares the names in order; the other visits a NavAgent twice, first only reading
 * and then writing a destination.
 */
#include "platform/render/render_components.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/colliders.h"
#include "platform/render/nav_agent.h"

namespace platform {
namespace {

// Collects field names; writes a Vec3 into fields named in `vec3s`, as the scene loader would.
struct Names final : FieldVisitor {
    // Keeps the order of the visit, and the comparison below is by position, so reordering a
    // component's fields fails as renaming one does.
    std::vector<std::string> names;
    std::map<std::string, Vec3> vec3s;
    void add(std::string_view n) { names.emplace_back(n); }
    void value(std::string_view n, bool&) override { add(n); }
    void value(std::string_view n, int&) override { add(n); }
    void value(std::string_view n, float&) override { add(n); }
    void value(std::string_view n, double&) override { add(n); }
    void value(std::string_view n, std::string&) override { add(n); }
    void value(std::string_view n, Vec2&) override { add(n); }
    // The one overload that may change a field. The others record the name and leave the value as
    // it is.
    void value(std::string_view n, Vec3& v) override {
        // The map has the default ordering, whose lookup takes its own key type, hence the
        // temporary string.
        add(n);
        if (auto it = vec3s.find(std::string(n)); it != vec3s.end()) v = it->second;
    }
    void value(std::string_view n, Color&) override { add(n); }
    void value(std::string_view n, LayerMask&) override { add(n); }
    void value(std::string_view n, ResponseCurve&) override { add(n); }
    void enumeration(std::string_view n, int&, std::span<const EnumName>) override { add(n); }
    void objectRef(std::string_view n, Ref<SceneObject>&) override { add(n); }
    void componentRef(std::string_view n, ComponentRefAccess) override { add(n); }
    // The callback is not run, so fields nested in a record would not appear among the names.
    void record(std::string_view n, const std::function<void(FieldVisitor&)>&) override { add(n); }
    void list(std::string_view n, ListAccess&) override { add(n); }
};

TEST(RenderComponents, KindsAndFieldNamesAsScenesSpellThem) {
    ComponentRegistry registry;
    registerRenderComponents(registry);
    registerPhysicsComponents(registry);
    const std::map<std::string, std::vector<std::string>> expected{
        {"Camera", {"fieldOfView", "near", "far"}},
        {"MeshFilter", {}},
        {"MeshRenderer", {"enabled", "receiveShadows", "lightProbeUsage", "shadowCastingMode"}},
        {"AudioSource", {"clip", "volume", "loop", "playOnAwake"}},
        {"NavAgent",
         {"velocity", "destination", "speed", "hasDestination", "acceleration", "angularSpeed", "stoppingDistance",
          "remainingDistance", "pathStatus", "isOnNavMesh", "pathPending"}},
        {"VirtualCamera", {"follow", "lookAt", "offset", "priority"}},
        {"BoxCollider", {"center", "size", "isTrigger"}},
        {"SphereCollider", {"center", "radius", "isTrigger"}},
        {"CapsuleCollider", {"center", "radius", "height", "direction", "isTrigger"}},
        {"Rigidbody", {"isKinematic"}},
    };
    Engine engine;
    for (const auto& [kind, fields] : expected) {
        const ComponentKind* k = registry.find(kind);
        // Must stop here on a missing kind, because the pointer is used next.
        ASSERT_NE(k, nullptr) << kind;
        auto& o = engine.createObject(kind);
        Component& c = k->create(o);
        EXPECT_EQ(c.typeName(), kind);
        Names names;
        // A kind may come without a visitor. Its list of names then stays empty, which matches an
        // expected entry with no fields.
        if (k->visitFields) k->visitFields(c, names);
        EXPECT_EQ(names.names, fields) << kind;
    }
}

TEST(RenderComponents, ADestinationFromASceneStartsTheWalk) {
    Engine engine;
    auto& o = engine.createObject("Enemy");
    auto& agent = o.addComponent<NavAgent>();
    Names reader;
    agent.fields(reader);  // reading changes nothing
    EXPECT_FALSE(agent.hasDestination);
    Names writer;
    writer.vec3s["destination"] = {0, 0, 1};
    agent.fields(writer);
    // The flag was never set directly: visiting with a new destination is enough to raise it,
    // whereas the earlier visit left it false.
    EXPECT_TRUE(agent.hasDestination);
    engine.stepFrames(30);
    // Compared exactly, so the agent has to end on the point itself and not merely close to it.
    EXPECT_EQ(o.position(), Vec3(0, 0, 1));
}

}  // namespace
}  // namespace platform
