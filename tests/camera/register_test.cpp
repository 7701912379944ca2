/*
 * Registers the camera kinds in an empty ComponentRegistry and checks which fields each one shows
 * to data. Each kind is looked up by its name, made on a probe object and recorded as JSON through
 * its field visitor. Two kinds are compared as whole objects; the others are checked for the names
 * they must carry, some with a default value too.
 */
#include "camera/register.h"

#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "sim/field_io.h"

using namespace platform;

namespace {

// The fields of a freshly made component of that kind, as data sees them.
sim::Json freshFields(const ComponentRegistry& registry, std::string_view kind) {
    // The engine lives only for this call. The JSON is returned by value, so it outlives the
    // component it was read from.
    Engine engine;
    const ComponentKind* k = registry.find(kind);
    // An unknown name gives JSON null, which fails the checks in the test below.
    if (!k) return nullptr;
    Component& c = k->create(engine.createObject("Probe"));
    return sim::JsonFieldWriter::record([&](FieldVisitor& v) { k->visitFields(c, v); });
}

}  // namespace

TEST(CameraRegistry, KindsCarryTheirFieldsWithDefaults) {
    ComponentRegistry registry;
    registerCameraComponents(registry);

    const sim::Json touch = freshFields(registry, "FixedTouchField");
    // Comparing the whole object means that an extra, missing or renamed field fails, as does a
    // changed default.
    EXPECT_EQ(touch, sim::Json::parse(R"({"TouchDist":[0,0],"PointerOld":[0,0],"PointerId":0,"Pressed":false})"));

    const sim::Json follow = freshFields(registry, "CameraFollow");
    // ASSERT ends the test on a null result, before the JSON is indexed by name further down.
    ASSERT_TRUE(follow.is_object());
    for (const char* name : {"follow", "TouchField", "YAxis", "XAxis", "RotationSensitivity", "RotateMin", "RotateMax",
                             "SmoothTime", "TargetRotation", "currentVel", "lerpspeed", "posadd"})
        EXPECT_TRUE(follow.contains(name)) << "CameraFollow." << name;
    EXPECT_FLOAT_EQ(follow["SmoothTime"].get<float>(), 0.05f);

    // Both kinds must carry these names; the yaw limits are asked of securitylocklook alone, after
    // the loop.
    for (const char* kind : {"CameraLook", "securitylocklook"}) {
        const sim::Json look = freshFields(registry, kind);
        ASSERT_TRUE(look.is_object()) << kind;
        for (const char* name : {"TouchField", "YAxis", "XAxis", "RotationSensitivity", "RotateMinX", "RotateMaxX",
                                 "SmoothTime", "TargetRotation", "currentVel", "playerscamerafollow"})
            EXPECT_TRUE(look.contains(name)) << kind << "." << name;
        EXPECT_FLOAT_EQ(look["SmoothTime"].get<float>(), 0.05f) << kind;
    }
    const sim::Json security = freshFields(registry, "securitylocklook");
    EXPECT_TRUE(security.contains("RotateMinY") && security.contains("RotateMaxY"));

    const sim::Json plain = freshFields(registry, "Follow");
    EXPECT_TRUE(plain.contains("Offset") && plain.contains("follow"));

    const sim::Json oc = freshFields(registry, "objectcollision");
    ASSERT_TRUE(oc.is_object());
    for (const char* name :
         {"defaultPosition", "CollisionRadius", "CollisionOffset", "obj", "movetowards", "collisionLayer",
          "cameraVectorPosition", "lerpTime", "hit", "targetPosition", "distance", "direction"})
        EXPECT_TRUE(oc.contains(name)) << "objectcollision." << name;
    EXPECT_FLOAT_EQ(oc["lerpTime"].get<float>(), 0.5f);

    const sim::Json scc = freshFields(registry, "SimpleCameraCollider");
    EXPECT_EQ(scc,
              sim::Json::parse(R"({"m_CollideAgainst":1,"m_ReturnAfterCollisionRate":5.0,"m_TransparentLayers":0})"));
}
