/*
 * Checks how a mesh takes vertices, triangles and UVs, derives normals and bounds from them, and
 * hands its bounds to a renderer in world space. Vertices go in before triangles, because indices
 * are checked against the vertices present; normals and bounds are then recalculated by explicit
 * calls. Refused input shows as a false return with the old data still in place, and where an
 * engine exists the error is read from its log. Several cases share one fan builder, whose ray
 * count fixes the number of vertices and triangles.
 */
#include "platform/render/mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/core/engine.h"

namespace platform {
namespace {

// A flat fan in the xz plane: apex at the origin, rim from the left edge (-half) to the right edge (+half)
// of the forward axis, wound apex, left rim, right rim as the vision cone builds it.
struct Fan {
    std::vector<Vec3> vertices;
    std::vector<int> triangles;
};

// Gives rays + 1 vertices and rays - 1 triangles: 5 rays make 6 vertices and 4 triangles. Needs at
// least two rays, since the angle step divides by rays - 1.
Fan makeFan(int rays, float halfAngleDeg, float radius, bool reverse = false) {
    Fan f;
    f.vertices.push_back(Vec3(0.0f));
    for (int k = 0; k < rays; ++k) {
        // Spreads the rays evenly with both edges included: 5 rays at a half angle of 45 give -45,
        // -22.5, 0, 22.5 and 45 degrees.
        float a = glm::radians(-halfAngleDeg + 2 * halfAngleDeg * k / static_cast<float>(rays - 1));
        f.vertices.push_back(Vec3(std::sin(a), 0, std::cos(a)) * radius);
    }
    for (int t = 0; t + 1 < rays; ++t) {
        // Swapping the two rim indices reverses the winding, which turns the face's normal from +y
        // to -y.
        f.triangles.insert(f.triangles.end(), {0, reverse ? t + 2 : t + 1, reverse ? t + 1 : t + 2});
    }
    return f;
}

TEST(Mesh, FanSeenFromAboveFacesUpAndBoundsItsRim) {
    struct Case {
        bool reverse;
        float expectY;
    } cases[] = {{false, 1.0f}, {true, -1.0f}};
    // For apex, left, right the cross product of the two edges points to +y, so the unreversed fan
    // expects 1 and the reversed one -1.
    for (const auto& c : cases) {
        Fan fan = makeFan(5, 45, 3, c.reverse);
        Mesh m;
        ASSERT_TRUE(m.setVertices(fan.vertices));
        ASSERT_TRUE(m.setTriangles(fan.triangles));
        m.recalculateNormals();
        m.recalculateBounds();
        ASSERT_EQ(m.normals().size(), 6u);
        for (const auto& n : m.normals()) {
            EXPECT_NEAR(n.x, 0, 1e-6) << c.reverse;
            EXPECT_NEAR(n.y, c.expectY, 1e-6) << c.reverse;
            EXPECT_NEAR(n.z, 0, 1e-6) << c.reverse;
        }
        // The rim ends lie at x = 3 * sin(45), about 2.121, on either side. The odd ray count puts
        // a ray at 0 degrees, so the far z is the full radius 3, while the near z of 0 comes from
        // the apex.
        float s = 3 * std::sin(glm::radians(45.0f));
        Vec3 lo = m.bounds().min(), hi = m.bounds().max();
        EXPECT_NEAR(lo.x, -s, 1e-5);
        EXPECT_NEAR(hi.x, s, 1e-5);
        EXPECT_NEAR(lo.z, 0, 1e-6);
        EXPECT_NEAR(hi.z, 3, 1e-5);
        EXPECT_EQ(lo.y, 0);
        EXPECT_EQ(hi.y, 0);
    }
}

TEST(Mesh, SharedVertexGetsTheAverageOfItsFaces) {
    // Two faces meeting at a right angle along the z axis: one facing +y, one facing -x.
    Mesh m;
    // Vertices 0 and 1 lie on the shared edge. Vertex 2 belongs only to the +y face and vertex 3
    // only to the -x face, so those two keep the plain face normal.
    std::vector<Vec3> v{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, -1, 0}};
    std::vector<int> t{0, 1, 2, 0, 3, 1};
    ASSERT_TRUE(m.setVertices(v));
    ASSERT_TRUE(m.setTriangles(t));
    m.recalculateNormals();
    EXPECT_NEAR(m.normals()[2].y, 1, 1e-6);
    EXPECT_NEAR(m.normals()[3].x, -1, 1e-6);
    // The sum of (0, 1, 0) and (-1, 0, 0) has length sqrt(2), which leaves 0.7071 on each axis
    // after normalizing. Both faces have area one half, so weighting by area gives the same
    // result.
    float h = std::sqrt(0.5f);
    EXPECT_NEAR(m.normals()[0].x, -h, 1e-6);
    EXPECT_NEAR(m.normals()[0].y, h, 1e-6);
}

TEST(Mesh, SameSizeUpdatesKeepTheirStorage) {
    // Equal ray counts give equal element counts, while the other angle and radius change the
    // vertex values.
    Fan a = makeFan(361, 45, 15), b = makeFan(361, 30, 5);
    std::vector<Vec2> uv(a.vertices.size());
    Mesh m;
    m.setVertices(a.vertices);
    m.setTriangles(a.triangles);
    m.setUVs(uv);
    m.recalculateNormals();
    // Addresses are taken after the first fill. If they are unchanged after the second, no channel
    // has moved to a new buffer.
    const Vec3* v0 = m.vertices().data();
    const int* t0 = m.triangles().data();
    const Vec2* u0 = m.uv().data();
    const Vec3* n0 = m.normals().data();
    m.setVertices(b.vertices);
    m.setTriangles(b.triangles);
    m.setUVs(uv);
    m.recalculateNormals();
    EXPECT_EQ(m.vertices().data(), v0);
    EXPECT_EQ(m.triangles().data(), t0);
    EXPECT_EQ(m.uv().data(), u0);
    EXPECT_EQ(m.normals().data(), n0);
    // The new values must have arrived: a setter that ignored the second call would keep its
    // address too.
    EXPECT_EQ(m.vertices()[5], b.vertices[5]);
}

TEST(Mesh, ClearedMeshRebuildsAtAnotherSize) {
    Fan big = makeFan(361, 45, 15), small = makeFan(181, 45, 15);
    Mesh m;
    m.setVertices(big.vertices);
    m.setTriangles(big.triangles);
    EXPECT_EQ(m.vertexCount(), 361 + 1);
    // The big fan's indices reach 361, beyond the 182 vertices that follow. Clearing removes those
    // triangles first, as vertices too few for the current triangles are refused.
    m.clear();
    EXPECT_EQ(m.vertexCount(), 0);
    EXPECT_EQ(m.triangleCount(), 0);
    ASSERT_TRUE(m.setVertices(small.vertices));
    ASSERT_TRUE(m.setTriangles(small.triangles));
    EXPECT_EQ(m.vertexCount(), 182);
    EXPECT_EQ(m.triangleCount(), 180);
    EXPECT_EQ(m.indexCount(), 540);
}

TEST(Mesh, BadInputIsRefusedWithAnErrorAndKeepsTheMesh) {
    // The mesh is never handed this engine, yet its errors are read from this engine's log.
    Engine engine;
    Fan fan = makeFan(3, 45, 1);
    Mesh m;
    m.name = "Cone";
    m.setVertices(fan.vertices);
    m.setTriangles(fan.triangles);
    const std::vector<int> before(m.triangles().begin(), m.triangles().end());

    // The fan has 4 vertices, so 3 is the highest valid index and 4 is one past it.
    std::vector<int> outside{0, 1, 4};
    std::vector<int> notTriples{0, 1};
    std::vector<int> negative{0, -1, 2};
    for (auto* bad : {&outside, &notTriples, &negative}) {
        // Emptied for each input, so that a size of 1 means exactly one line per refusal.
        engine.log().clear();
        EXPECT_FALSE(m.setTriangles(*bad));
        ASSERT_EQ(engine.log().lines().size(), 1u);
        EXPECT_NE(engine.log().lines()[0].text.find("Mesh \"Cone\": setTriangles"), std::string::npos)
            << engine.log().lines()[0].text;
        EXPECT_EQ(std::vector<int>(m.triangles().begin(), m.triangles().end()), before);
    }

    engine.log().clear();
    // The current triangles use indices up to 3, which two vertices cannot serve, so the old four
    // stay.
    std::vector<Vec3> tooFew{{0, 0, 0}, {1, 0, 0}};
    EXPECT_FALSE(m.setVertices(tooFew));
    EXPECT_EQ(m.vertexCount(), 4);
    EXPECT_EQ(engine.log().lines().size(), 1u);

    std::vector<Vec2> uv(3);
    EXPECT_FALSE(m.setUVs(uv));
    EXPECT_TRUE(m.uv().empty());
}

// A mesh rebuilt every frame over one layout is given the same triangles again and again: they stay valid
// while the vertices change, but after a clear they are checked against the vertices anew.
TEST(Mesh, TheSameTrianglesAgainAreTakenUntilTheMeshIsCleared) {
    Engine engine;
    Fan fan = makeFan(3, 45, 1);
    Mesh m;
    ASSERT_TRUE(m.setVertices(fan.vertices));
    ASSERT_TRUE(m.setTriangles(fan.triangles));
    // Six vertices still cover the fan's highest index, 3, so its triangles remain valid.
    Fan wider = makeFan(5, 60, 2);
    ASSERT_TRUE(m.setVertices(wider.vertices));
    const uint64_t before = m.version();
    EXPECT_TRUE(m.setTriangles(fan.triangles));
    // Setting equal triangles still raises the version.
    EXPECT_GT(m.version(), before);
    EXPECT_EQ(std::vector<int>(m.triangles().begin(), m.triangles().end()), fan.triangles);
    EXPECT_TRUE(engine.log().lines().empty());

    m.clear();
    std::vector<Vec3> two{{0, 0, 0}, {1, 0, 0}};
    ASSERT_TRUE(m.setVertices(two));
    // Having been accepted before must not carry over the clear: index 3 has no vertex among these
    // two.
    EXPECT_FALSE(m.setTriangles(fan.triangles));
    EXPECT_EQ(engine.log().lines().size(), 1u);
    EXPECT_TRUE(m.triangles().empty());
}

TEST(Mesh, ChangingTheVertexCountDropsStaleChannels) {
    Mesh m;
    std::vector<Vec3> v3(3, Vec3(1.0f)), v4(4, Vec3(2.0f));
    std::vector<Vec2> uv(3, Vec2(0.5f));
    m.setVertices(v3);
    m.setUVs(uv);
    m.recalculateNormals();
    m.setVertices(v3);  // same count: channels stay
    EXPECT_EQ(m.uv().size(), 3u);
    // UVs and normals for 3 vertices cannot match 4, so both are emptied rather than stretched or
    // cut.
    m.setVertices(v4);
    EXPECT_TRUE(m.uv().empty());
    EXPECT_TRUE(m.normals().empty());
}

TEST(MeshRenderer, WorldBoundsFollowTheObject) {
    Engine engine;
    auto& o = engine.createObject("FOV");
    auto& filter = o.addComponent<MeshFilter>();
    auto& renderer = o.addComponent<MeshRenderer>();
    std::vector<Vec3> v{{-1, 0, 0}, {1, 0, 2}, {0, 1, 1}};
    filter.mesh().setVertices(v);
    filter.mesh().recalculateBounds();
    o.setPosition({10, 0, 0});
    o.setEulerAngles({0, 90, 0});  // +z turns to +x
    // The turn takes (x, y, z) to (z, y, -x), so local x of -1 to 1 becomes z of 1 to -1, and
    // local z of 0 to 2 becomes x of 0 to 2, then 10 to 12 after the move.
    Bounds b = renderer.bounds();
    EXPECT_NEAR(b.min().x, 10, 1e-5);
    EXPECT_NEAR(b.max().x, 12, 1e-5);
    EXPECT_NEAR(b.min().z, -1, 1e-5);
    EXPECT_NEAR(b.max().z, 1, 1e-5);
    EXPECT_TRUE(renderer.visible());
    renderer.enabled = false;
    EXPECT_FALSE(renderer.visible());
    EXPECT_EQ(renderer.mesh(), &filter.mesh());
}

}  // namespace
}  // namespace platform
