#pragma once
// Builds the mesh of a flat fan: an apex at the origin of a frame object and a rim of points given in world
// space, as a vision cone draws its rays.
//
// Vertex 0 is the apex (0, 0, 0); vertex k + 1 is rim point k in the frame's local space, exactly as
// frame.inverseTransformPoint() gives it. Texture coordinate k is (x, z) of vertex k. The normals are what
// Mesh::recalculateNormals() gives for the triangles (0, t + 1, t + 2), to within an ulp or two per component
// (they multiply by reciprocal lengths), and the bounds are the mesh's own. The triangles are the caller's.
//
// The builder makes the vertices, texture coordinates and normals anew only when the rim's points, the frame
// (or its transform) or the vertex count changed since its last build, and it sends the triangles to the mesh
// only when the mesh has changed since the builder's last upload: it knows the mesh by its id and version, so
// a mesh changed by other code (or another mesh at the same address) is always rebuilt in full. Its buffers
// are kept: a rim of a steady size allocates nothing.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/render/mesh.h"

namespace platform {

class FanMeshBuilder {
public:
    // The rim as world-space coordinate runs of `count` points each.
    struct Rim {
        const float* x = nullptr;
        const float* y = nullptr;
        const float* z = nullptr;
        size_t count = 0;
    };

    // Fills `vertices` (rim.count + 1) and `uv` (as many), then uploads vertices, triangles, texture
    // coordinates and normals to `mesh` and recomputes its bounds. `triangles` must index those vertices.
    void build(Mesh& mesh, const SceneObject& frame, Rim rim, std::vector<Vec3>& vertices, std::vector<Vec2>& uv,
               std::span<const int> triangles);

    // Whether the last build made the vertices anew (false: they were still right and were only uploaded).
    bool rebuilt() const { return rebuilt_; }
    std::span<const Vec3> normals() const { return normals_; }

private:
    bool sameInput(const SceneObject& frame, Rim rim, size_t vertexCount, size_t uvCount) const;
    void makeVertices(const SceneObject& frame, Rim rim, std::vector<Vec3>& vertices);
    void makeTextureCoords(std::vector<Vec2>& uv) const;
    void makeNormals(std::span<const Vec3> vertices);

    // The last build's input: the rim (with room for four more points past the end), the frame and its
    // transform version.
    std::vector<float> rimX_, rimY_, rimZ_;
    size_t rimCount_ = 0;
    Ref<const SceneObject> frame_;
    uint64_t frameVersion_ = 0;
    // The vertices and face normals as coordinate runs, for the normals pass.
    std::vector<float> scratch_;
    std::vector<Vec3> normals_;
    // The mesh as the last upload left it.
    uint64_t meshId_ = 0, meshVersion_ = 0;
    bool rebuilt_ = false;
};

}  // namespace platform
