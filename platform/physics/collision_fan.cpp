// The sector-wise fan cast of CollisionWorld::raycastFan (see collision.h).
//
// Every ray of the fan is parametrised by tau = (d . s) / (d . c), the slope of its direction seen in the plane
// of the fan's first and last ray (c their bisector, s across it). Projected into that plane, a ray that meets
// a collider meets the collider's projected padded box, so its tau lies within the tau range of that
// polygon's part that rays can reach. The range is widened by a margin far above the rounding of the
// computation, and the padded boxes are larger than the shapes by more than the rounding of the exact tests,
// so the binning can only add rays to a collider, never drop one: every ray ends with the lexicographically
// least (distance, ProxyId) among the colliders it strikes, which is what a single raycast() finds.
//
// The colliders are taken nearest possible distance first; a ray whose best hit is already nearer than a
// collider can come is not tested against it, and once no ray's best hit is as far as the next collider the
// cast is done. Per group of four rays the farthest best hit is kept, so a collider skips settled groups.
//
// The exact tests are those of sweepShape(), four rays at a time: vector versions of its slab test (boxes,
// aligned or turned), of raySphere() and of rayCapsule() that do the same float operations in the same order
// and break the same ties, so that distances, normals and points are bit for bit those of the scalar code
// (tests/platform/physics/fan_cast_test.cpp holds them to it). Built without SSE2 (or with ESCAPE_SCALAR),
// the same loop calls sweepShape() itself.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "platform/physics/collision.h"

// ESCAPE_SCALAR builds the plain versions of the vector code (what processors without SSE2 run), for tests.
#if defined(__SSE2__) && !defined(ESCAPE_SCALAR)
#include <emmintrin.h>
#define FAN_SSE 1
#else
#define FAN_SSE 0
#endif

namespace platform {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Below this many rays the set-up does not pay; the tree walk takes them.
constexpr size_t kMinSectorRays = 8;
// Rays must stay this far in front of the fan's bisector (cos 84 degrees): tau grows without bound beyond.
constexpr float kMinForward = 0.1f;
// Relative widening of every tau range: orders of magnitude above the rounding of tau.
constexpr float kTauMargin = 1e-5f;

// One collider of the fan, as it is tested.
struct FanCandidate {
    float nearest = 0;             // no hit on this collider can be nearer (distance to its padded box)
    uint32_t prim = 0;
    uint32_t first = 0, last = 0;  // ray indices that can reach it
    // What the exact test computes once per ray in sweepShape() and is the same for every ray of the fan.
    // Boxes, in box space: the slab bounds relative to the origin, and whether a ray parallel to an axis
    // misses (the origin is outside that slab).
    float lo[3] = {}, hi[3] = {};
    bool parallelOut[3] = {};
    // Spheres and the end spheres of capsules: origin minus centre, and |m|^2 - r^2.
    Vec3 m{0.0f}, mEnd{0.0f};
    float cc = 0, ccEnd = 0;
    // Capsules: the origin across and along the axis, and |mp|^2 - r^2.
    Vec3 mp{0.0f};
    float mu = 0, ccSide = 0;
};


// Within 0.004 radians of atan(x): a starting guess only.
inline float roughAtan(float x) {
    const float a = std::abs(x);
    const bool big = a > 1.0f;
    const float z = big ? 1.0f / a : a;
    float r = z * (0.78539816f + 0.2733f * (1.0f - z));
    if (big) r = 1.57079633f - r;
    return x < 0 ? -r : r;
}

#if !FAN_SSE
bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
#endif

// What sweepShape() computes once per ray and is the same for every ray of the fan. False when no ray from
// the origin can strike the shape (it starts inside a round shape).
[[maybe_unused]] bool prepareCandidate(FanCandidate& cand, const WorldShape& w, Vec3 o) {
    if (w.type == ShapeType::Box) {
        // The constants of the slab test of rayBox(), in box space.
        Vec3 local = o - w.center;
        if (!w.aligned)
            local = Vec3(glm::dot(local, w.axis[0]), glm::dot(local, w.axis[1]), glm::dot(local, w.axis[2]));
        for (int a = 0; a < 3; ++a) {
            cand.lo[a] = -w.half[a] - local[a];
            cand.hi[a] = w.half[a] - local[a];
            cand.parallelOut[a] = std::abs(local[a]) > w.half[a];
        }
        return true;
    }
    // raySphere() and rayCapsule(), as sweepShape() calls them with a ray.
    const float r = w.radius + 0.0f;
    cand.m = o - w.center;
    cand.cc = glm::dot(cand.m, cand.m) - r * r;
    if (w.type == ShapeType::Sphere) return cand.cc >= 0;
    const Vec3 u = w.axis[0];
    const float mu = glm::dot(cand.m, u);
    const Vec3 off = cand.m - u * std::clamp(mu, 0.0f, w.length);
    if (glm::dot(off, off) < r * r) return false;
    cand.mEnd = o - (w.center + u * w.length);
    cand.ccEnd = glm::dot(cand.mEnd, cand.mEnd) - r * r;
    cand.mu = mu;
    cand.mp = cand.m - u * mu;
    cand.ccSide = glm::dot(cand.mp, cand.mp) - r * r;
    return true;
}

#if FAN_SSE
// Four rays' vectors, one lane per ray. The helpers below compute what shapes.cpp computes for one ray, with
// the same operations in the same order, so every lane rounds exactly as the scalar code does.
struct Lanes3 {
    __m128 x, y, z;
};

inline Lanes3 splat(Vec3 v) { return {_mm_set1_ps(v.x), _mm_set1_ps(v.y), _mm_set1_ps(v.z)}; }
inline __m128 select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
inline Lanes3 select(__m128 mask, const Lanes3& a, const Lanes3& b) {
    return {select(mask, a.x, b.x), select(mask, a.y, b.y), select(mask, a.z, b.z)};
}
// glm::dot: (a.x * b.x + a.y * b.y) + a.z * b.z.
inline __m128 dot(const Lanes3& a, const Lanes3& b) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a.x, b.x), _mm_mul_ps(a.y, b.y)), _mm_mul_ps(a.z, b.z));
}
inline __m128 dot(const Lanes3& a, Vec3 b) { return dot(a, splat(b)); }
// a - b * s, per component (glm's vector minus vector times scalar).
inline Lanes3 minusScaled(const Lanes3& a, const Lanes3& b, __m128 s) {
    return {_mm_sub_ps(a.x, _mm_mul_ps(b.x, s)), _mm_sub_ps(a.y, _mm_mul_ps(b.y, s)),
            _mm_sub_ps(a.z, _mm_mul_ps(b.z, s))};
}

