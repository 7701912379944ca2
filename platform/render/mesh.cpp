#include "platform/render/mesh.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/simd.h"

namespace platform {

namespace {

void meshError(const Mesh& m, const std::string& what) {
    if (Engine* e = Engine::currentOrNull())
        e->log().error("Mesh" + (m.name.empty() ? std::string() : " \"" + m.name + "\"") + ": " + what);
}

}  // namespace

uint64_t Mesh::Id::next() {
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool Mesh::setVertices(std::span<const Vec3> v) {
    const int maxIndex = maxIndex_;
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
    // The same triangles again (a mesh rebuilt every frame over a fixed layout): they were valid when they were
    // set, and setVertices() keeps every index inside the vertices since.
    if (indices.size() == triangles_.size() &&
        (indices.empty() || std::memcmp(indices.data(), triangles_.data(), indices.size_bytes()) == 0)) {
        ++version_;
        return true;
    }
    const int n = vertexCount();
    // First a pass the compiler vectorises; the error's position only when there is one.
    int outside = 0, maxIndex = -1;
    for (int i : indices) {
        outside |= (i < 0) | (i >= n);
        maxIndex = i > maxIndex ? i : maxIndex;
    }
    for (size_t i = 0; outside && i < indices.size(); ++i)
        if (indices[i] < 0 || indices[i] >= n) {
            meshError(*this, "setTriangles: index " + std::to_string(indices[i]) + " at position " + std::to_string(i) +
                                 " is outside the " + std::to_string(n) + " vertices");
            return false;
        }
    triangles_.assign(indices.begin(), indices.end());
    maxIndex_ = maxIndex;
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
        // glm::min / glm::max over the vertices, four at a time: twelve floats in three lanes of four, so
        // that lane j of the k-th group holds axis (4k + j) % 3.
        static_assert(sizeof(Vec3) == 3 * sizeof(float));
        const float* f = &vertices_[0].x;
        const size_t count = 3 * vertices_.size();
        float l[12], h[12];
        for (int j = 0; j < 12; ++j) l[j] = h[j] = f[j % 3];
        size_t i = 0;
        if constexpr (simd::kVector) {
            simd::Float4 lo4[3], hi4[3];
            for (int k = 0; k < 3; ++k) lo4[k] = hi4[k] = simd::Float4::load(l + 4 * k);
            for (; i + 12 <= count; i += 12)
                for (int k = 0; k < 3; ++k) {
                    const simd::Float4 v = simd::Float4::load(f + i + 4 * k);
                    lo4[k] = min(v, lo4[k]);  // v < lo ? v : lo
                    hi4[k] = max(v, hi4[k]);  // v > hi ? v : hi, as hi < v ? v : hi
                }
            for (int k = 0; k < 3; ++k) {
                lo4[k].store(l + 4 * k);
                hi4[k].store(h + 4 * k);
            }
        }
        for (; i < count; ++i) {
            const size_t j = i % 3;
            l[j] = f[i] < l[j] ? f[i] : l[j];
            h[j] = h[j] < f[i] ? f[i] : h[j];
        }
        Vec3 lo, hi;
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min({l[a], l[a + 3], l[a + 6], l[a + 9]});
            hi[a] = std::max({h[a], h[a + 3], h[a + 6], h[a + 9]});
        }
        bounds_ = Bounds::fromMinMax(lo, hi);
    }
    ++version_;
}

void Mesh::clear() {
    vertices_.clear();
    triangles_.clear();
    maxIndex_ = -1;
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
