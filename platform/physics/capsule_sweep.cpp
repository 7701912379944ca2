#include "platform/physics/capsule_sweep.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
// Unit axes this close to parallel are treated as parallel: the grown body is then one capsule or box.
constexpr float kParallel = 1e-6f;

WorldShape segmentShape(Vec3 a, Vec3 u, float length, float radius) {
    WorldShape w;
    w.radius = radius;
    w.center = a;
    if (length > 0) {
        w.type = ShapeType::Capsule;
        w.axis[0] = u;
        w.axis[1] = w.axis[2] = Vec3(0.0f);
        w.length = length;
    } else {
        w.type = ShapeType::Sphere;
    }
    return w;
}

float pointSegmentSq(Vec3 p, Vec3 a, Vec3 e) {
    float ee = glm::dot(e, e);
    float s = ee > 0 ? std::clamp(glm::dot(p - a, e) / ee, 0.0f, 1.0f) : 0.0f;
    Vec3 q = a + e * s - p;
    return glm::dot(q, q);
}

// The parallelogram p0 + alpha e1 + beta e2, alpha and beta in [0, 1], with e1 and e2 not parallel.
struct Parallelogram {
    Vec3 p0, e1, e2;
    Vec3 normal;  // unit, e1 x e2 direction
    float g11, g12, g22, det;

    Parallelogram(Vec3 p, Vec3 a, Vec3 b) : p0(p), e1(a), e2(b) {
        normal = glm::normalize(glm::cross(a, b));
        g11 = glm::dot(a, a);
        g12 = glm::dot(a, b);
        g22 = glm::dot(b, b);
        det = g11 * g22 - g12 * g12;
    }
    // Coordinates of the projection of x into the plane.
    void coords(Vec3 x, float& alpha, float& beta) const {
        Vec3 m = x - p0;
        float r1 = glm::dot(m, e1), r2 = glm::dot(m, e2);
        alpha = (g22 * r1 - g12 * r2) / det;
        beta = (g11 * r2 - g12 * r1) / det;
    }
    float distanceSq(Vec3 x) const {
        float a, b;
        coords(x, a, b);
        if (a >= 0 && a <= 1 && b >= 0 && b <= 1) {
            float h = glm::dot(x - p0, normal);
            return h * h;
        }
        return std::min({pointSegmentSq(x, p0, e1), pointSegmentSq(x, p0, e2), pointSegmentSq(x, p0 + e1, e2),
                         pointSegmentSq(x, p0 + e2, e1)});
    }
};

// Entry of a ray (origin o, unit d) into the parallelogram grown by r > 0: the slab between its two offset
// faces, bounded by the capsules around its four edges. The union's entry from outside is the earliest entry
// into any part. `beta` reports the e2 coordinate of the nearest core point at the entry.
bool rayRoundedParallelogram(const Parallelogram& g, Vec3 o, Vec3 d, float r, float tMax, float& t, Vec3& normal,
                             float& beta) {
    if (g.distanceSq(o) < r * r) return false;  // starts inside
    float best = kInf;
    Vec3 bestNormal{0.0f};
    float h = glm::dot(o - g.p0, g.normal);
    float dn = glm::dot(d, g.normal);
    float side = h >= r ? 1.0f : (h <= -r ? -1.0f : 0.0f);
    if (side != 0 && dn * side < 0) {
        float tf = (side * r - h) / dn;
        if (tf >= 0 && tf <= tMax) {
            float a, b;
            g.coords(o + d * tf, a, b);
            if (a >= 0 && a <= 1 && b >= 0 && b <= 1) best = tf, bestNormal = g.normal * side;
        }
    }
    const Vec3 starts[4] = {g.p0, g.p0, g.p0 + g.e1, g.p0 + g.e2};
    const Vec3 edges[4] = {g.e1, g.e2, g.e2, g.e1};
    for (int i = 0; i < 4; ++i) {
        float len = glm::length(edges[i]);
        ShapeHit e;
        if (sweepShape(segmentShape(starts[i], edges[i] / len, len, 0.0f), o, d, r, std::min(tMax, best), e) &&
            e.distance < best)
            best = e.distance, bestNormal = e.normal;
    }
    if (!(best < kInf)) return false;
    t = best;
    normal = bestNormal;
    float a;
    g.coords(o + d * t - normal * r, a, beta);
    beta = std::clamp(beta, 0.0f, 1.0f);
    return true;
}