// rayBox()'s slab test for four rays in box space (direction d, its reciprocal inv): the entry distance, the
// entered face as 2 * axis + (1 when the outward normal is +axis), and the lanes that strike.
inline __m128 slab4(const FanCandidate& c, const Lanes3& d, const Lanes3& inv, __m128& tEnterOut,
                    __m128i& face) {
    const __m128 dir[3] = {d.x, d.y, d.z}, iv[3] = {inv.x, inv.y, inv.z};
    __m128 tEnter = _mm_set1_ps(-kInf), tExit = _mm_set1_ps(kInf), fail = _mm_setzero_ps();
    face = _mm_set1_epi32(1);
    for (int a = 0; a < 3; ++a) {
        const __m128 parallel = _mm_cmpeq_ps(dir[a], _mm_setzero_ps());
        if (c.parallelOut[a]) fail = _mm_or_ps(fail, parallel);
        const __m128 t1 = _mm_mul_ps(_mm_set1_ps(c.lo[a]), iv[a]);
        const __m128 t2 = _mm_mul_ps(_mm_set1_ps(c.hi[a]), iv[a]);
        // if (t1 > t2) swap: the smaller first, NaNs left where they were.
        const __m128 tNear = _mm_min_ps(t2, t1), tFar = _mm_max_ps(t1, t2);
        const __m128 enter = _mm_andnot_ps(parallel, _mm_cmpgt_ps(tNear, tEnter));
        tEnter = select(enter, tNear, tEnter);
        const __m128i f =
            _mm_add_epi32(_mm_set1_epi32(2 * a + 1), _mm_castps_si128(_mm_cmpgt_ps(dir[a], _mm_setzero_ps())));
        face = _mm_or_si128(_mm_and_si128(_mm_castps_si128(enter), f), _mm_andnot_si128(_mm_castps_si128(enter), face));
        tExit = select(parallel, tExit, _mm_min_ps(tFar, tExit));  // std::min(tExit, t2)
    }
    tEnterOut = tEnter;
    return _mm_andnot_ps(fail,
                         _mm_and_ps(_mm_and_ps(_mm_cmple_ps(tEnter, tExit), _mm_cmpge_ps(tEnter, _mm_setzero_ps())),
                                    _mm_cmpneq_ps(tEnter, _mm_set1_ps(kInf))));
}

// The box-space normal of an entered face, as rayBox() writes it (0 on the other axes).
inline Lanes3 faceNormal(__m128i face) {
    const __m128i axis = _mm_srli_epi32(face, 1);
    const __m128 sign =
        select(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(face, _mm_set1_epi32(1)), _mm_set1_epi32(1))),
               _mm_set1_ps(1.0f), _mm_set1_ps(-1.0f));
    return {_mm_and_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(axis, _mm_setzero_si128())), sign),
            _mm_and_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(axis, _mm_set1_epi32(1))), sign),
            _mm_and_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(axis, _mm_set1_epi32(2))), sign)};
}

// raySphere() without its tMax test, given m = origin - centre and cc = |m|^2 - r^2.
inline __m128 sphere4(const Lanes3& d, Vec3 m, float cc, float r, __m128& t) {
    if (cc < 0) {
        t = _mm_setzero_ps();
        return _mm_setzero_ps();
    }
    const __m128 b = dot(d, m);
    const Lanes3 l = minusScaled(splat(m), d, b);
    const __m128 disc = _mm_sub_ps(_mm_set1_ps(r * r), dot(l, l));
    const __m128 q = _mm_sub_ps(_mm_sqrt_ps(disc), b);  // -b + sqrt(disc)
    t = select(_mm_cmpgt_ps(q, _mm_setzero_ps()), _mm_div_ps(_mm_set1_ps(cc), q), _mm_setzero_ps());
    return _mm_and_ps(_mm_cmpngt_ps(b, _mm_setzero_ps()), _mm_cmpnlt_ps(disc, _mm_setzero_ps()));
}

// The normal of a round shape at distance t: from the nearest core point `centre` (lanes in `side` are on a
// capsule's side, which drops the part along the axis u), or -d where that is the point itself.
inline Lanes3 roundNormal(Vec3 o, const Lanes3& d, __m128 t, const Lanes3& centre, __m128 side, Vec3 u) {
    Lanes3 p{_mm_sub_ps(_mm_add_ps(_mm_set1_ps(o.x), _mm_mul_ps(d.x, t)), centre.x),
             _mm_sub_ps(_mm_add_ps(_mm_set1_ps(o.y), _mm_mul_ps(d.y, t)), centre.y),
             _mm_sub_ps(_mm_add_ps(_mm_set1_ps(o.z), _mm_mul_ps(d.z, t)), centre.z)};
    if (_mm_movemask_ps(side)) p = select(side, minusScaled(p, splat(u), dot(p, u)), p);
    const __m128 pl = _mm_sqrt_ps(dot(p, p));
    const __m128 away = _mm_cmpgt_ps(pl, _mm_setzero_ps());
    const __m128 neg = _mm_set1_ps(-0.0f);
    return {select(away, _mm_div_ps(p.x, pl), _mm_xor_ps(d.x, neg)),
            select(away, _mm_div_ps(p.y, pl), _mm_xor_ps(d.y, neg)),
            select(away, _mm_div_ps(p.z, pl), _mm_xor_ps(d.z, neg))};
}

