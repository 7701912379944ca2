#include "actions/FOV/DynamicVisionConeFov.h"

#include <algorithm>
#include <cstring>
#include <cstddef>
// ESCAPE_SCALAR builds the plain versions of the vector code (what processors without SSE2 run), for tests.
#if defined(__SSE2__) && !defined(ESCAPE_SCALAR)
#include <emmintrin.h>
#define CONE_SSE 1
#else
#define CONE_SSE 0
#endif
#include <limits>
#include <string>

#include "actions/action_place.h"
#include "platform/render/debug_draw.h"

using namespace platform;

namespace {

template <class T>
bool sameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace

#if CONE_SSE
namespace {

// Four vectors, lane by lane, to three packed Vec3s: x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3.
inline void storePacked(Vec3* out, __m128 x, __m128 y, __m128 z) {
    static_assert(sizeof(Vec3) == 3 * sizeof(float));
    float* f = &out->x;
    const __m128 xy01 = _mm_unpacklo_ps(x, y), xy23 = _mm_unpackhi_ps(x, y);  // x0 y0 x1 y1, x2 y2 x3 y3
    _mm_storeu_ps(f, _mm_shuffle_ps(xy01, _mm_shuffle_ps(z, xy01, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 0, 1, 0)));
    _mm_storeu_ps(f + 4,
                  _mm_shuffle_ps(_mm_shuffle_ps(xy01, z, _MM_SHUFFLE(1, 1, 3, 3)), xy23, _MM_SHUFFLE(1, 0, 2, 0)));
    _mm_storeu_ps(f + 8, _mm_shuffle_ps(_mm_shuffle_ps(z, xy23, _MM_SHUFFLE(2, 2, 2, 2)),
                                        _mm_shuffle_ps(xy23, z, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0)));
}

// q * v for four vectors (and four rotations) as glm rotates a vector by a unit quaternion:
// v + (cross(q.xyz, v) * q.w + cross(q.xyz, cross(q.xyz, v))) * 2, rounding as its scalar code does.
inline void rotate4(__m128 qx, __m128 qy, __m128 qz, __m128 qw, __m128& x, __m128& y, __m128& z) {
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 uvx = _mm_sub_ps(_mm_mul_ps(qy, z), _mm_mul_ps(y, qz));
    const __m128 uvy = _mm_sub_ps(_mm_mul_ps(qz, x), _mm_mul_ps(z, qx));
    const __m128 uvz = _mm_sub_ps(_mm_mul_ps(qx, y), _mm_mul_ps(x, qy));
    const __m128 uuvx = _mm_sub_ps(_mm_mul_ps(qy, uvz), _mm_mul_ps(uvy, qz));
    const __m128 uuvy = _mm_sub_ps(_mm_mul_ps(qz, uvx), _mm_mul_ps(uvz, qx));
    const __m128 uuvz = _mm_sub_ps(_mm_mul_ps(qx, uvy), _mm_mul_ps(uvx, qy));
    x = _mm_add_ps(x, _mm_mul_ps(_mm_add_ps(_mm_mul_ps(uvx, qw), uuvx), two));
    y = _mm_add_ps(y, _mm_mul_ps(_mm_add_ps(_mm_mul_ps(uvy, qw), uuvy), two));
    z = _mm_add_ps(z, _mm_mul_ps(_mm_add_ps(_mm_mul_ps(uvz, qw), uuvz), two));
}

// normalizedOrZero() of four vectors, multiplying by the reciprocal of the length (within an ulp of the
// three divisions, at a third of their cost).
inline void unitOrZero(__m128& x, __m128& y, __m128& z) {
    const __m128 len = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)));
    const __m128 keep = _mm_cmpgt_ps(len, _mm_set1_ps(kNormalizeEpsilon));
    const __m128 inv = _mm_and_ps(keep, _mm_div_ps(_mm_set1_ps(1.0f), len));
    x = _mm_mul_ps(x, inv);
    y = _mm_mul_ps(y, inv);
    z = _mm_mul_ps(z, inv);
}

}  // namespace
#endif

void DynamicVisionConeFov::reset() {
    quality = 4;
    fovAngle = 90;
    fovMaxDistance = 15.0f;
    layerMask.clear();
    invertMask = false;
    useTag = false;
    filterTag.setNone();
    status = 0;
    updateTypeSelect = updateType::PerFrame;
    forceFinish = false;
    debugColor = colors::yellow;
}