// The segment a + u s, s in [0, len], meets the solid box (in box space: centred, half extents h)?
bool segmentMeetsBox(Vec3 a, Vec3 u, float len, Vec3 h) {
    float t0 = 0, t1 = len;
    for (int i = 0; i < 3; ++i) {
        if (u[i] == 0) {
            if (std::abs(a[i]) > h[i]) return false;
            continue;
        }
        float inv = 1.0f / u[i];
        float ta = (-h[i] - a[i]) * inv, tb = (h[i] - a[i]) * inv;
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return false;
    }
    return true;
}

Vec3 toBox(const WorldShape& w, Vec3 v) {
    return Vec3(glm::dot(v, w.axis[0]), glm::dot(v, w.axis[1]), glm::dot(v, w.axis[2]));
}

// The twelve edges of a box: start and full edge vector.
void boxEdges(const WorldShape& w, Vec3 (&start)[12], Vec3 (&edge)[12]) {
    int n = 0;
    for (int k = 0; k < 3; ++k) {
        int i = (k + 1) % 3, j = (k + 2) % 3;
        for (int si = -1; si <= 1; si += 2)
            for (int sj = -1; sj <= 1; sj += 2) {
                start[n] = w.center - w.axis[k] * w.half[k] + w.axis[i] * (w.half[i] * static_cast<float>(si)) +
                           w.axis[j] * (w.half[j] * static_cast<float>(sj));
                edge[n] = w.axis[k] * (2 * w.half[k]);
                ++n;
            }
    }
}

// Fills `out` from the travel t, the normal and the segment parameter s of the capsule's contact.
void finish(const SweptCapsule& c, Vec3 d, float t, Vec3 n, float s, ShapeHit& out) {
    out.distance = t;
    out.normal = n;
    out.point = c.base + d * t + c.axis * std::clamp(s, 0.0f, c.length) - n * c.radius;
}

bool sweepSphereShape(const WorldShape& w, const SweptCapsule& c, Vec3 d, float tMax, ShapeHit& out) {
    // The sphere grown by the reversed segment: a capsule from centre - u L to the centre.
    Vec3 start = w.center - c.axis * c.length;
    ShapeHit h;
    if (!sweepShape(segmentShape(start, c.axis, c.length, w.radius), c.base, d, c.radius, tMax, h)) return false;
    float lambda = glm::dot(h.point - h.normal * w.radius - start, c.axis);
    finish(c, d, h.distance, h.normal, c.length - lambda, out);
    return true;
}

bool sweepCapsuleShape(const WorldShape& w, const SweptCapsule& c, Vec3 d, float tMax, ShapeHit& out) {
    const Vec3 v = w.axis[0];
    const float m = w.length, r = c.radius + w.radius;
    float along = glm::dot(c.axis, v);
    if (std::abs(along) > 1 - kParallel) {
        // Parallel segments sum to one longer segment.
        Vec3 dirU = along > 0 ? c.axis : -c.axis;  // direction of the sum, taken along the caster's axis
        Vec3 start = along > 0 ? w.center - c.axis * c.length : w.center;
        ShapeHit h;
        if (!sweepShape(segmentShape(start, dirU, m + c.length, w.radius), c.base, d, c.radius, tMax, h)) return false;
        float lambda = glm::dot(h.point - h.normal * w.radius - start, dirU);
        float s = along > 0 ? c.length - lambda : lambda - m;
        finish(c, d, h.distance, h.normal, s, out);
        return true;
    }
    Parallelogram g(w.center, v * m, -c.axis * c.length);
    float t, beta;
    Vec3 n;
    if (!rayRoundedParallelogram(g, c.base, d, r, tMax, t, n, beta)) return false;
    finish(c, d, t, n, beta * c.length, out);
    return true;
}