// rayCapsule() without its tMax test (the nearest of its parts is the same whether or not parts beyond tMax
// are dropped first, and the caller compares it with tMax): the distance, and for the normal the nearest core
// point and the lanes that struck the side.
inline __m128 capsule4(const Lanes3& d, const FanCandidate& c, const WorldShape& w, __m128& t, Lanes3& centre,
                       __m128& side) {
    const float r = w.radius + 0.0f;
    const Vec3 u = w.axis[0];
    const float len = w.length;
    const __m128 inf = _mm_set1_ps(kInf);
    __m128 tA, tB;
    const __m128 hitA = sphere4(d, c.m, c.cc, r, tA);
    const __m128 hitB = sphere4(d, c.mEnd, c.ccEnd, r, tB);
    __m128 best = select(_mm_and_ps(hitA, _mm_cmplt_ps(tA, inf)), tA, inf);
    centre = splat(w.center);
    const __m128 takeB = _mm_and_ps(hitB, _mm_cmplt_ps(tB, best));
    best = select(takeB, tB, best);
    centre = select(takeB, splat(w.center + u * len), centre);
    side = _mm_setzero_ps();
    if (c.ccSide >= 0) {
        const __m128 du = dot(d, u);
        const Lanes3 dp = minusScaled(d, splat(u), du);
        const __m128 aa = dot(dp, dp);
        const __m128 bb = dot(dp, c.mp);
        const __m128 cc = _mm_set1_ps(c.ccSide);
        const __m128 disc = _mm_sub_ps(_mm_mul_ps(bb, bb), _mm_mul_ps(aa, cc));
        const __m128 q = _mm_sub_ps(_mm_sqrt_ps(disc), bb);  // -bb + sqrt(disc)
        const __m128 tc = select(_mm_cmpgt_ps(q, _mm_setzero_ps()), _mm_div_ps(cc, q), _mm_setzero_ps());
        const __m128 along = _mm_add_ps(_mm_set1_ps(c.mu), _mm_mul_ps(tc, du));
        side = _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(aa, _mm_set1_ps(1e-12f)), _mm_cmplt_ps(bb, _mm_setzero_ps())),
                          _mm_cmpge_ps(disc, _mm_setzero_ps()));
        side = _mm_and_ps(side, _mm_and_ps(_mm_cmplt_ps(tc, best), _mm_and_ps(_mm_cmpge_ps(along, _mm_setzero_ps()),
                                                                               _mm_cmple_ps(along, _mm_set1_ps(len)))));
        best = select(side, tc, best);
        const Lanes3 onAxis{_mm_add_ps(_mm_set1_ps(w.center.x), _mm_mul_ps(_mm_set1_ps(u.x), along)),
                            _mm_add_ps(_mm_set1_ps(w.center.y), _mm_mul_ps(_mm_set1_ps(u.y), along)),
                            _mm_add_ps(_mm_set1_ps(w.center.z), _mm_mul_ps(_mm_set1_ps(u.z), along))};
        centre = select(side, onAxis, centre);
    }
    t = best;
    return _mm_cmplt_ps(best, inf);
}
#endif

}  // namespace

bool CollisionWorld::raycastFanSector(Vec3 o, std::span<const Vec3> dirs, float maxDistance, uint32_t mask,
                                      int kind, int& hits) const {
    const size_t n = dirs.size();
    if (n < kMinSectorRays) return false;
    FanScratch& f = fan_;
    const size_t padded = (n + 3) & ~size_t(3);
    for (auto* v :
         {&f.dx, &f.dy, &f.dz, &f.ix, &f.iy, &f.iz, &f.tau, &f.bestT, &f.nx, &f.ny, &f.nz, &f.px, &f.py, &f.pz})
        v->resize(padded);
    for (auto* v : {&f.bestPrim, &f.bestProxy, &f.userId}) v->resize(padded);
    f.live.resize(padded);

    // The directions exactly as a single ray normalises them (the vector operations round as the scalar ones).
    size_t copied = 0;
#if FAN_SSE
    static_assert(sizeof(Vec3) == 3 * sizeof(float));
    for (; copied + 4 <= n; copied += 4) {  // four packed vectors to three lanes of four
        const float* v = &dirs[copied].x;
        const __m128 a = _mm_loadu_ps(v), b = _mm_loadu_ps(v + 4),
                     c4 = _mm_loadu_ps(v + 8);  // x0y0z0x1 y1z1x2y2 z2x3y3z3
        const __m128 x23 = _mm_shuffle_ps(b, c4, _MM_SHUFFLE(1, 1, 2, 2));
        _mm_storeu_ps(&f.dx[copied], _mm_shuffle_ps(a, x23, _MM_SHUFFLE(2, 0, 3, 0)));
        const __m128 y01 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)),
                     y23 = _mm_shuffle_ps(b, c4, _MM_SHUFFLE(2, 2, 3, 3));
        _mm_storeu_ps(&f.dy[copied], _mm_shuffle_ps(y01, y23, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128 z01 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)),
                     z23 = _mm_shuffle_ps(c4, c4, _MM_SHUFFLE(3, 3, 0, 0));
        _mm_storeu_ps(&f.dz[copied], _mm_shuffle_ps(z01, z23, _MM_SHUFFLE(2, 0, 2, 0)));
    }
#endif
    for (size_t i = copied; i < n; ++i) {
        f.dx[i] = dirs[i].x;
        f.dy[i] = dirs[i].y;
        f.dz[i] = dirs[i].z;
    }
    for (size_t i = n; i < padded; ++i) f.dx[i] = f.dy[i] = f.dz[i] = 0.0f;
#if FAN_SSE
    for (size_t k = 0; k < padded; k += 4) {
        const __m128 x = _mm_loadu_ps(&f.dx[k]), y = _mm_loadu_ps(&f.dy[k]), z = _mm_loadu_ps(&f.dz[k]);
        const __m128 len = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)));
        const __m128 ux = _mm_div_ps(x, len), uy = _mm_div_ps(y, len), uz = _mm_div_ps(z, len);
        const __m128 zero = _mm_setzero_ps();
        const __m128 finiteAll = _mm_and_ps(_mm_and_ps(_mm_cmpeq_ps(_mm_sub_ps(ux, ux), zero),
                                                       _mm_cmpeq_ps(_mm_sub_ps(uy, uy), zero)),
                                            _mm_cmpeq_ps(_mm_sub_ps(uz, uz), zero));
        const __m128 live = _mm_and_ps(_mm_cmpgt_ps(len, _mm_set1_ps(kNormalizeEpsilon)), finiteAll);
        const __m128 dx = _mm_and_ps(live, ux), dy = _mm_and_ps(live, uy), dz = _mm_and_ps(live, uz);
        const __m128 one = _mm_set1_ps(1.0f);
        _mm_storeu_ps(&f.dx[k], dx);
        _mm_storeu_ps(&f.dy[k], dy);
        _mm_storeu_ps(&f.dz[k], dz);
        _mm_storeu_ps(&f.ix[k], _mm_div_ps(one, dx));
        _mm_storeu_ps(&f.iy[k], _mm_div_ps(one, dy));
        _mm_storeu_ps(&f.iz[k], _mm_div_ps(one, dz));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&f.live[k]), _mm_castps_si128(live));
    }
#else
    for (size_t i = 0; i < padded; ++i) {
        Vec3 d = normalizedOrZero(Vec3(f.dx[i], f.dy[i], f.dz[i]));
        const bool live = d != Vec3(0.0f) && finite(d);
        if (!live) d = Vec3(0.0f);
        f.dx[i] = d.x;
        f.dy[i] = d.y;
        f.dz[i] = d.z;
        f.ix[i] = 1.0f / d.x;
        f.iy[i] = 1.0f / d.y;
        f.iz[i] = 1.0f / d.z;
        f.live[i] = live ? -1 : 0;
    }
