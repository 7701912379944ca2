#include "platform/physics/shapes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool finite(const Quat& q) {
    return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

void note(std::string* problem, const std::string& text) {
    if (!problem) return;
    if (!problem->empty()) *problem += "; ";
    *problem += text;
}

// ---- Ray primitives. `d` is unit length throughout; every function reports the entry distance only when the
// origin is outside (or on) the solid, which is the "no hit from inside" rule of the queries.

// Entry into a sphere. cc = |m|^2 - r^2 >= 0 is the outside test; the root is taken as cc / (-b + sqrt(disc))
// so that a start close to the surface loses no precision, and disc uses the perpendicular offset l so that a
// far origin does not square large numbers.
bool raySphere(Vec3 o, Vec3 d, Vec3 c, float r, float tMax, float& t) {
    Vec3 m = o - c;
    float b = glm::dot(m, d);
    float cc = glm::dot(m, m) - r * r;
    if (cc < 0 || b > 0) return false;  // inside, or outside and moving away
    Vec3 l = m - b * d;
    float disc = r * r - glm::dot(l, l);
    if (disc < 0) return false;
    float q = -b + std::sqrt(disc);
    t = q > 0 ? cc / q : 0.0f;
    return t <= tMax;
}

// Entry into a capsule (segment a .. a + u * len, radius r) from outside. The capsule is the union of its two
// end spheres and the open cylinder between them; from an outside origin its entry is the earliest entry of
// the three parts. A ray inside the infinite cylinder but beyond a cap can only come in through that cap's
// sphere (the cylinder's cross-section at the cap is the sphere's equator), so the side test is skipped then.
bool rayCapsule(Vec3 o, Vec3 d, Vec3 a, Vec3 u, float len, float r, float tMax, float& t, Vec3& normal) {
    Vec3 m = o - a;
    float mu = glm::dot(m, u);
    float s = std::clamp(mu, 0.0f, len);
    Vec3 off = m - u * s;
    if (glm::dot(off, off) < r * r) return false;  // starts inside

    float best = kInf;
    Vec3 bestCentre{0.0f};
    bool side = false;
    float ts;
    if (raySphere(o, d, a, r, tMax, ts) && ts < best) best = ts, bestCentre = a;
    if (len > 0) {
        Vec3 b = a + u * len;
        if (raySphere(o, d, b, r, tMax, ts) && ts < best) best = ts, bestCentre = b;
        float du = glm::dot(d, u);
        Vec3 dp = d - u * du;  // direction across the axis
        Vec3 mp = m - u * mu;  // origin offset across the axis
        float aa = glm::dot(dp, dp);
        float cc = glm::dot(mp, mp) - r * r;
        float bb = glm::dot(mp, dp);
        if (aa > 1e-12f && cc >= 0 && bb < 0) {
            float disc = bb * bb - aa * cc;
            if (disc >= 0) {
                float q = -bb + std::sqrt(disc);
                float tc = q > 0 ? cc / q : 0.0f;
                float along = mu + tc * du;
                if (tc <= tMax && tc < best && along >= 0 && along <= len) {
                    best = tc;
                    bestCentre = a + u * along;
                    side = true;
                }
            }
        }
    }
    if (!(best < kInf)) return false;  // the parts only report entries within tMax
    t = best;
    Vec3 p = o + d * t - bestCentre;
    if (side) p -= u * glm::dot(p, u);  // the side normal is exactly perpendicular to the axis
    float pl = glm::length(p);
    normal = pl > 0 ? p / pl : -d;
    return true;
}

// Slab test of a box centred at the origin with half extents h (local space). Reports the entry and exit
// distances and the entered face (axis index, sign of its outward normal). Axes the ray runs parallel to
// constrain nothing while the origin lies within their slab (boundary included).
[[gnu::always_inline]] inline bool slab(Vec3 o, Vec3 d, Vec3 h, float& tEnter, float& tExit, int& axis, float& sign) {
    tEnter = -kInf;
    tExit = kInf;
    axis = 0;
    sign = 1;
    for (int i = 0; i < 3; ++i) {
        if (d[i] == 0) {
            if (std::abs(o[i]) > h[i]) return false;
            continue;
        }
        float inv = 1.0f / d[i];
        float t1 = (-h[i] - o[i]) * inv;
        float t2 = (h[i] - o[i]) * inv;
        if (t1 > t2) std::swap(t1, t2);
        if (t1 > tEnter) {
            tEnter = t1;
            axis = i;
            sign = d[i] > 0 ? -1.0f : 1.0f;
        }
        tExit = std::min(tExit, t2);
    }
    return tEnter <= tExit;
}

float boxDistanceSq(Vec3 p, Vec3 h) {
    Vec3 q = glm::max(glm::abs(p) - h, Vec3(0.0f));
    return glm::dot(q, q);
}