void DynamicVisionConeFov::preprocess() {
    if (updateTypeSelect == updateType::PerPhysicsStep) requestFixedUpdates();
    if (updateTypeSelect == updateType::AfterUpdates) requestLateUpdates();
}

void DynamicVisionConeFov::enter() {
    rayCountReported_ = false;
    father = resolve(gameObject);
    if (!father) {
        go.reset();
        mesh.reset();
        meshRenderer.reset();
        engine().log().error(actionPlace(*this) +
                             ": gameObject resolves to no object; no vision cone this time, insideFov is false");
        insideFov.set(false);
        return;
    }

    // The child starts with the world's axes and keeps them relative to the father from now on: it does not
    // take the father's present rotation.
    SceneObject& cone = engine().createObject("FOV");
    cone.setPosition(father->position());
    cone.setParent(father.get(), true);
    go = cone;

    MeshFilter& filter = cone.addComponent<MeshFilter>();
    MeshRenderer& renderer = cone.addComponent<MeshRenderer>();
    mesh = filter.sharedMesh();
    uploadedTo_ = nullptr;
    meshRenderer = renderer;
    renderer.receiveShadows = false;
    renderer.lightProbeUsage = LightProbeUsage::Off;
    renderer.shadowCastingMode = ShadowCastingMode::Off;
    const int index = status.value();
    if (index >= 0 && index < material.size()) renderer.material = material.get(index);
}

void DynamicVisionConeFov::update() {
    if (updateTypeSelect == updateType::PerFrame) CastRays();
}

void DynamicVisionConeFov::fixedUpdate() {
    if (updateTypeSelect == updateType::PerPhysicsStep) CastRays();
}

void DynamicVisionConeFov::lateUpdate() {
    if (updateTypeSelect == updateType::AfterUpdates) CastRays();
    UpdateMesh();
    UpdateMeshMaterial();
}

int32_t DynamicVisionConeFov::rayLayerMask() const {
    uint32_t mask = 0;
    // A layer number counts modulo 32, as a shift of a 32-bit mask would take it (-1 is layer 31).
    for (int k = 0; k < layerMask.size(); ++k) mask |= 1u << (static_cast<uint32_t>(layerMask.get(k)) & 31u);
    if (invertMask.value()) mask = ~mask;
    return mask == 0 ? kDefaultRaycastLayers : static_cast<int32_t>(mask);
}

bool DynamicVisionConeFov::filterOn() const {
    return useTag.value() && !filterTag.isNone() && !filterTag.value().empty();
}

bool DynamicVisionConeFov::filteredOut(const RaycastHit& record) const {
    const SceneObject* struck = record.transform();
    return struck && !struck->compareTag(filterTag.value());
}