#endif
    size_t first = n, last = 0, dead = 0;
    for (size_t k = 0; k < n; k += 4) {
        int lanes = 0;
        for (int l = 0; l < 4; ++l) lanes |= (f.live[k + l] & 1) << l;
        if (k + 4 > n) lanes &= (1 << (n - k)) - 1;
        const int inFan = k + 4 > n ? (1 << (n - k)) - 1 : 0xF;
        dead += lanes != inFan;
        if (!lanes) continue;
        if (first == n) first = k + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(lanes)));
        last = k + 31 - static_cast<size_t>(__builtin_clz(static_cast<unsigned>(lanes)));
    }
    if (first == n) {  // no ray to cast
        std::fill(f.bestProxy.begin(), f.bestProxy.end(), kNone);
        hits = 0;
        return true;
    }
    const Vec3 da(f.dx[first], f.dy[first], f.dz[first]), db(f.dx[last], f.dy[last], f.dz[last]);
    const Vec3 c = normalizedOrZero(da + db);
    if (c == Vec3(0.0f)) return false;
    const Vec3 s = normalizedOrZero(db - c * glm::dot(db, c));
    if (s == Vec3(0.0f)) return false;
    const Vec3 up = glm::cross(c, s);

    // Slopes, which must not decrease along the fan: otherwise it is not one sweep. A ray that is not cast
    // takes its neighbour's slope, which keeps the order.
    // (The same pass gathers the box of the directions, for the fan's box below.)
    float xmin = kInf, spread = 0;
    Vec3 dmin(0.0f), dmax(0.0f);
#if FAN_SSE
    {
        const __m128 cx = _mm_set1_ps(c.x), cy = _mm_set1_ps(c.y), cz = _mm_set1_ps(c.z);
        const __m128 sx = _mm_set1_ps(s.x), sy = _mm_set1_ps(s.y), sz = _mm_set1_ps(s.z);
        const __m128 ux = _mm_set1_ps(up.x), uy = _mm_set1_ps(up.y), uz = _mm_set1_ps(up.z);
        const __m128 inf = _mm_set1_ps(kInf), signBit = _mm_set1_ps(-0.0f);
        __m128 vxmin = inf, vspread = _mm_setzero_ps();
        __m128 lox = _mm_setzero_ps(), loy = lox, loz = lox, hix = lox, hiy = lox, hiz = lox;
        for (size_t k = 0; k < padded; k += 4) {
            const __m128 x = _mm_loadu_ps(&f.dx[k]), y = _mm_loadu_ps(&f.dy[k]), z = _mm_loadu_ps(&f.dz[k]);
            const __m128 live = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&f.live[k])));
            const __m128 along = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, cx), _mm_mul_ps(y, cy)), _mm_mul_ps(z, cz));
            const __m128 across = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, sx), _mm_mul_ps(y, sy)), _mm_mul_ps(z, sz));
            const __m128 out = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, ux), _mm_mul_ps(y, uy)), _mm_mul_ps(z, uz));
            _mm_storeu_ps(&f.tau[k], _mm_div_ps(across, along));
            vxmin = _mm_min_ps(vxmin, _mm_or_ps(_mm_and_ps(live, along), _mm_andnot_ps(live, inf)));
            vspread = _mm_max_ps(vspread, _mm_andnot_ps(signBit, out));
            lox = _mm_min_ps(lox, x), loy = _mm_min_ps(loy, y), loz = _mm_min_ps(loz, z);
            hix = _mm_max_ps(hix, x), hiy = _mm_max_ps(hiy, y), hiz = _mm_max_ps(hiz, z);
        }
        alignas(16) float v[8][4];
        _mm_store_ps(v[0], vxmin);
        _mm_store_ps(v[1], vspread);
        _mm_store_ps(v[2], lox);
        _mm_store_ps(v[3], loy);
        _mm_store_ps(v[4], loz);
        _mm_store_ps(v[5], hix);
        _mm_store_ps(v[6], hiy);
        _mm_store_ps(v[7], hiz);
        for (int l = 0; l < 4; ++l) {
            xmin = std::min(xmin, v[0][l]);
            spread = std::max(spread, v[1][l]);
            dmin = glm::min(dmin, Vec3(v[2][l], v[3][l], v[4][l]));
            dmax = glm::max(dmax, Vec3(v[5][l], v[6][l], v[7][l]));
        }
    }
#else
    for (size_t i = 0; i < padded; ++i) {
        const Vec3 d(f.dx[i], f.dy[i], f.dz[i]);
        const float x = glm::dot(d, c);
        f.tau[i] = glm::dot(d, s) / x;
        if (f.live[i]) xmin = std::min(xmin, x);
        spread = std::max(spread, std::abs(glm::dot(d, up)));
        dmin = glm::min(dmin, d);
        dmax = glm::max(dmax, d);
    }