// Sweep against a box: a ray against the box grown by r, in box space. The grown box first gives the candidate entry;
// where that lies outside the box on two axes the true surface is the rounded edge between them (a capsule along the
// third axis), and on three axes one of the three edges meeting at that corner. A ray that misses the capsule(s) of its
// entry region misses the rounded box: to reach a flat face from there it would have to pass through the edge's capsule
// first. Ray against a box of half extents h, in box space.
[[gnu::always_inline]] inline bool rayBox(Vec3 o, Vec3 d, Vec3 h, float tMax, float& t, Vec3& normal) {
    float t0, t1, sign;
    int axis;
    // t0 < 0: starts inside. An infinite t0 comes from a direction component so small that its reciprocal
    // overflowed: the ray runs parallel to that slab, outside it.
    if (!slab(o, d, h, t0, t1, axis, sign) || t0 < 0 || t0 > tMax || t0 == kInf) return false;
    t = t0;
    normal = Vec3(0.0f);
    normal[axis] = sign;
    return true;
}

// The same box grown by r > 0: its Minkowski sum with a sphere.
bool rayRoundedBox(Vec3 o, Vec3 d, Vec3 h, float r, float tMax, float& t, Vec3& normal) {
    if (boxDistanceSq(o, h) < r * r) return false;  // starts overlapping
    float t0, t1, sign;
    int axis;
    if (!slab(o, d, h + Vec3(r), t0, t1, axis, sign) || t1 < 0 || t0 > tMax || t0 == kInf) return false;
    float tc = std::max(t0, 0.0f);
    Vec3 p = o + d * tc;
    int outside = 0, count = 0;
    for (int i = 0; i < 3; ++i)
        if (std::abs(p[i]) > h[i]) outside |= 1 << i, ++count;
    if (count <= 1) {
        // The flat part of the grown box. An origin inside the grown box can only be here on the face itself
        // (it is at least r from the box), and then the slab test reports t0 < 0 only when moving outwards.
        if (t0 < 0) return false;
        t = t0;
        normal = Vec3(0.0f);
        normal[axis] = sign;
        return true;
    }
    Vec3 corner;
    for (int i = 0; i < 3; ++i) corner[i] = p[i] < 0 ? -h[i] : h[i];
    float best = kInf;
    Vec3 bestNormal{0.0f};
    for (int k = 0; k < 3; ++k) {
        // Edge along axis k, whose other two coordinates are at the corner: used when the entry is outside the
        // box on both of those axes (an edge region, or a corner region where all three edges qualify).
        int others = 7 & ~(1 << k);
        if ((outside & others) != others) continue;
        Vec3 a = corner;
        a[k] = -h[k];
        Vec3 u(0.0f);
        u[k] = 1;
        float te;
        Vec3 n;
        if (rayCapsule(o, d, a, u, 2 * h[k], r, tMax, te, n) && te < best) best = te, bestNormal = n;
    }
    if (!(best < kInf)) return false;  // the parts only report entries within tMax
    t = best;
    normal = bestNormal;
    return true;
}

// Most boxes of a level are unrotated or turned by quarter turns. Such a box is an axis-aligned box in the
// world: its axes become the world axes (snapped, they are within rounding of them) and its half extents are
// permuted to match, which spares every query the change of frame.
void alignToWorld(WorldShape& w) {
    constexpr float eps = 1e-6f;
    Vec3 half(0.0f);
    for (int i = 0; i < 3; ++i) {
        int major = -1;
        for (int k = 0; k < 3; ++k) {
            float c = std::abs(w.axis[i][k]);
            if (c > 1 - eps) {
                major = k;
            } else if (c > eps) {
                return;  // a genuinely oblique axis
            }
        }
        if (major < 0) return;
        half[major] = w.half[i];
    }
    w.axis[0] = Vec3(1, 0, 0);
    w.axis[1] = Vec3(0, 1, 0);
    w.axis[2] = Vec3(0, 0, 1);
    w.half = half;
    w.aligned = true;
}

}  // namespace