void DynamicVisionConeFov::CastRays() {
    const int64_t asked = static_cast<int64_t>(fovAngle.value()) * quality.value();
    numRays = static_cast<int>(std::clamp<int64_t>(asked, std::numeric_limits<int>::min(), kMaxRays));
    if (asked > kMaxRays && !rayCountReported_) {
        rayCountReported_ = true;
        engine().log().error(actionPlace(*this) + ": " + std::to_string(asked) + " rays asked (fovAngle " +
                             std::to_string(fovAngle.value()) + " x quality " + std::to_string(quality.value()) +
                             "); casting " + std::to_string(kMaxRays));
    }
    // Integer half, truncated toward zero: 45 degrees start at -22.
    currentAngle = static_cast<float>(-(fovAngle.value() / 2));

    SceneObject* cone = go.get();
    if (!cone || numRays <= 0) {
        hits.clear();
        Output();
        return;
    }
    const auto count = static_cast<size_t>(numRays);
    // The step is added ray by ray, not recomputed from the ray index: its rounding accumulates.
    const float step = 1.0f / static_cast<float>(quality.value());
    prepareAngles(currentAngle, step, count);

    const Vec3 origin = cone->position();
    const Vec3 forward = cone->forward();
    const Vec3 up = cone->up();
    const float maxDistance = fovMaxDistance.value();
    // Nothing can change the variables between two rays of one cast, so the mask is made once per cast.
    const int32_t mask = rayLayerMask();
    Physics& physics = engine().system<Physics>();

    // The directions depend on the cone's axes and the angles only; the records, besides, on the origin, the
    // length, the mask and the colliders. What is the same as at the last cast is not made again: the same
    // inputs give the same values, bit for bit.
    CastInputs now;
    now.origin = origin;
    now.forward = forward;
    now.up = up;
    now.maxDistance = maxDistance;
    now.mask = mask;
    now.count = count;
    now.angles = anglesSerial_;
    now.world = physics.changeCount();
    now.hitTriggers = physics.queriesHitTriggers;
    const bool sameAxes = last_.count == count && last_.angles == now.angles && sameBits(last_.forward, forward) &&
                          sameBits(last_.up, up) && directions_.size() == count;
    const bool filter = filterOn();
    const bool sameRecords = sameAxes && !filter && !lastFiltered_ && sameBits(last_.origin, origin) &&
                             sameBits(last_.maxDistance, maxDistance) && last_.mask == mask &&
                             last_.world == now.world && last_.hitTriggers == now.hitTriggers &&
                             hits.size() == count && hits.data() == lastHits_;
    last_ = now;
    lastFiltered_ = filter;
    if (!sameAxes) {
        // angleAxis(currentAngle, up) * forward for every ray, from the cached half-angle cosines and sines:
        // the rotation of a vector by a quaternion spelled out as glm computes it, four rays at a time.
        directions_.resize(count);
        const float* cosines = angleCos_.data();
        const float* sines = angleSin_.data();
        Vec3* out = directions_.data();
        size_t ray = 0;
#if CONE_SSE
        const __m128 fx = _mm_set1_ps(forward.x), fy = _mm_set1_ps(forward.y), fz = _mm_set1_ps(forward.z);
        const __m128 ux = _mm_set1_ps(up.x), uy = _mm_set1_ps(up.y), uz = _mm_set1_ps(up.z);
        for (; ray + 4 <= count; ray += 4) {
            const __m128 sn = _mm_loadu_ps(sines + ray);
            __m128 x = fx, y = fy, z = fz;
            rotate4(_mm_mul_ps(ux, sn), _mm_mul_ps(uy, sn), _mm_mul_ps(uz, sn), _mm_loadu_ps(cosines + ray), x, y, z);
            storePacked(out + ray, x, y, z);
        }
#endif
        for (; ray < count; ++ray) {
            const float w = cosines[ray], qx = up.x * sines[ray], qy = up.y * sines[ray], qz = up.z * sines[ray];
            const float uvx = qy * forward.z - forward.y * qz, uvy = qz * forward.x - forward.z * qx,
                        uvz = qx * forward.y - forward.x * qy;
            const float uuvx = qy * uvz - uvy * qz, uuvy = qz * uvx - uvz * qx, uuvz = qx * uvy - uvx * qy;
            out[ray] = Vec3(forward.x + (uvx * w + uuvx) * 2.0f, forward.y + (uvy * w + uuvy) * 2.0f,
                            forward.z + (uvz * w + uuvz) * 2.0f);
        }
    }
    if (!sameRecords) {
        // Every record is rewritten by the fan (as an emptied list refilled ray by ray would be); keeping the
        // records keeps their collider references, which mostly strike the same colliders as last time.
        if (hits.capacity() < count) hits.reserve(count);
        hits.resize(count);
        if (struck_.size() < count) struck_.resize(count);
        physics.raycastFan(origin, directions_, hits, maxDistance, mask, TriggerMode::UseGlobal, struck_);
        const uint8_t* struck = struck_.data();
        const size_t padded = count + 4;
        for (auto* column : {&pointsX_, &pointsY_, &pointsZ_})
            if (column->size() < padded) column->resize(padded);
        float* px = pointsX_.data();
        float* py = pointsY_.data();
        float* pz = pointsZ_.data();
        for (size_t ray = 0; ray < count; ++ray) {
            RaycastHit& record = hits[ray];
            if (!struck[ray] || (filter && filteredOut(record)))
                record.point = origin + directions_[ray] * maxDistance;
            px[ray] = record.point.x;
            py[ray] = record.point.y;
            pz[ray] = record.point.z;
        }
        lastHits_ = hits.data();
        ++castSerial_;
    }
    direction = directions_.back();
    hit = hits.back();
    currentAngle = endAngle_;
    Output();
}

void DynamicVisionConeFov::prepareAngles(float start, float step, size_t count) {
    if (angleStart_ == start && angleStep_ == step && angleCos_.size() == count) return;
    ++anglesSerial_;
    angleStart_ = start;
    angleStep_ = step;
    angleCos_.resize(count);
    angleSin_.resize(count);
    float angle = start;
    for (size_t ray = 0; ray < count; ++ray) {
        // The half-angle cosine and sine that angleAxis() puts into its rotation, whatever the axis.
        const Quat q = angleAxis(angle, Vec3(1, 0, 0));
        angleCos_[ray] = q.w;
        angleSin_[ray] = q.x;
        angle += step;
    }
    endAngle_ = angle;
}