#endif
    if (!(xmin >= kMinForward)) return false;
    if (dead) {
        float prev = f.tau[first];
        for (size_t i = 0; i < n; ++i) {
            if (f.live[i]) prev = f.tau[i];
            f.tau[i] = prev;
        }
    }
    int descending = 0;
    for (size_t i = 1; i < n; ++i) descending |= f.tau[i] < f.tau[i - 1];
    if (descending) return false;
    const float tauLo = f.tau[first], tauHi = f.tau[last];
    if (!(tauHi > tauLo)) return false;

    // How far a hit can lie: within maxDistance and within the tree's bounds.
    const Aabb world = tree_.bounds();
    const Vec3 farCorner = glm::max(glm::abs(world.min - o), glm::abs(world.max - o));
    const float reach = std::min(maxDistance, glm::length(farCorner) * (1.0f + 1e-5f) + 1e-5f);

    // The fan's box (the origin and every ray's far end; rays not cast have direction 0) and its thickness
    // across its plane.
    const Vec3 lo = o + dmin * reach, hi = o + dmax * reach;
    const Vec3 mag = glm::max(glm::abs(lo), glm::abs(hi));
    const float pad = 1e-4f * (1.0f + std::max({mag.x, mag.y, mag.z}));
    const Aabb fanBox{lo - Vec3(pad), hi + Vec3(pad)};
    const float band = spread * reach + pad;
    const float nearSlack = 1e-6f * (1.0f + std::max({std::abs(o.x), std::abs(o.y), std::abs(o.z)}));

    // Rays of a slope range: a fan's rays are mostly evenly spaced in angle, so the angle of a slope places
    // it among them to within a ray or two, and a short walk over the (non-decreasing) slopes settles it.
    const float* tau = f.tau.data();
    const float angleLo = roughAtan(tauLo);
    const float raysPerRadian = static_cast<float>(last - first) / std::max(roughAtan(tauHi) - angleLo, 1e-6f);
    auto countBelow = [&](float v, bool orEqual) {  // rays with tau < v (or <= v)
        auto below = [&](float t) { return orEqual ? t <= v : t < v; };
        const float guess = static_cast<float>(first) + (roughAtan(v) - angleLo) * raysPerRadian;
        size_t i = guess <= 0 ? 0 : guess >= static_cast<float>(n) ? n : static_cast<size_t>(guess);
        while (i > 0 && !below(tau[i - 1])) --i;
        while (i < n && below(tau[i])) ++i;
        return i;
    };

    // The colliders the fan's box and edges can reach, nearest possible distance first (non-negative floats
    // order as their bit patterns).
    // Outward normals of the planes through the fan's first and last ray (not unit length).
    const Vec3 leftOut = c * tauLo - s, rightOut = s - c * tauHi;
    const float edgeSlack = 1e-4f * (1.0f + std::max(std::abs(tauLo), std::abs(tauHi)));
    const float bandSlack = band * (1.0f + 1e-5f);
    f.order.clear();
    f.gathered.clear();
    const std::array<uint32_t, 2>* masks = primMasks_.data();
    tree_.overlap(fanBox, mask, kind, [&](uint32_t p0, uint32_t count) {
        for (uint32_t p = p0; p < p0 + count; ++p)
            if (masks[p][kind] & mask) f.gathered.push_back(p);
    });
    auto keep = [&](uint32_t p, float nearest) {
        uint32_t bits;
        std::memcpy(&bits, &nearest, sizeof bits);
        f.order.push_back(uint64_t(bits) << 32 | p);
    };
    size_t g = 0;
#if FAN_SSE
    {
        // Four colliders at a time, the same tests as below.
        const Lanes3 lo3 = splat(fanBox.min), hi3 = splat(fanBox.max), o3 = splat(o);
        const Lanes3 left = splat(leftOut), right = splat(rightOut), upv = splat(up);
        const Lanes3 leftAbs = splat(glm::abs(leftOut)), rightAbs = splat(glm::abs(rightOut)),
                     upAbs = splat(glm::abs(up));
        const __m128 half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps(), signBit = _mm_set1_ps(-0.0f);
        auto abs4 = [&](__m128 v) { return _mm_andnot_ps(signBit, v); };
        for (; g + 4 <= f.gathered.size(); g += 4) {
            const Aabb* b[4] = {&primBoxes_[f.gathered[g]], &primBoxes_[f.gathered[g + 1]],
                                &primBoxes_[f.gathered[g + 2]], &primBoxes_[f.gathered[g + 3]]};
            const Lanes3 bmin{_mm_setr_ps(b[0]->min.x, b[1]->min.x, b[2]->min.x, b[3]->min.x),
                              _mm_setr_ps(b[0]->min.y, b[1]->min.y, b[2]->min.y, b[3]->min.y),
                              _mm_setr_ps(b[0]->min.z, b[1]->min.z, b[2]->min.z, b[3]->min.z)};
            const Lanes3 bmax{_mm_setr_ps(b[0]->max.x, b[1]->max.x, b[2]->max.x, b[3]->max.x),
                              _mm_setr_ps(b[0]->max.y, b[1]->max.y, b[2]->max.y, b[3]->max.y),
                              _mm_setr_ps(b[0]->max.z, b[1]->max.z, b[2]->max.z, b[3]->max.z)};
            __m128 out = _mm_or_ps(_mm_or_ps(_mm_cmplt_ps(bmax.x, lo3.x), _mm_cmpgt_ps(bmin.x, hi3.x)),
                                   _mm_or_ps(_mm_cmplt_ps(bmax.y, lo3.y), _mm_cmpgt_ps(bmin.y, hi3.y)));
            out = _mm_or_ps(out, _mm_or_ps(_mm_cmplt_ps(bmax.z, lo3.z), _mm_cmpgt_ps(bmin.z, hi3.z)));
            const Lanes3 q{_mm_sub_ps(_mm_mul_ps(_mm_add_ps(bmin.x, bmax.x), half), o3.x),
                           _mm_sub_ps(_mm_mul_ps(_mm_add_ps(bmin.y, bmax.y), half), o3.y),
                           _mm_sub_ps(_mm_mul_ps(_mm_add_ps(bmin.z, bmax.z), half), o3.z)};
            const Lanes3 e{_mm_mul_ps(_mm_sub_ps(bmax.x, bmin.x), half), _mm_mul_ps(_mm_sub_ps(bmax.y, bmin.y), half),
                           _mm_mul_ps(_mm_sub_ps(bmax.z, bmin.z), half)};
            const __m128 size = _mm_add_ps(_mm_add_ps(_mm_add_ps(abs4(q.x), abs4(q.y)), _mm_add_ps(abs4(q.z), e.x)),
                                           _mm_add_ps(e.y, e.z));
            const __m128 edge = _mm_mul_ps(_mm_set1_ps(edgeSlack), size);
            out = _mm_or_ps(out, _mm_cmpgt_ps(_mm_sub_ps(dot(q, left), dot(e, leftAbs)), edge));
            out = _mm_or_ps(out, _mm_cmpgt_ps(_mm_sub_ps(dot(q, right), dot(e, rightAbs)), edge));
            const __m128 across = _mm_add_ps(_mm_mul_ps(dot(e, upAbs), _mm_set1_ps(1.0f + 1e-5f)),
                                             _mm_mul_ps(_mm_set1_ps(1e-6f), size));
            out = _mm_or_ps(out, _mm_cmpgt_ps(_mm_sub_ps(abs4(dot(q, upv)), across), _mm_set1_ps(bandSlack)));
            const Lanes3 gap{_mm_max_ps(_mm_max_ps(_mm_sub_ps(bmin.x, o3.x), _mm_sub_ps(o3.x, bmax.x)), zero),
                             _mm_max_ps(_mm_max_ps(_mm_sub_ps(bmin.y, o3.y), _mm_sub_ps(o3.y, bmax.y)), zero),
                             _mm_max_ps(_mm_max_ps(_mm_sub_ps(bmin.z, o3.z), _mm_sub_ps(o3.z, bmax.z)), zero)};
            const __m128 nearest = _mm_max_ps(
                zero,
                _mm_sub_ps(_mm_mul_ps(_mm_sqrt_ps(dot(gap, gap)), _mm_set1_ps(1.0f - 1e-5f)), _mm_set1_ps(nearSlack)));
            out = _mm_or_ps(out, _mm_cmpgt_ps(nearest, _mm_set1_ps(reach)));
            int in = ~_mm_movemask_ps(out) & 0xF;
            if (!in) continue;
            alignas(16) float near4[4];
            _mm_store_ps(near4, nearest);
            for (; in; in &= in - 1) {
                const int l = __builtin_ctz(static_cast<unsigned>(in));
                keep(f.gathered[g + static_cast<size_t>(l)], near4[l]);
            }
        }
    }