bool sweepBoxShape(const WorldShape& w, const SweptCapsule& c, Vec3 d, float tMax, ShapeHit& out) {
    const float L = c.length, r = c.radius;
    for (int k = 0; k < 3; ++k) {
        float along = glm::dot(c.axis, w.axis[k]);
        if (std::abs(along) <= 1 - kParallel) continue;
        // The segment runs along a box axis: the grown body is the box stretched by L backwards along it.
        WorldShape e = w;
        e.half[k] += L * 0.5f;
        e.center = w.center - c.axis * (L * 0.5f);
        ShapeHit h;
        if (!sweepShape(e, c.base, d, r, tMax, h)) return false;
        float cu = glm::dot(h.point - w.center, c.axis);  // the core point's height along the segment
        finish(c, d, h.distance, h.normal, -w.half[k] - cu, out);
        return true;
    }
    // An oblique segment. The first contact is made either by an end sphere or, with the segment's inside, by an
    // edge of the box (a face the segment meets inside is parallel to it, and then one of that face's edges is
    // met at the same moment).
    Vec3 start[12], edge[12];
    boxEdges(w, start, edge);
    Vec3 local = toBox(w, c.base - w.center);
    if (segmentMeetsBox(local, toBox(w, c.axis), L, w.half)) return false;
    if (distanceToShape(w, c.base) < r || distanceToShape(w, c.tip()) < r) return false;
    float best = kInf, bestS = 0;
    Vec3 bestNormal{0.0f};
    ShapeHit h;
    if (sweepShape(w, c.base, d, r, tMax, h)) best = h.distance, bestNormal = h.normal, bestS = 0;
    if (sweepShape(w, c.tip(), d, r, std::min(tMax, best), h) && h.distance < best)
        best = h.distance, bestNormal = h.normal, bestS = L;
    for (int i = 0; i < 12; ++i) {
        if (glm::dot(edge[i], edge[i]) == 0) continue;  // a flat box: its end spheres cover the point
        if (std::abs(glm::dot(glm::normalize(edge[i]), c.axis)) > 1 - kParallel) continue;
        Parallelogram g(start[i], edge[i], -c.axis * L);
        if (g.distanceSq(c.base) < r * r) return false;  // the segment starts within reach of this edge
        float t, beta;
        Vec3 n;
        if (rayRoundedParallelogram(g, c.base, d, r, std::min(tMax, best), t, n, beta) && t < best)
            best = t, bestNormal = n, bestS = beta * L;
    }
    if (!(best < kInf)) return false;
    finish(c, d, best, bestNormal, bestS, out);
    return true;
}

}  // namespace

bool sweepCapsule(const WorldShape& w, const SweptCapsule& c, Vec3 d, float maxDistance, ShapeHit& out) {
    if (!(c.length > 0)) return sweepShape(w, c.base, d, c.radius, maxDistance, out);
    switch (w.type) {
        case ShapeType::Sphere: return sweepSphereShape(w, c, d, maxDistance, out);
        case ShapeType::Capsule: return sweepCapsuleShape(w, c, d, maxDistance, out);
        case ShapeType::Box: return sweepBoxShape(w, c, d, maxDistance, out);
    }
    return false;
}

float segmentDistanceToShape(const WorldShape& w, Vec3 a, Vec3 u, float length) {
    if (!(length > 0)) return distanceToShape(w, a);
    switch (w.type) {
        case ShapeType::Sphere: return std::max(std::sqrt(pointSegmentSq(w.center, a, u * length)) - w.radius, 0.0f);
        case ShapeType::Capsule: {
            const Vec3 v = w.axis[0] * w.length;
            float best;
            if (std::abs(glm::dot(u, w.axis[0])) > 1 - kParallel || w.length == 0) {
                best = std::min({pointSegmentSq(a, w.center, v), pointSegmentSq(a + u * length, w.center, v),
                                 pointSegmentSq(w.center, a, u * length), pointSegmentSq(w.center + v, a, u * length)});
            } else {
                best = Parallelogram(w.center, v, -u * length).distanceSq(a);
            }
            return std::max(std::sqrt(best) - w.radius, 0.0f);
        }
        case ShapeType::Box: {
            if (segmentMeetsBox(toBox(w, a - w.center), toBox(w, u), length, w.half)) return 0.0f;
            float best = std::min(distanceToShape(w, a), distanceToShape(w, a + u * length));
            Vec3 start[12], edge[12];
            boxEdges(w, start, edge);
            for (int i = 0; i < 12; ++i) {
                if (glm::dot(edge[i], edge[i]) == 0 || std::abs(glm::dot(glm::normalize(edge[i]), u)) > 1 - kParallel)
                    continue;
                best = std::min(best, std::sqrt(Parallelogram(start[i], edge[i], -u * length).distanceSq(a)));
            }
            return best;
        }
    }
    return kInf;
}

}  // namespace platform
