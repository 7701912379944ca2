#pragma once
// Builds the mesh of a flat fan: an apex at the origin of a frame object and a rim of points given in world
// space, as a vision cone draws its rays.
//
// Vertex 0 is the apex (0, 0, 0); vertex k + 1 is rim point k in the frame's local space, exactly as
// frame.inverseTransformPoint() gives it. Texture coordinate k is (x, z) of vertex k. The normals are what
// Mesh::recalculateNormals() gives for the triangles (0, t + 1, t + 2), to within an ulp or two per component
// (they multiply by reciprocal lengths), and the bounds are the mesh's own. The triangles are the caller's.
//
// Every build reads the rim where it lies, so a point changed by whoever since the last build is seen: the
// vertices, texture coordinates and normals are made anew when a rim point's bits, the frame (or its
// transform) or the layout changed, and are otherwise only uploaded. The triangles are sent to the mesh
// only when the mesh has changed since the builder's last upload: it knows the mesh by its id and version, so
// a mesh changed by other code (or another mesh at the same address) takes them in full. Its buffers are
// kept: a rim of a steady size allocates nothing.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/render/mesh.h"

namespace platform {

class FanMeshBuilder {
public:
    // The rim: `count` world-space points, point k `stride` bytes after point k - 1, so that a point that is
    // one member of a record is read where it lies.
    struct Rim {
        const Vec3* first = nullptr;
        size_t stride = sizeof(Vec3);
        size_t count = 0;
        // Whether the float after every point may be read too (it is a member of the same record), which
        // lets four points be read four floats at a time.
        bool readAhead = false;

        Rim() = default;
        Rim(std::span<const Vec3> points) : first(points.data()), count(points.size()) {}
        // The `member` point of every item.
        template <class T>
        static Rim of(std::span<const T> items, Vec3 T::*member) {
            Rim rim;
            rim.first = items.empty() ? nullptr : &(items.front().*member);
            rim.stride = sizeof(T);
            rim.count = items.size();
            if (!items.empty()) {
                const size_t at = static_cast<size_t>(reinterpret_cast<const char*>(rim.first) -
                                                      reinterpret_cast<const char*>(items.data()));
                rim.readAhead = at + sizeof(Vec3) + sizeof(float) <= sizeof(T);
            }
            return rim;
        }
        const Vec3& operator[](size_t k) const {
            return *reinterpret_cast<const Vec3*>(reinterpret_cast<const char*>(first) + k * stride);
        }
    };

    // Fills `vertices` (rim.count + 1) and `uv` (as many), then uploads vertices, triangles, texture
    // coordinates and normals to `mesh` and recomputes its bounds. `triangles` must index those vertices.
    void build(Mesh& mesh, const SceneObject& frame, Rim rim, std::vector<Vec3>& vertices, std::vector<Vec2>& uv,
               std::span<const int> triangles);

    // Whether the last build made the vertices anew (false: the rim and the frame were as the build before
    // found them, so its vertices were still right and were only uploaded).
    bool rebuilt() const { return rebuilt_; }
    std::span<const Vec3> normals() const { return normals_; }

private:
    bool sameRim(Rim rim) const;
    void makeVertices(const SceneObject& frame, Rim rim, std::vector<Vec3>& vertices, std::vector<Vec2>& uv);
    void makeNormals(std::span<const Vec3> vertices);

    // Coordinate runs of `stride_` floats each: the vertices and face normals, for the normals pass, and the
    // rim as the last build read it.
    std::vector<float> scratch_;
    size_t stride_ = 0;
    // The frame of the last build, and its transform version then.
    Ref<const SceneObject> frame_;
    uint64_t frameVersion_ = 0;
    std::vector<Vec3> normals_;
    // The mesh as the last upload left it.
    uint64_t meshId_ = 0, meshVersion_ = 0;
    bool rebuilt_ = false;
};

}  // namespace platform