#endif
    for (; g < f.gathered.size(); ++g) {
        const uint32_t p = f.gathered[g];
        const Aabb& b = primBoxes_[p];
        if (b.max.x < fanBox.min.x || b.min.x > fanBox.max.x || b.max.y < fanBox.min.y || b.min.y > fanBox.max.y ||
            b.max.z < fanBox.min.z || b.min.z > fanBox.max.z)
            continue;
        const Vec3 q = (b.min + b.max) * 0.5f - o, e = (b.max - b.min) * 0.5f;
        const float size = std::abs(q.x) + std::abs(q.y) + std::abs(q.z) + e.x + e.y + e.z;
        if (glm::dot(q, leftOut) - glm::dot(e, glm::abs(leftOut)) > edgeSlack * size) continue;
        if (glm::dot(q, rightOut) - glm::dot(e, glm::abs(rightOut)) > edgeSlack * size) continue;
        const float across = glm::dot(e, glm::abs(up)) * (1.0f + 1e-5f) + 1e-6f * size;
        if (std::abs(glm::dot(q, up)) - across > bandSlack) continue;  // above or below every ray
        const Vec3 gap = glm::max(glm::max(b.min - o, o - b.max), Vec3(0.0f));
        const float nearest = std::max(0.0f, glm::length(gap) * (1.0f - 1e-5f) - nearSlack);
        if (nearest > reach) continue;
        keep(p, nearest);
    }
    // A heap: the loop below mostly stops long before the last collider, so it is not worth sorting them all.
    std::make_heap(f.order.begin(), f.order.end(), std::greater<>());

    // The rays that can reach a collider's padded box b, at `nearest` or beyond: false when there are none.
    auto rayRange = [&](const Aabb& b, float nearest, size_t& r0, size_t& r1) {
        r0 = first;
        r1 = last;
        // Points of a ray at distance `nearest` or more lie at least this far along the bisector.
        const float xc = nearest * xmin * (1.0f - 1e-4f);
        if (!(xc > 0)) return true;
        // The box's corners in the fan's frame: each coordinate is a sum of one term per axis.
        const Vec3 qlo = b.min - o, qhi = b.max - o;
        const Vec3 xl = qlo * c, xh = qhi * c, yl = qlo * s, yh = qhi * s;
        alignas(16) float x[8], y[8];
        float tlo = kInf, thi = -kInf;
        int in = 0;
#if FAN_SSE
        {
            // Corners 0 .. 3 and 4 .. 7 in lanes (bit 0 of a corner's number picks the x term, bit 1 the y term,
            // bit 2 the z term), summed and divided in the scalar code's order; min and max keep the old value
            // where the scalar ones do.
            const __m128 xs = _mm_setr_ps(xl.x, xh.x, xl.x, xh.x), xys = _mm_setr_ps(xl.y, xl.y, xh.y, xh.y);
            const __m128 ys = _mm_setr_ps(yl.x, yh.x, yl.x, yh.x), yys = _mm_setr_ps(yl.y, yl.y, yh.y, yh.y);
            const __m128 x03 = _mm_add_ps(_mm_add_ps(xs, xys), _mm_set1_ps(xl.z));
            const __m128 x47 = _mm_add_ps(_mm_add_ps(xs, xys), _mm_set1_ps(xh.z));
            const __m128 y03 = _mm_add_ps(_mm_add_ps(ys, yys), _mm_set1_ps(yl.z));
            const __m128 y47 = _mm_add_ps(_mm_add_ps(ys, yys), _mm_set1_ps(yh.z));
            _mm_store_ps(x, x03);
            _mm_store_ps(x + 4, x47);
            _mm_store_ps(y, y03);
            _mm_store_ps(y + 4, y47);
            const __m128 xcv = _mm_set1_ps(xc);
            const __m128 a03 = _mm_cmpge_ps(x03, xcv), a47 = _mm_cmpge_ps(x47, xcv);
            in = _mm_movemask_ps(a03) | _mm_movemask_ps(a47) << 4;
            const __m128 t03 = _mm_div_ps(y03, x03), t47 = _mm_div_ps(y47, x47);
            const __m128 inf = _mm_set1_ps(kInf), ninf = _mm_set1_ps(-kInf);
            // std::min(lo, t) is t < lo ? t : lo, as _mm_min_ps(t, lo) is.
            const __m128 lo4 = _mm_min_ps(select(a03, t03, inf), select(a47, t47, inf));
            const __m128 hi4 = _mm_max_ps(select(a03, t03, ninf), select(a47, t47, ninf));
            alignas(16) float l[4], h[4];
            _mm_store_ps(l, lo4);
            _mm_store_ps(h, hi4);
            for (int j = 0; j < 4; ++j) {
                tlo = std::min(tlo, l[j]);
                thi = std::max(thi, h[j]);
            }
        }
#else
        for (int j = 0; j < 8; ++j) {
            x[j] = (j & 1 ? xh.x : xl.x) + (j & 2 ? xh.y : xl.y) + (j & 4 ? xh.z : xl.z);
            y[j] = (j & 1 ? yh.x : yl.x) + (j & 2 ? yh.y : yl.y) + (j & 4 ? yh.z : yl.z);
        }
        for (int j = 0; j < 8; ++j) {
            const bool ahead = x[j] >= xc;
            in |= ahead << j;
            const float t = ahead ? y[j] / x[j] : 0.0f;
            tlo = ahead ? std::min(tlo, t) : tlo;
            thi = ahead ? std::max(thi, t) : thi;
        }
#endif
        if (!in) return false;  // wholly behind what the rays can reach
        if (in != 0xFF) {
            // Where the box meets the plane x = xc: on the edges between corners on either side of it.
            float ylo = kInf, yhi = -kInf;
            for (int j = 0; j < 8; ++j) {
                if (!(in & (1 << j))) continue;
                for (int bit = 1; bit < 8; bit <<= 1) {
                    const int k = j ^ bit;
                    if (in & (1 << k)) continue;
                    const float yc = y[j] + (y[k] - y[j]) * ((xc - x[j]) / (x[k] - x[j]));
                    ylo = std::min(ylo, yc);
                    yhi = std::max(yhi, yc);
                }
            }
            tlo = std::min(tlo, ylo / xc);
            thi = std::max(thi, yhi / xc);
        }
        tlo -= (std::abs(tlo) + 1.0f) * kTauMargin;
        thi += (std::abs(thi) + 1.0f) * kTauMargin;
        if (std::isnan(tlo) || std::isnan(thi)) return true;
        r0 = std::max(first, countBelow(tlo, false));
        const size_t upTo = countBelow(thi, true);
        if (upTo == 0) return false;
        r1 = std::min(last, upTo - 1);
        return r0 <= r1;
    };

    std::fill(f.bestT.begin(), f.bestT.end(), maxDistance);
    std::fill(f.bestPrim.begin(), f.bestPrim.end(), kNone);
    std::fill(f.bestProxy.begin(), f.bestProxy.end(), kNone);
    // Per group of four rays, the farthest best hit of its rays that are cast (so that a collider finds the
    // groups it can change without looking at every ray, and the frontier below is quickly found); -inf for a
    // group with none, and four more past the end, so that groups can be read four at a time.
    const size_t groups = padded / 4;
    f.groupFar.assign(groups + 4, -kInf);
    for (size_t gk = 0; gk < groups; ++gk)
        if (f.live[4 * gk] | f.live[4 * gk + 1] | f.live[4 * gk + 2] | f.live[4 * gk + 3]) f.groupFar[gk] = maxDistance;

    // Nearest collider first. A ray whose best hit is nearer than a collider can come cannot change, and once
    // no ray's best hit is as far as the next collider, none of the rest can change anything.
    float frontier = maxDistance;  // no ray's best hit lies beyond (stale values only overstate it)
    int sinceFrontier = 0;
    for (auto heapEnd = f.order.end(); heapEnd != f.order.begin(); --heapEnd) {
        std::pop_heap(f.order.begin(), heapEnd, std::greater<>());
        const uint64_t key = *(heapEnd - 1);
        const auto p = static_cast<uint32_t>(key);
        float nearest;
        const auto nearestBits = static_cast<uint32_t>(key >> 32);
        std::memcpy(&nearest, &nearestBits, sizeof nearest);
        if (++sinceFrontier == 8) {
            sinceFrontier = 0;
            frontier = -kInf;
#if FAN_SSE
            // The groups' farthest best hits, in two runs.
            __m128 m0 = _mm_set1_ps(-kInf), m1 = m0;
            size_t gk = 0;
            for (; gk + 8 <= groups; gk += 8) {
                m0 = _mm_max_ps(m0, _mm_loadu_ps(&f.groupFar[gk]));
                m1 = _mm_max_ps(m1, _mm_loadu_ps(&f.groupFar[gk + 4]));
            }
            for (; gk < groups; gk += 4) m0 = _mm_max_ps(m0, _mm_loadu_ps(&f.groupFar[gk]));  // -inf past the end
            alignas(16) float lanes[4];
            _mm_store_ps(lanes, _mm_max_ps(m0, m1));
            frontier = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
#else
            for (size_t i = first; i <= last; ++i) frontier = std::max(frontier, f.live[i] ? f.bestT[i] : -kInf);
#endif
        }
        if (nearest > frontier) break;
        size_t r0, r1;
        if (!rayRange(primBoxes_[p], nearest, r0, r1)) continue;
        FanCandidate cand;
        cand.nearest = nearest;
        cand.prim = p;
        cand.first = static_cast<uint32_t>(r0);
        cand.last = static_cast<uint32_t>(r1);
        const Prim& prim = prims_[p];
        const ProxyId proxy = prim.proxy;
        const WorldShape& shape = prim.shape;
        [[maybe_unused]] bool prepared = false;
        const size_t g0 = cand.first / 4;
        // The rays k .. k + 3 of the candidate: false when no ray can ever strike it.
        auto block = [&](size_t k) {
            int lanes = 0xF;
            if (k < cand.first) lanes &= ~((1 << (cand.first - k)) - 1);
            if (k + 3 > cand.last) lanes &= (1 << (cand.last - k + 1)) - 1;
#if FAN_SSE
            const __m128 bt = _mm_loadu_ps(&f.bestT[k]);
            lanes &= _mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(bt, _mm_set1_ps(cand.nearest)),
                                                _mm_castsi128_ps(_mm_loadu_si128(
                                                    reinterpret_cast<const __m128i*>(&f.live[k])))));
            if (!lanes) return true;
            if (!prepared) {
                prepared = true;
                if (!prepareCandidate(cand, shape, o)) return false;  // never struck
            }
            const Lanes3 d{_mm_loadu_ps(&f.dx[k]), _mm_loadu_ps(&f.dy[k]), _mm_loadu_ps(&f.dz[k])};
            __m128 t, struck;
            Lanes3 normal;
            // The entry distance first; the normal only for rays whose best hit this becomes.
            __m128i face = _mm_setzero_si128();
            Lanes3 centre{};
            __m128 side = _mm_setzero_ps();
            if (shape.type == ShapeType::Box) {
                if (shape.aligned) {
                    struck = slab4(cand, d, {_mm_loadu_ps(&f.ix[k]), _mm_loadu_ps(&f.iy[k]), _mm_loadu_ps(&f.iz[k])},
                                   t, face);
                } else {
                    const __m128 one = _mm_set1_ps(1.0f);
                    const Lanes3 ld{dot(d, shape.axis[0]), dot(d, shape.axis[1]), dot(d, shape.axis[2])};
                    struck = slab4(cand, ld, {_mm_div_ps(one, ld.x), _mm_div_ps(one, ld.y), _mm_div_ps(one, ld.z)},
                                   t, face);
                }
            } else if (shape.type == ShapeType::Sphere) {
                struck = sphere4(d, cand.m, cand.cc, shape.radius + 0.0f, t);
                centre = splat(shape.center);
            } else {
                struck = capsule4(d, cand, shape, t, centre, side);
            }
            const int nearer = _mm_movemask_ps(_mm_and_ps(struck, _mm_cmplt_ps(t, bt))) & lanes;
            int tied = _mm_movemask_ps(_mm_and_ps(struck, _mm_cmpeq_ps(t, bt))) & lanes;
            int take = nearer;
            for (; tied; tied &= tied - 1) {  // equal distances go to the lower id
                const int l = __builtin_ctz(static_cast<unsigned>(tied));
                if (proxy < f.bestProxy[k + l]) take |= 1 << l;
            }
            if (!take) return true;
            if (shape.type == ShapeType::Box) {
                normal = faceNormal(face);
                if (!shape.aligned) {
                    // axis[0] * ln.x + axis[1] * ln.y + axis[2] * ln.z, back in the world.
                    const Lanes3 ln = normal;
                    const Vec3* a = shape.axis;
                    auto world = [&](int c) {
                        return _mm_add_ps(
                            _mm_add_ps(_mm_mul_ps(_mm_set1_ps(a[0][c]), ln.x), _mm_mul_ps(_mm_set1_ps(a[1][c]), ln.y)),
                            _mm_mul_ps(_mm_set1_ps(a[2][c]), ln.z));
                    };
                    normal = {world(0), world(1), world(2)};
                }
            } else {
                normal = roundNormal(o, d, t, centre, side, shape.axis[0]);
            }
            const __m128 on = _mm_castsi128_ps(_mm_cmpeq_epi32(
                _mm_and_si128(_mm_set1_epi32(take), _mm_setr_epi32(1, 2, 4, 8)), _mm_setr_epi32(1, 2, 4, 8)));
            auto keep = [&](uint32_t* at, uint32_t value) {
                const __m128 old = _mm_loadu_ps(reinterpret_cast<const float*>(at));
                _mm_storeu_ps(reinterpret_cast<float*>(at),
                              select(on, _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(value))), old));
            };
            const __m128 nbt = select(on, t, bt);
            _mm_storeu_ps(&f.bestT[k], nbt);
            const __m128 castT = select(_mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&f.live[k]))),
                                        nbt, _mm_set1_ps(-kInf));
            const __m128 m2 = _mm_max_ps(castT, _mm_shuffle_ps(castT, castT, _MM_SHUFFLE(2, 3, 0, 1)));
            f.groupFar[k / 4] = _mm_cvtss_f32(_mm_max_ps(m2, _mm_shuffle_ps(m2, m2, _MM_SHUFFLE(1, 0, 3, 2))));
            keep(&f.bestPrim[k], cand.prim);
            keep(&f.bestProxy[k], proxy);
            _mm_storeu_ps(&f.nx[k], select(on, normal.x, _mm_loadu_ps(&f.nx[k])));
            _mm_storeu_ps(&f.ny[k], select(on, normal.y, _mm_loadu_ps(&f.ny[k])));
            _mm_storeu_ps(&f.nz[k], select(on, normal.z, _mm_loadu_ps(&f.nz[k])));
