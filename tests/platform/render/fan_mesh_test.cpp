#include "platform/render/fan_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/core/engine.h"

namespace platform {
namespace {

bool sameBits(Vec3 a, Vec3 b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A frame object and a rim of `rays` points in front of it, in world space, with the cone's triangles.
struct FanScene {
    Engine engine;
    SceneObject& frame = engine.createObject("FOV");
    std::vector<Vec3> rim;
    std::vector<Vec3> vertices;
    std::vector<Vec2> uv;
    std::vector<int> triangles;
    Mesh mesh;
    FanMeshBuilder builder;

    explicit FanScene(int rays) {
        frame.setPosition(Vec3(1, 2, 3));
        for (int k = 0; k < rays; ++k) {
            const float a = glm::radians(-45.0f + 90.0f * static_cast<float>(k) / static_cast<float>(rays - 1));
            const float r = 4.0f + static_cast<float>(k % 3);
            rim.emplace_back(1 + r * std::sin(a), 2, 3 + r * std::cos(a));  // level, as a cone casts its rays
        }
        for (int t = 0; t + 1 < rays; ++t) triangles.insert(triangles.end(), {0, t + 1, t + 2});
    }
    void build() { build(mesh); }
    void build(Mesh& to) { builder.build(to, frame, std::span<const Vec3>(rim), vertices, uv, triangles); }
};

// The vertices are the frame's inverseTransformPoint() of the rim bit for bit, the normals the mesh's own to
// within two ulps of 1, at every rim length (the vector and plain parts meet at different places) and pose.
TEST(FanMeshBuilder, VerticesAndNormalsAreTheMeshsOwn) {
    struct Case {
        int rays;
        Vec3 euler, scale;
    } cases[] = {{361, {0, 0, 0}, {1, 1, 1}},  {2700, {0, 0, 0}, {1, 1, 1}}, {9, {5, 30, 0}, {1, 1, 1}},
                 {6, {0, -70, 10}, {1, 1, 1}}, {2, {0, 0, 0}, {1, 1, 1}},    {135, {5, 20, 0}, {2, 1, 0.5f}}};
    for (const Case& c : cases) {
        FanScene s(c.rays);
        s.frame.setEulerAngles(c.euler);
        s.frame.setLocalScale(c.scale);
        s.build();
        ASSERT_EQ(s.mesh.vertexCount(), c.rays + 1);
        EXPECT_TRUE(sameBits(s.mesh.vertices()[0], Vec3(0.0f)));
        for (int k = 1; k <= c.rays; ++k) {
            ASSERT_TRUE(sameBits(s.mesh.vertices()[k], s.frame.inverseTransformPoint(s.rim[k - 1])))
                << c.rays << " rays, vertex " << k;
            ASSERT_EQ(s.mesh.uv()[k], Vec2(s.mesh.vertices()[k].x, s.mesh.vertices()[k].z));
        }
        Mesh reference;
        reference.setVertices(s.mesh.vertices());
        reference.setTriangles(s.triangles);
        reference.recalculateNormals();
        reference.recalculateBounds();
        for (size_t k = 0; k < reference.normals().size(); ++k)
            for (int a = 0; a < 3; ++a)
                ASSERT_NEAR(s.mesh.normals()[k][a], reference.normals()[k][a], 2.4e-7f)
                    << c.rays << " rays, vertex " << k;
        EXPECT_EQ(s.mesh.bounds().center, reference.bounds().center);
        EXPECT_EQ(s.mesh.bounds().extents, reference.bounds().extents);
    }
}

// Nothing is made again while the rim, the frame and the mesh are as they were; any change is noticed,
// whoever made it.
TEST(FanMeshBuilder, RebuildsExactlyWhenSomethingChanged) {
    FanScene s(42);  // four-point blocks and a plain tail of two
    s.build();
    EXPECT_TRUE(s.builder.rebuilt());
    s.build();
    EXPECT_FALSE(s.builder.rebuilt()) << "same rim, same frame";

    s.rim[17].x += 0.5f;  // a point changed in place, in the same buffer
    s.build();
    EXPECT_TRUE(s.builder.rebuilt());
    EXPECT_TRUE(sameBits(s.mesh.vertices()[18], s.frame.inverseTransformPoint(s.rim[17])));

    s.rim[41].z = -s.rim[41].z;  // in the plain tail
    s.build();
    EXPECT_TRUE(s.builder.rebuilt());
    EXPECT_TRUE(sameBits(s.mesh.vertices()[42], s.frame.inverseTransformPoint(s.rim[41])));

    s.frame.setPosition(Vec3(0, 2, 3));
    s.build();
    EXPECT_TRUE(s.builder.rebuilt()) << "the frame moved";
    s.build();
    EXPECT_FALSE(s.builder.rebuilt()) << "the frame stood";

    // Another mesh takes the triangles in full, even after the first is gone.
    auto other = std::make_unique<Mesh>();
    s.build(*other);
    EXPECT_EQ(other->triangleCount(), 41);
    // Triangles changed by other code are replaced.
    std::vector<int> reversed = s.triangles;
    for (size_t t = 0; t < reversed.size(); t += 3) std::swap(reversed[t + 1], reversed[t + 2]);
    ASSERT_TRUE(other->setTriangles(reversed));
    s.build(*other);
    EXPECT_TRUE(std::equal(s.triangles.begin(), s.triangles.end(), other->triangles().begin()));
}

// Points that are one member of a record are read in place.
TEST(FanMeshBuilder, ReadsPointsFromRecords) {
    struct Record {
        float before;
        Vec3 point;
        int after;
    };
    FanScene s(11);
    std::vector<Record> records;
    for (const Vec3& p : s.rim) records.push_back({-1.0f, p, 7});
    Mesh direct, strided;
    s.build(direct);
    FanMeshBuilder builder;
    builder.build(strided, s.frame, FanMeshBuilder::Rim::of(std::span<const Record>(records), &Record::point),
                  s.vertices, s.uv, s.triangles);
    ASSERT_EQ(strided.vertexCount(), direct.vertexCount());
    EXPECT_EQ(0, std::memcmp(strided.vertices().data(), direct.vertices().data(), sizeof(Vec3) * 12));
}

TEST(FanMeshBuilder, MeshIdsAreUniqueEvenForCopies) {
    Mesh a;
    Mesh b = a;
    Mesh c;
    c = a;
    EXPECT_NE(a.id(), b.id());
    EXPECT_NE(a.id(), c.id());
    EXPECT_NE(b.id(), c.id());
}

}  // namespace
}  // namespace platform