namespace {

// The struck object of each record in turn. Neighbouring rays mostly strike the same collider, and finding a
// collider's body walks its ancestors, so the last answer is kept (valid while nothing changes: one visit).
class StruckObjects {
public:
    const SceneObject* of(const RaycastHit& record) {
        const Collider* c = record.collider.get();
        if (c != collider_) {
            collider_ = c;
            struck_ = record.transform();
        }
        return struck_;
    }

private:
    const Collider* collider_ = nullptr;
    const SceneObject* struck_ = nullptr;
};

}  // namespace

void DynamicVisionConeFov::Output() {
    insideFov.set(false);
    StruckObjects struck;
    const bool tagMode = !tag.isNone() && tag.value() != "Untagged" && !tag.value().empty();
    if (tagMode) {
        const std::string& wanted = tag.value();
        for (const RaycastHit& record : hits) {
            const SceneObject* o = struck.of(record);
            if (o && o->compareTag(wanted)) insideFov.set(true);
        }
        return;
    }
    const SceneObject* wanted = target.object();
    if (target.isNone() || !wanted) return;
    for (const RaycastHit& record : hits)
        if (struck.of(record) == wanted) insideFov.set(true);
}


// Mesh::recalculateNormals() for the triangles (0, t + 1, t + 2): each face normal is
// normalizedOrZero(cross(b - a, c - a)); a vertex's normal is normalizedOrZero of the sum of its faces' normals.
// So rim vertex k sums faces k - 2 and k - 1 (in that order, onto a zero vector, as the mesh does), and the apex
// sums all of them. Four faces or vertices at a time, multiplying by reciprocal lengths (unitOrZero), and the
// apex's sum in four interleaved runs, whose latency would otherwise bound the whole: the results agree with
// the mesh's own to within an ulp or two per component, which a renderer cannot tell apart, at a third of its
// cost. `vertices` are also given as coordinate runs vx, vy, vz (with room for four more past the end), and the
// face normals go to fx, fy, fz (as long).
void DynamicVisionConeFov::fanNormals(std::span<const Vec3> vertices, const float* vx, const float* vy,
                                      const float* vz, float* fx, float* fy, float* fz, std::vector<Vec3>& normals) {
    const size_t nv = vertices.size();
    normals.resize(nv);
    const size_t faces = nv >= 3 ? nv - 2 : 0;
    const Vec3 a = vertices[0];
    // Rim vertex k: (0 + face k - 2) + face k - 1, the faces that exist.
    auto rim = [&](size_t k) {
        Vec3 sum(0.0f);
        if (k >= 2 && k - 2 < faces) sum += Vec3(fx[k - 2], fy[k - 2], fz[k - 2]);
        if (k - 1 < faces) sum += Vec3(fx[k - 1], fy[k - 1], fz[k - 1]);
        normals[k] = normalizedOrZero(sum);
    };
    Vec3 apex(0.0f);
    size_t t = 0;  // faces done
    size_t k = 2;  // next rim vertex
#if CONE_SSE
    // Two passes of independent blocks, so that the divisions of neighbouring blocks overlap: the face normals
    // (summed for the apex, lane by lane), then the rim vertices k .. k + 3 from the faces k - 2 .. k + 1 and
    // k - 1 .. k + 2 (both exist up to rim vertex `faces`).
    const __m128 ax = _mm_set1_ps(a.x), ay = _mm_set1_ps(a.y), az = _mm_set1_ps(a.z), zero = _mm_setzero_ps();
    __m128 apexX = zero, apexY = zero, apexZ = zero;
    for (; t + 4 <= faces; t += 4) {
        const __m128 e1x = _mm_sub_ps(_mm_loadu_ps(vx + t + 1), ax), e1y = _mm_sub_ps(_mm_loadu_ps(vy + t + 1), ay),
                     e1z = _mm_sub_ps(_mm_loadu_ps(vz + t + 1), az);
        const __m128 e2x = _mm_sub_ps(_mm_loadu_ps(vx + t + 2), ax), e2y = _mm_sub_ps(_mm_loadu_ps(vy + t + 2), ay),
                     e2z = _mm_sub_ps(_mm_loadu_ps(vz + t + 2), az);
        __m128 cx = _mm_sub_ps(_mm_mul_ps(e1y, e2z), _mm_mul_ps(e2y, e1z));
        __m128 cy = _mm_sub_ps(_mm_mul_ps(e1z, e2x), _mm_mul_ps(e2z, e1x));
        __m128 cz = _mm_sub_ps(_mm_mul_ps(e1x, e2y), _mm_mul_ps(e2x, e1y));
        unitOrZero(cx, cy, cz);
        _mm_storeu_ps(fx + t, cx);
        _mm_storeu_ps(fy + t, cy);
        _mm_storeu_ps(fz + t, cz);
        apexX = _mm_add_ps(apexX, cx);
        apexY = _mm_add_ps(apexY, cy);
        apexZ = _mm_add_ps(apexZ, cz);
    }
    alignas(16) float runs[3][4];
    _mm_store_ps(runs[0], apexX);
    _mm_store_ps(runs[1], apexY);
    _mm_store_ps(runs[2], apexZ);
    for (int l = 0; l < 4; ++l) apex += Vec3(runs[0][l], runs[1][l], runs[2][l]);
    for (; k + 3 <= t; k += 4) {  // faces up to k + 2 are done
        __m128 sx = _mm_add_ps(_mm_add_ps(zero, _mm_loadu_ps(fx + k - 2)), _mm_loadu_ps(fx + k - 1));
        __m128 sy = _mm_add_ps(_mm_add_ps(zero, _mm_loadu_ps(fy + k - 2)), _mm_loadu_ps(fy + k - 1));
        __m128 sz = _mm_add_ps(_mm_add_ps(zero, _mm_loadu_ps(fz + k - 2)), _mm_loadu_ps(fz + k - 1));
        unitOrZero(sx, sy, sz);
        storePacked(&normals[k], sx, sy, sz);
    }
#endif
    for (; t < faces; ++t) {
        const Vec3 f = normalizedOrZero(glm::cross(vertices[t + 1] - a, vertices[t + 2] - a));
        fx[t] = f.x;
        fy[t] = f.y;
        fz[t] = f.z;
        apex += f;
    }
    if (nv >= 2) rim(1);
    for (; k < nv; ++k) rim(k);
    normals[0] = normalizedOrZero(apex);
}