#else
            for (int l = 0; l < 4; ++l)
                if (!f.live[k + l] || !(f.bestT[k + l] >= cand.nearest)) lanes &= ~(1 << l);
            for (; lanes; lanes &= lanes - 1) {
                const size_t i = k + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(lanes)));
                ShapeHit h;
                if (!sweepShape(shape, o, Vec3(f.dx[i], f.dy[i], f.dz[i]), 0.0f, f.bestT[i], h)) continue;
                if (!(h.distance < f.bestT[i] || proxy < f.bestProxy[i])) continue;  // a tie goes to the lower id
                f.bestT[i] = h.distance;
                f.bestPrim[i] = cand.prim;
                f.bestProxy[i] = proxy;
                f.nx[i] = h.normal.x;
                f.ny[i] = h.normal.y;
                f.nz[i] = h.normal.z;
            }
#endif
            return true;
        };
#if FAN_SSE
        // The groups of the candidate's rays whose farthest best hit it can still better, as bits.
        const __m128 reachable = _mm_set1_ps(cand.nearest);
        const size_t g1 = cand.last / 4;
        for (size_t gg = g0; gg <= g1; gg += 4) {
            int groupBits = _mm_movemask_ps(_mm_cmpge_ps(_mm_loadu_ps(&f.groupFar[gg]), reachable));
            if (gg + 3 > g1) groupBits &= (1 << (g1 - gg + 1)) - 1;
            for (; groupBits; groupBits &= groupBits - 1)
                if (!block(4 * (gg + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(groupBits)))))) goto next;
        }
    next:;
