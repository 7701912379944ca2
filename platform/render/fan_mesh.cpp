#include "platform/render/fan_mesh.h"

#include <cstring>

#include "platform/core/simd.h"

namespace platform {

namespace {

using simd::Float4;
using simd::Float4x3;

// normalizedOrZero() of four vectors, multiplying by the reciprocal of the length (within an ulp of the
// three divisions, at a third of their cost).
Float4x3 unitOrZero(const Float4x3& v) {
    const Float4 len = sqrt(dot(v, v));
    const Float4 inv = keepIf(len > Float4(kNormalizeEpsilon), Float4(1.0f) / len);
    return v * inv;
}

// Room for the coordinate runs of nv vertices, padded so that four-lane blocks may run past the end.
size_t runStride(size_t nv) { return (nv + 7) & ~size_t(3); }

// Rim points i .. i + 3 as lanes.
inline Float4x3 loadRim4(const FanMeshBuilder::Rim& rim, size_t i) {
    const Vec3 &a = rim[i], &b = rim[i + 1], &c = rim[i + 2], &d = rim[i + 3];
    Float4x3 p;
    if (rim.readAhead)
        simd::loadTriples(&a.x, &b.x, &c.x, &d.x, p.x, p.y, p.z);
    else
        p = {Float4(a.x, b.x, c.x, d.x), Float4(a.y, b.y, c.y, d.y), Float4(a.z, b.z, c.z, d.z)};
    return p;
}

bool sameBits(Float4 a, Float4 b) { return bits(bitsOf(a) == bitsOf(b)) == 0xF; }

}  // namespace

void FanMeshBuilder::build(Mesh& mesh, const SceneObject& frame, Rim rim, std::vector<Vec3>& vertices,
                           std::vector<Vec2>& uv, std::span<const int> triangles) {
    const size_t nv = rim.count + 1;
    const bool sameLayout =
        vertices.size() == nv && uv.size() == nv && normals_.size() == nv && stride_ == runStride(nv);
    // With the frame where it was and every rim point as the last build read it, the vertices, texture
    // coordinates and normals are what that build made, and only the upload is left.
    const bool sameFrame = sameLayout && frame_.get() == &frame && frame.transformVersion() == frameVersion_;
    rebuilt_ = !(sameFrame && sameRim(rim));
    if (rebuilt_) {
        frame_ = &frame;
        frameVersion_ = frame.transformVersion();
        // The coordinates are rewritten whole, as a new buffer would be; only the storage is kept.
        vertices.resize(nv);
        uv.resize(nv);
        makeVertices(frame, rim, vertices, uv);
        makeNormals(vertices);
    }
    // The triangles change only with the layout, and a new layout starts from a cleared mesh: while the mesh
    // is as the last upload left it, they are in it already and are not sent again.
    const bool untouched = mesh.id() == meshId_ && mesh.version() == meshVersion_;
    mesh.setVertices(vertices);
    if (!untouched) mesh.setTriangles(triangles);
    mesh.setUVs(uv);
    mesh.setNormals(normals_);
    mesh.recalculateBounds();
    meshId_ = mesh.id();
    meshVersion_ = mesh.version();
}

// Whether every rim point is, bit for bit, the one the last build read.
bool FanMeshBuilder::sameRim(Rim rim) const {
    const float* wx = scratch_.data() + 6 * stride_;
    const float* wy = wx + stride_;
    const float* wz = wy + stride_;
    size_t i = 0;
    if constexpr (simd::kVector)
        for (; i + 4 <= rim.count; i += 4) {
            const Float4x3 p = loadRim4(rim, i);
            if (!sameBits(p.x, Float4::load(wx + i)) || !sameBits(p.y, Float4::load(wy + i)) ||
                !sameBits(p.z, Float4::load(wz + i)))
                return false;
        }
    for (; i < rim.count; ++i) {
        const Vec3 last(wx[i], wy[i], wz[i]);
        if (std::memcmp(&rim[i], &last, sizeof last) != 0) return false;
    }
    return true;
}

// frame.inverseTransformPoint() of every rim point, with the inverse rotation made once: the same operations
// (a division by a unit scale is left out, as it changes nothing), and the texture coordinates (x, z) beside.
// The vertices also go to coordinate runs for the normals, and the rim points as read to runs of their own,
// for the next build's sameRim().
void FanMeshBuilder::makeVertices(const SceneObject& frame, Rim rim, std::vector<Vec3>& vertices,
                                  std::vector<Vec2>& uv) {
    static_assert(sizeof(Vec2) == 2 * sizeof(float));
    const size_t n = rim.count;
    stride_ = runStride(n + 1);
    if (scratch_.size() < 9 * stride_) scratch_.resize(9 * stride_);
    float* vx = scratch_.data();
    float* vy = vx + stride_;
    float* vz = vy + stride_;
    float* wx = scratch_.data() + 6 * stride_;
    float* wy = wx + stride_;
    float* wz = wy + stride_;
    // Raw pointers: the vector stores may alias anything, and would make the compiler reload a vector's data
    // pointer after each, chaining the blocks one after another.
    Vec3* out = vertices.data();
    Vec2* tex = uv.data();
    out[0] = Vec3(0.0f);
    tex[0] = Vec2(0.0f);
    vx[0] = vy[0] = vz[0] = 0.0f;
    const Quat toLocal = glm::inverse(frame.rotation());
    const Vec3 at = frame.position();
    const Vec3 scale = frame.lossyScale();
    size_t k = 1;
    if constexpr (simd::kVector) {
        if (scale == Vec3(1.0f)) {
            // toLocal * (point - at), spelled out as glm rotates a vector, four points at a time.
            const Float4x3 q = simd::splat3(toLocal.x, toLocal.y, toLocal.z), origin = simd::splat3(at.x, at.y, at.z);
            const Float4 qw(toLocal.w);
            for (; k + 3 <= n; k += 4) {
                const Float4x3 world = loadRim4(rim, k - 1);
                simd::store3(world, wx + k - 1, wy + k - 1, wz + k - 1);
                const Float4x3 p = simd::rotate(q, qw, world - origin);
                simd::store3(p, vx + k, vy + k, vz + k);
                simd::storePacked3(&out[k].x, p.x, p.y, p.z);
                simd::storePacked2(&tex[k].x, p.x, p.z);
            }
        }
    }
    for (; k <= n; ++k) {
        const Vec3 world = rim[k - 1];
        wx[k - 1] = world.x;
        wy[k - 1] = world.y;
        wz[k - 1] = world.z;
        Vec3 p = toLocal * (world - at);
        if (scale != Vec3(1.0f))
            p = Vec3(scale.x != 0 ? p.x / scale.x : 0.0f, scale.y != 0 ? p.y / scale.y : 0.0f,
                     scale.z != 0 ? p.z / scale.z : 0.0f);
        out[k] = p;
        tex[k] = Vec2(p.x, p.z);
        vx[k] = p.x;
        vy[k] = p.y;
        vz[k] = p.z;
    }
}

// Mesh::recalculateNormals() for the triangles (0, t + 1, t + 2): each face normal is
// normalizedOrZero(cross(b - a, c - a)); a vertex's normal is normalizedOrZero of the sum of its faces' normals.
// So rim vertex k sums faces k - 2 and k - 1 (in that order, onto a zero vector, as the mesh does), and the apex
// sums all of them. Four faces or vertices at a time, multiplying by reciprocal lengths (unitOrZero), and the
// apex's sum in four interleaved runs, whose latency would otherwise bound the whole.
void FanMeshBuilder::makeNormals(std::span<const Vec3> vertices) {
    const size_t nv = vertices.size();
    const float* vx = scratch_.data();
    const float* vy = vx + stride_;
    const float* vz = vy + stride_;
    float* fx = scratch_.data() + 3 * stride_;
    float* fy = fx + stride_;
    float* fz = fy + stride_;
    normals_.resize(nv);
    const size_t faces = nv >= 3 ? nv - 2 : 0;
    const Vec3 a = vertices[0];
    // Rim vertex k: (0 + face k - 2) + face k - 1, the faces that exist.
    auto rim = [&](size_t k) {
        Vec3 sum(0.0f);
        if (k >= 2 && k - 2 < faces) sum += Vec3(fx[k - 2], fy[k - 2], fz[k - 2]);
        if (k - 1 < faces) sum += Vec3(fx[k - 1], fy[k - 1], fz[k - 1]);
        normals_[k] = normalizedOrZero(sum);
    };
    Vec3 apex(0.0f);
    size_t t = 0;  // faces done
    size_t k = 2;  // next rim vertex
    if constexpr (simd::kVector) {
        // Two passes of independent blocks, so that the divisions of neighbouring blocks overlap: the face
        // normals (summed for the apex, lane by lane), then the rim vertices k .. k + 3 from the faces
        // k - 2 .. k + 1 and k - 1 .. k + 2 (both exist up to rim vertex `faces`).
        const Float4x3 apexPoint = simd::splat3(a.x, a.y, a.z);
        Float4x3 sum = simd::splat3(0.0f, 0.0f, 0.0f);
        for (; t + 4 <= faces; t += 4) {
            const Float4x3 e1 = simd::load3(vx + t + 1, vy + t + 1, vz + t + 1) - apexPoint;
            const Float4x3 e2 = simd::load3(vx + t + 2, vy + t + 2, vz + t + 2) - apexPoint;
            const Float4x3 face = unitOrZero(cross(e1, e2));
            simd::store3(face, fx + t, fy + t, fz + t);
            sum = sum + face;
        }
        alignas(16) float runs[3][4];
        simd::store3(sum, runs[0], runs[1], runs[2]);
        for (int l = 0; l < 4; ++l) apex += Vec3(runs[0][l], runs[1][l], runs[2][l]);
        const Float4x3 zero = simd::splat3(0.0f, 0.0f, 0.0f);
        for (; k + 3 <= t; k += 4) {  // faces up to k + 2 are done
            const Float4x3 s = zero + simd::load3(fx + k - 2, fy + k - 2, fz + k - 2) +
                               simd::load3(fx + k - 1, fy + k - 1, fz + k - 1);
            const Float4x3 u = unitOrZero(s);
            simd::storePacked3(&normals_[k].x, u.x, u.y, u.z);
        }
    }
    for (; t < faces; ++t) {
        const Vec3 f = normalizedOrZero(glm::cross(vertices[t + 1] - a, vertices[t + 2] - a));
        fx[t] = f.x;
        fy[t] = f.y;
        fz[t] = f.z;
        apex += f;
    }
    if (nv >= 2) rim(1);
    for (; k < nv; ++k) rim(k);
    normals_[0] = normalizedOrZero(apex);
}

}  // namespace platform