void DynamicVisionConeFov::UpdateMesh() {
    const int n = static_cast<int>(hits.size());
    if (n == 0) return;
    Mesh* m = mesh.get();
    const SceneObject* cone = go.get();
    if (!m || !cone) return;

    if (m->vertexCount() != n + 1 || static_cast<int>(newVertices.size()) != n + 1) {
        m->clear();
        newVertices.resize(static_cast<size_t>(n) + 1);
        newTriangles.resize(3 * static_cast<size_t>(n) - 3);
        // Triangle t is (apex, rim t + 1, rim t + 2): apex, left, right, seen clockwise from above.
        v = 1;
        for (i = 0; i < static_cast<int>(newTriangles.size()); ++i) {
            if (i % 3 != 0) continue;
            newTriangles[static_cast<size_t>(i)] = 0;
            newTriangles[static_cast<size_t>(i) + 1] = v;
            newTriangles[static_cast<size_t>(i) + 2] = v + 1;
            ++v;
        }
    }

    // The vertices, their texture coordinates and normals follow from the records and the cone's transform
    // alone: when neither changed since the last update they are what they were, and only the upload is left.
    const size_t nv = newVertices.size();
    const uint64_t coneVersion = cone->transformVersion();
    if (meshSerial_ == castSerial_ && meshConeVersion_ == coneVersion && normals_.size() == nv &&
        newUV.size() == nv && meshHits_ == hits.data()) {
        uploadMesh(*m);
        return;
    }
    meshSerial_ = castSerial_;
    meshConeVersion_ = coneVersion;
    meshHits_ = hits.data();

    // Coordinate runs of the vertices and of the face normals, for the normals below.
    const size_t stride = (nv + 7) & ~size_t(3);
    scratch_.resize(6 * stride);
    float* vx = scratch_.data();
    float* vy = vx + stride;
    float* vz = vy + stride;

    // cone->inverseTransformPoint() of every point, with the inverse rotation made once: the same operations
    // (a division by a unit scale is left out, as it changes nothing).
    newVertices[0] = Vec3(0.0f);
    vx[0] = vy[0] = vz[0] = 0.0f;
    const Quat toLocal = glm::inverse(cone->rotation());
    const Vec3 at = cone->position();
    const Vec3 scale = cone->lossyScale();
    // The records' points, as the cast left them in coordinate runs beside the records.
    const float* px = pointsX_.data();
    const float* py = pointsY_.data();
    const float* pz = pointsZ_.data();
    int k = 1;
#if CONE_SSE
    if (scale == Vec3(1.0f)) {
        // toLocal * (point - at), spelled out as glm rotates a vector, four points at a time.
        const __m128 qx = _mm_set1_ps(toLocal.x), qy = _mm_set1_ps(toLocal.y), qz = _mm_set1_ps(toLocal.z);
        const __m128 qw = _mm_set1_ps(toLocal.w);
        const __m128 ax = _mm_set1_ps(at.x), ay = _mm_set1_ps(at.y), az = _mm_set1_ps(at.z);
        for (; k + 3 <= n; k += 4) {
            const size_t r = static_cast<size_t>(k) - 1;
            __m128 x = _mm_sub_ps(_mm_loadu_ps(px + r), ax), y = _mm_sub_ps(_mm_loadu_ps(py + r), ay),
                   z = _mm_sub_ps(_mm_loadu_ps(pz + r), az);
            rotate4(qx, qy, qz, qw, x, y, z);
            _mm_storeu_ps(vx + k, x);
            _mm_storeu_ps(vy + k, y);
            _mm_storeu_ps(vz + k, z);
            storePacked(&newVertices[static_cast<size_t>(k)], x, y, z);
        }
    }
#endif
    for (; k <= n; ++k) {
        const size_t r = static_cast<size_t>(k) - 1;
        Vec3 p = toLocal * (Vec3(px[r], py[r], pz[r]) - at);
        if (scale != Vec3(1.0f))
            p = Vec3(scale.x != 0 ? p.x / scale.x : 0.0f, scale.y != 0 ? p.y / scale.y : 0.0f,
                     scale.z != 0 ? p.z / scale.z : 0.0f);
        newVertices[static_cast<size_t>(k)] = p;
        vx[k] = p.x;
        vy[k] = p.y;
        vz[k] = p.z;
    }

    // The coordinates are rewritten whole at every update, as a new buffer would be; only the storage is kept.
    newUV.resize(nv);
    size_t j = 0;
#if CONE_SSE
    static_assert(sizeof(Vec2) == 2 * sizeof(float));
    for (; j + 4 <= nv; j += 4) {
        const __m128 x = _mm_loadu_ps(vx + j), z = _mm_loadu_ps(vz + j);
        _mm_storeu_ps(&newUV[j].x, _mm_unpacklo_ps(x, z));
        _mm_storeu_ps(&newUV[j + 2].x, _mm_unpackhi_ps(x, z));
    }
#endif
    for (; j < nv; ++j) newUV[j] = Vec2(vx[j], vz[j]);

    // What m->recalculateNormals() computes, for this fan's layout (see fanNormals).
    fanNormals(newVertices, vx, vy, vz, vz + stride, vz + 2 * stride, vz + 3 * stride, normals_);
    uploadMesh(*m);
}