#else
        for (size_t k = 4 * g0; k <= cand.last; k += 4)
            if (!block(k)) break;
#endif
    }

    // The records' points, as sweepShape() computes them: o + d * t - normal * radius.
#if FAN_SSE
    for (size_t k = 0; k < padded; k += 4) {
        const __m128 t = _mm_loadu_ps(&f.bestT[k]), zero = _mm_setzero_ps();
        _mm_storeu_ps(&f.px[k], _mm_sub_ps(_mm_add_ps(_mm_set1_ps(o.x), _mm_mul_ps(_mm_loadu_ps(&f.dx[k]), t)),
                                           _mm_mul_ps(_mm_loadu_ps(&f.nx[k]), zero)));
        _mm_storeu_ps(&f.py[k], _mm_sub_ps(_mm_add_ps(_mm_set1_ps(o.y), _mm_mul_ps(_mm_loadu_ps(&f.dy[k]), t)),
                                           _mm_mul_ps(_mm_loadu_ps(&f.ny[k]), zero)));
        _mm_storeu_ps(&f.pz[k], _mm_sub_ps(_mm_add_ps(_mm_set1_ps(o.z), _mm_mul_ps(_mm_loadu_ps(&f.dz[k]), t)),
                                           _mm_mul_ps(_mm_loadu_ps(&f.nz[k]), zero)));
    }
#else
    for (size_t i = 0; i < padded; ++i) {
        const float radius = 0.0f;
        const Vec3 point = o + Vec3(f.dx[i], f.dy[i], f.dz[i]) * f.bestT[i] - Vec3(f.nx[i], f.ny[i], f.nz[i]) * radius;
        f.px[i] = point.x;
        f.py[i] = point.y;
        f.pz[i] = point.z;
    }
#endif
    // Neighbouring rays mostly strike the same collider: its id is looked up once per run of them.
    hits = 0;
    uint32_t lastPrim = kNone, lastUser = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t p = f.bestPrim[i];
        if (p == kNone) continue;
        if (p != lastPrim) {
            lastPrim = p;
            lastUser = prims_[p].userId;
        }
        f.userId[i] = lastUser;
        ++hits;
    }
    return true;
}

}  // namespace platform
