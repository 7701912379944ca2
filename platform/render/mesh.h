#pragma once
// Triangle meshes and the components that show them.
//
// A Mesh holds vertices, triangle indices (three per triangle), texture coordinates, normals and bounds, all
// in its object's local space. Setting an array of the same size as before reuses the storage, so a mesh that
// is rebuilt every frame at a constant size allocates nothing. Triangles are front-facing when their vertices
// run clockwise as seen by the viewer; recalculateNormals() follows that rule (left-handed axes).
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/core/fields.h"
#include "platform/core/object.h"
#include "platform/physics/shapes.h"
#include "platform/render/material.h"

namespace platform {

class Mesh {
public:
    std::string name;

    std::span<const Vec3> vertices() const { return vertices_; }
    std::span<const int> triangles() const { return triangles_; }
    std::span<const Vec2> uv() const { return uv_; }
    std::span<const Vec3> normals() const { return normals_; }
    // Local-space box of the vertices as of the last recalculateBounds().
    const Bounds& bounds() const { return bounds_; }

    int vertexCount() const { return static_cast<int>(vertices_.size()); }
    int indexCount() const { return static_cast<int>(triangles_.size()); }
    int triangleCount() const { return static_cast<int>(triangles_.size() / 3); }

    // Bad input is refused with an error in the engine's log and leaves the mesh as it was:
    // - setVertices with fewer vertices than the current triangles refer to;
    // - setTriangles with an index count that is not a multiple of 3 or an index outside the vertices;
    // - setUVs / setNormals with a count other than the vertex count (an empty span clears them).
    // Return whether the data was taken.
    bool setVertices(std::span<const Vec3> v);
    bool setTriangles(std::span<const int> indices);
    bool setUVs(std::span<const Vec2> uv);
    bool setNormals(std::span<const Vec3> n);

    // Per-vertex normals: the normalised sum of the unit face normals of the triangles that use the vertex.
    // A face normal points to the side from which the triangle is seen clockwise.
    void recalculateNormals();
    void recalculateBounds();
    // Empties every array (keeping their storage) and zeroes the bounds.
    void clear();

    // Grows by one at every change, for readers that cache what they drew.
    uint64_t version() const { return version_; }
    // Unique among the meshes of the process, copies included: with version(), tells a reader whether this is
    // still the mesh it last saw, as it left it.
    uint64_t id() const { return id_.value; }

private:
    std::vector<Vec3> vertices_;
    std::vector<int> triangles_;
    int maxIndex_ = -1;  // largest index in triangles_, -1 when there is none
    std::vector<Vec2> uv_;
    std::vector<Vec3> normals_;
    Bounds bounds_;
    uint64_t version_ = 0;
    struct Id {
        uint64_t value = next();
        Id() = default;
        Id(const Id&) : value(next()) {}
        Id& operator=(const Id&) { return *this; }
        static uint64_t next();
    } id_;
};

// Owns the mesh of its object. The mesh is shared so that a holder that keeps it across frames never dangles
// (the mesh outlives a destroyed component while someone still holds it).
class MeshFilter : public Component {
    PLATFORM_COMPONENT(MeshFilter)
public:
    MeshFilter() : mesh_(std::make_shared<Mesh>()) {}
    Mesh& mesh() { return *mesh_; }
    const Mesh& mesh() const { return *mesh_; }
    const std::shared_ptr<Mesh>& sharedMesh() const { return mesh_; }
    void setSharedMesh(std::shared_ptr<Mesh> m) { mesh_ = m ? std::move(m) : std::make_shared<Mesh>(); }

private:
    std::shared_ptr<Mesh> mesh_;
};

enum class ShadowCastingMode { Off, On };
enum class LightProbeUsage { Off, BlendProbes };

template <>
struct EnumNames<ShadowCastingMode> {
    static constexpr std::array<EnumName, 2> values{{{"Off", 0}, {"On", 1}}};
};
template <>
struct EnumNames<LightProbeUsage> {
    static constexpr std::array<EnumName, 2> values{{{"Off", 0}, {"BlendProbes", 1}}};
};

// Draws the mesh of the MeshFilter on the same object with one material.
class MeshRenderer : public Component {
    PLATFORM_COMPONENT(MeshRenderer)
public:
    MaterialRef material;  // none until set
    bool enabled = true;
    bool receiveShadows = true;
    LightProbeUsage lightProbeUsage = LightProbeUsage::BlendProbes;
    ShadowCastingMode shadowCastingMode = ShadowCastingMode::On;

    template <class V>
    void fields(V& v) {
        v("enabled", enabled);
        v("receiveShadows", receiveShadows);
        v("lightProbeUsage", lightProbeUsage);
        v("shadowCastingMode", shadowCastingMode);
    }

    // The mesh drawn (the MeshFilter's on this object), or nullptr.
    const Mesh* mesh() const;
    // World-space box of the drawn mesh's bounds; a zero box at the object's position without a mesh.
    Bounds bounds() const;
    // Enabled, on an object active in the hierarchy, with a mesh.
    bool visible() const;
};

}  // namespace platform