void DynamicVisionConeFov::uploadMesh(Mesh& m) {
    // The triangles change only with the layout, which clears the mesh: while the mesh is as this action left
    // it (nothing has changed it since), they are in it already and are not sent again.
    const bool untouched = &m == uploadedTo_ && m.version() == uploadedVersion_;
    m.setVertices(newVertices);
    if (!untouched) m.setTriangles(newTriangles);
    m.setUVs(newUV);
    m.setNormals(normals_);
    m.recalculateBounds();
    uploadedTo_ = &m;
    uploadedVersion_ = m.version();
}

void DynamicVisionConeFov::UpdateMeshMaterial() {
    MeshRenderer* renderer = meshRenderer.get();
    if (renderer)
        for (int index = 0; index < material.size(); ++index)
            if (index == status.value() && renderer->material != material.get(index))
                renderer->material = material.get(index);
    if (forceFinish.value()) {
        if (renderer) renderer->enabled = false;
        finish();
    }
}

void DynamicVisionConeFov::drawDebug() {
    if (!raysGizmosEnabled.value()) return;
    DebugDraw& draw = engine().system<DebugDraw>();
    draw.color = debugColor.value();
    sizeOfList = static_cast<int>(hits.size());
    if (sizeOfList <= 0) return;
    const SceneObject* cone = go.get();
    for (const RaycastHit& record : hits) {
        draw.solidSphere(record.point, 0.04f);
        if (cone) draw.line(cone->position(), record.point);
    }
}
