#include "platform/render/mesh.h"

#include <algorithm>
#include <string>

#include "platform/core/engine.h"

namespace platform {

namespace {

void meshError(const Mesh& m, const std::string& what) {
    if (Engine* e = Engine::currentOrNull())
        e->log().error("Mesh" + (m.name.empty() ? std::string() : " \"" + m.name + "\"") + ": " + what);
}

}  // namespace

bool Mesh::setVertices(std::span<const Vec3> v) {
    int maxIndex = -1;
    for (int i : triangles_) maxIndex = std::max(maxIndex, i);
    if (maxIndex >= static_cast<int>(v.size())) {
        meshError(*this, "setVertices with " + std::to_string(v.size()) + " vertices, but the triangles use index " +
                             std::to_string(maxIndex) + "; set the triangles first or clear the mesh");
        return false;
    }
    // Channels that no longer match the vertex count are dropped, as they describe other vertices.
    if (v.size() != vertices_.size()) {
        uv_.clear();
        normals_.clear();
    }
    vertices_.assign(v.begin(), v.end());
    ++version_;
    return true;
}

bool Mesh::setTriangles(std::span<const int> indices) {
    if (indices.size() % 3 != 0) {
        meshError(*this, "setTriangles with " + std::to_string(indices.size()) + " indices, not a multiple of 3");
        return false;
    }
    const int n = vertexCount();
    for (size_t i = 0; i < indices.size(); ++i)
        if (indices[i] < 0 || indices[i] >= n) {
            meshError(*this, "setTriangles: index " + std::to_string(indices[i]) + " at position " +
                                 std::to_string(i) + " is outside the " + std::to_string(n) + " vertices");
            return false;
        }
    triangles_.assign(indices.begin(), indices.end());
    ++version_;
    return true;
}

bool Mesh::setUVs(std::span<const Vec2> uv) {
    if (!uv.empty() && uv.size() != vertices_.size()) {
        meshError(*this, "setUVs with " + std::to_string(uv.size()) + " coordinates for " +
                             std::to_string(vertices_.size()) + " vertices");
        return false;
    }
    uv_.assign(uv.begin(), uv.end());
    ++version_;
    return true;
}

bool Mesh::setNormals(std::span<const Vec3> n) {
    if (!n.empty() && n.size() != vertices_.size()) {
        meshError(*this, "setNormals with " + std::to_string(n.size()) + " normals for " +
                             std::to_string(vertices_.size()) + " vertices");
        return false;
    }
    normals_.assign(n.begin(), n.end());
    ++version_;
    return true;
}

void Mesh::recalculateNormals() {
    normals_.assign(vertices_.size(), Vec3(0.0f));
    for (size_t t = 0; t + 2 < triangles_.size(); t += 3) {
        int a = triangles_[t], b = triangles_[t + 1], c = triangles_[t + 2];
        // With left-handed axes, cross(b - a, c - a) points to the side from which a, b, c run clockwise.
        Vec3 n = normalizedOrZero(glm::cross(vertices_[b] - vertices_[a], vertices_[c] - vertices_[a]));
        normals_[a] += n;
        normals_[b] += n;
        normals_[c] += n;
    }
    for (auto& n : normals_) n = normalizedOrZero(n);
    ++version_;
}

void Mesh::recalculateBounds() {
    if (vertices_.empty()) {
        bounds_ = Bounds{};
    } else {
        Vec3 lo = vertices_[0], hi = vertices_[0];
        for (const auto& v : vertices_) {
            lo = glm::min(lo, v);
            hi = glm::max(hi, v);
        }
        bounds_ = Bounds::fromMinMax(lo, hi);
    }
    ++version_;
}

void Mesh::clear() {
    vertices_.clear();
    triangles_.clear();
    uv_.clear();
    normals_.clear();
    bounds_ = Bounds{};
    ++version_;
}

const Mesh* MeshRenderer::mesh() const {
    auto* f = object().getComponent<MeshFilter>();
    return f ? &f->mesh() : nullptr;
}

Bounds MeshRenderer::bounds() const {
    const SceneObject& o = object();
    const Mesh* m = mesh();
    if (!m) return Bounds{o.position(), Vec3(0.0f)};
    const Bounds& b = m->bounds();
    Vec3 lo(0.0f), hi(0.0f);
    for (int i = 0; i < 8; ++i) {
        Vec3 corner = b.center + Vec3(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f) * b.extents;
        Vec3 w = o.transformPoint(corner);
        lo = i == 0 ? w : glm::min(lo, w);
        hi = i == 0 ? w : glm::max(hi, w);
    }
    return Bounds::fromMinMax(lo, hi);
}

bool MeshRenderer::visible() const { return enabled && object().activeInHierarchy() && mesh() != nullptr; }

}  // namespace platform