bool makeWorldShape(const ColliderDesc& desc, WorldShape& out, std::string* problem) {
    if (!finite(desc.position) || !finite(desc.rotation) || !finite(desc.scale) || !finite(desc.center) ||
        !finite(desc.size) || !std::isfinite(desc.radius) || !std::isfinite(desc.height)) {
        note(problem, "pose or size is not finite; the collider is never hit");
        return false;
    }
    Quat q = desc.rotation;
    float ql = glm::length(q);
    if (ql < 1e-6f) {
        note(problem, "rotation is zero; using no rotation");
        q = Quat(1, 0, 0, 0);
    } else {
        q = q / ql;  // accumulated rotations drift off unit length; that is not worth a report
    }
    Vec3 s = glm::abs(desc.scale);
    WorldShape w;
    w.axis[0] = q * Vec3(1, 0, 0);
    w.axis[1] = q * Vec3(0, 1, 0);
    w.axis[2] = q * Vec3(0, 0, 1);
    // The centre offset is scaled with its sign (a mirrored owner mirrors the offset); sizes by magnitude.
    Vec3 centre = desc.position + q * (desc.scale * desc.center);
    switch (desc.type) {
        case ShapeType::Box:
            w.type = ShapeType::Box;
            w.center = centre;
            w.half = s * glm::abs(desc.size) * 0.5f;
            alignToWorld(w);
            break;
        case ShapeType::Sphere:
            w.type = ShapeType::Sphere;
            w.center = centre;
            w.radius = std::abs(desc.radius) * std::max({s.x, s.y, s.z});
            break;
        case ShapeType::Capsule: {
            int k = desc.direction;
            if (k < 0 || k > 2) {
                note(problem, "capsule direction " + std::to_string(k) + " is not 0, 1 or 2; using 1 (y)");
                k = 1;
            }
            float r = std::abs(desc.radius) * std::max(s[(k + 1) % 3], s[(k + 2) % 3]);
            float halfCore = std::abs(desc.height) * s[k] * 0.5f - r;
            w.radius = r;
            if (halfCore <= 0) {
                w.type = ShapeType::Sphere;
                w.center = centre;
            } else {
                w.type = ShapeType::Capsule;
                Vec3 u = w.axis[k];
                w.axis[0] = u;
                w.axis[1] = w.axis[2] = Vec3(0.0f);
                w.center = centre - u * halfCore;
                w.length = 2 * halfCore;
            }
            break;
        }
        default:
            note(problem,
                 "unknown shape type " + std::to_string(static_cast<int>(desc.type)) + "; the collider is never hit");
            return false;
    }
    if (desc.type != ShapeType::Box) w.half = Vec3(0.0f);
    // Finite inputs can still overflow once scaled; such a shape cannot be placed either.
    Bounds b = shapeBounds(w);
    if (!finite(b.min()) || !finite(b.max())) {
        note(problem, "size times scale overflows; the collider is never hit");
        return false;
    }
    out = w;
    return true;
}

Bounds shapeBounds(const WorldShape& w) {
    switch (w.type) {
        case ShapeType::Box: {
            Vec3 e = glm::abs(w.axis[0]) * w.half.x + glm::abs(w.axis[1]) * w.half.y + glm::abs(w.axis[2]) * w.half.z;
            return {w.center, e};
        }
        case ShapeType::Sphere: return {w.center, Vec3(w.radius)};
        case ShapeType::Capsule: {
            Vec3 b = w.center + w.axis[0] * w.length;
            return Bounds::fromMinMax(glm::min(w.center, b) - Vec3(w.radius), glm::max(w.center, b) + Vec3(w.radius));
        }
    }
    return {};
}

bool sweepShape(const WorldShape& w, Vec3 o, Vec3 d, float radius, float maxDistance, ShapeHit& out) {
    float t;
    Vec3 n;
    switch (w.type) {
        case ShapeType::Sphere: {
            float r = w.radius + radius;
            if (!raySphere(o, d, w.center, r, maxDistance, t)) return false;
            Vec3 p = o + d * t - w.center;
            float pl = glm::length(p);
            n = pl > 0 ? p / pl : -d;
            break;
        }
        case ShapeType::Capsule:
            if (!rayCapsule(o, d, w.center, w.axis[0], w.length, w.radius + radius, maxDistance, t, n)) return false;
            break;
        case ShapeType::Box: {
            // Into box space: the axes are orthonormal, so the transposed rotation is three dot products and the
            // direction stays unit length. Aligned boxes are in box space already.
            Vec3 lo = o - w.center, ld = d;
            if (!w.aligned) {
                lo = Vec3(glm::dot(lo, w.axis[0]), glm::dot(lo, w.axis[1]), glm::dot(lo, w.axis[2]));
                ld = Vec3(glm::dot(d, w.axis[0]), glm::dot(d, w.axis[1]), glm::dot(d, w.axis[2]));
            }
            Vec3 ln;
            bool hit = radius > 0 ? rayRoundedBox(lo, ld, w.half, radius, maxDistance, t, ln)
                                  : rayBox(lo, ld, w.half, maxDistance, t, ln);
            if (!hit) return false;
            n = w.aligned ? ln : w.axis[0] * ln.x + w.axis[1] * ln.y + w.axis[2] * ln.z;
            break;
        }
        default: return false;
    }
    out.distance = t;
    out.normal = n;
    // The contact lies one sweep radius behind the centre along the normal: the normal of a Minkowski sum at a
    // point is the direction from the nearest point of the core shape.
    out.point = o + d * t - n * radius;
    return true;
}

float distanceToShape(const WorldShape& w, Vec3 p) {
    switch (w.type) {
        case ShapeType::Sphere: return std::max(glm::length(p - w.center) - w.radius, 0.0f);
        case ShapeType::Capsule: {
            Vec3 m = p - w.center;
            float s = std::clamp(glm::dot(m, w.axis[0]), 0.0f, w.length);
            return std::max(glm::length(m - w.axis[0] * s) - w.radius, 0.0f);
        }
        case ShapeType::Box: {
            Vec3 m = p - w.center;
            Vec3 lp(glm::dot(m, w.axis[0]), glm::dot(m, w.axis[1]), glm::dot(m, w.axis[2]));
            return std::sqrt(boxDistanceSq(lp, w.half));
        }
    }
    return kInf;
}

}  // namespace platform
