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
// The cast runs in five stages, each a member of SectorCast below:
//   1. prepareRays    the directions exactly as a single ray normalises them, and which rays are cast;
//   2. measureSweep   the fan's frame and every ray's slope, and whether the fan is one sweep;
//   3. gatherColliders the sector cull: the colliders the fan's box, edges and band can reach, in a heap;
//   4. castBinned     nearest collider first, each against the rays its slope range bins to (rayRange);
//   5. fillRecords    the records' points and user ids.
// Where a stage has a vector form (simd.h, four rays or colliders at a time) its plain form sits beside it;
// simd::kVector picks one, so ESCAPE_SCALAR builds test the plain forms.
//
// The exact tests are those of sweepShape(), four rays at a time: vector versions of its slab test (boxes,
// aligned or turned), of raySphere() and of rayCapsule() that do the same float operations in the same order
// and break the same ties, so that distances, normals and points are bit for bit those of the scalar code
// (tests/platform/physics/fan_cast_test.cpp holds them to it). The plain form calls sweepShape() itself.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "platform/core/simd.h"
#include "platform/physics/collision.h"

namespace platform {
namespace {

using simd::Float4;
using simd::Float4x3;
using simd::Int4;
using simd::Mask4;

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
    float nearest = 0;  // no hit on this collider can be nearer (distance to its padded box)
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

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

inline Float4x3 splat(Vec3 v) { return simd::splat3(v.x, v.y, v.z); }
// Lanes k of the boxes' corners.
inline Float4x3 gatherMin(const Aabb* const b[4]) {
    return {Float4(b[0]->min.x, b[1]->min.x, b[2]->min.x, b[3]->min.x),
            Float4(b[0]->min.y, b[1]->min.y, b[2]->min.y, b[3]->min.y),
            Float4(b[0]->min.z, b[1]->min.z, b[2]->min.z, b[3]->min.z)};
}
inline Float4x3 gatherMax(const Aabb* const b[4]) {
    return {Float4(b[0]->max.x, b[1]->max.x, b[2]->max.x, b[3]->max.x),
            Float4(b[0]->max.y, b[1]->max.y, b[2]->max.y, b[3]->max.y),
            Float4(b[0]->max.z, b[1]->max.z, b[2]->max.z, b[3]->max.z)};
}

// What sweepShape() computes once per ray and is the same for every ray of the fan. False when no ray from
// the origin can strike the shape (it starts inside a round shape).
bool prepareCandidate(FanCandidate& cand, const WorldShape& w, Vec3 o) {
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

// ---- The exact tests, four rays at a time. Each computes what shapes.cpp computes for one ray, with the same
// operations in the same order, so every lane rounds exactly as the scalar code does.

// rayBox()'s slab test for four rays in box space (direction d, its reciprocal inv): the entry distance, the
// entered face as 2 * axis + (1 when the outward normal is +axis), and the lanes that strike.
[[gnu::always_inline]] inline Mask4 slab4(const FanCandidate& c, const Float4x3& d, const Float4x3& inv,
                                          Float4& tEnterOut, Int4& face) {
    const Float4 dir[3] = {d.x, d.y, d.z}, iv[3] = {inv.x, inv.y, inv.z};
    const Float4 zero = Float4::zero();
    Float4 tEnter(-kInf), tExit(kInf);
    Mask4 fail = Mask4::none();
    face = Int4(1);
    for (int a = 0; a < 3; ++a) {
        const Mask4 parallel = dir[a] == zero;
        if (c.parallelOut[a]) fail = fail | parallel;
        const Float4 t1 = Float4(c.lo[a]) * iv[a];
        const Float4 t2 = Float4(c.hi[a]) * iv[a];
        // if (t1 > t2) swap: the smaller first, NaNs left where they were.
        const Float4 tNear = min(t2, t1), tFar = max(t1, t2);
        const Mask4 enter = andNot(parallel, tNear > tEnter);
        tEnter = select(enter, tNear, tEnter);
        face = select(enter, Int4(2 * a + 1) + simd::toInt(dir[a] > zero), face);
        tExit = select(parallel, tExit, min(tFar, tExit));  // std::min(tExit, t2)
    }
    tEnterOut = tEnter;
    return andNot(fail, (tEnter <= tExit) & (tEnter >= zero) & (tEnter != Float4(kInf)));
}

// The box-space normal of an entered face, as rayBox() writes it (+0 on the other axes).
Float4x3 faceNormal(Int4 face) {
    const Int4 axis = simd::shiftRight(face, 1);
    const Float4 sign = select((face & Int4(1)) == Int4(1), Float4(1.0f), Float4(-1.0f));
    return {keepIf(axis == Int4(0), sign), keepIf(axis == Int4(1), sign), keepIf(axis == Int4(2), sign)};
}

// raySphere() without its tMax test, given m = origin - centre and cc = |m|^2 - r^2.
[[gnu::always_inline]] inline Mask4 sphere4(const Float4x3& d, Vec3 m, float cc, float r, Float4& t) {
    const Float4 zero = Float4::zero();
    if (cc < 0) {
        t = zero;
        return Mask4::none();
    }
    const Float4 b = dot(d, splat(m));
    const Float4x3 l = splat(m) - d * b;
    const Float4 disc = Float4(r * r) - dot(l, l);
    const Float4 q = sqrt(disc) - b;  // -b + sqrt(disc)
    t = select(q > zero, Float4(cc) / q, zero);
    return ~(b > zero) & ~(disc < zero);
}

// The normal of a round shape at distance t: from the nearest core point `centre` (lanes in `side` are on a
// capsule's side, which drops the part along the axis u), or -d where that is the point itself.
Float4x3 roundNormal(Vec3 o, const Float4x3& d, Float4 t, const Float4x3& centre, Mask4 side, Vec3 u) {
    Float4x3 p = splat(o) + d * t - centre;
    if (anyOf(side)) p = select(side, p - splat(u) * dot(p, splat(u)), p);
    const Float4 pl = sqrt(dot(p, p));
    const Mask4 away = pl > Float4::zero();
    return {select(away, p.x / pl, -d.x), select(away, p.y / pl, -d.y), select(away, p.z / pl, -d.z)};
}

// rayCapsule() without its tMax test (the nearest of its parts is the same whether or not parts beyond tMax
// are dropped first, and the caller compares it with tMax): the distance, and for the normal the nearest core
// point and the lanes that struck the side.
Mask4 capsule4(const Float4x3& d, const FanCandidate& c, const WorldShape& w, Float4& t, Float4x3& centre,
               Mask4& side) {
    const float r = w.radius + 0.0f;
    const Vec3 u = w.axis[0];
    const float len = w.length;
    const Float4 inf(kInf), zero = Float4::zero();
    Float4 tA, tB;
    const Mask4 hitA = sphere4(d, c.m, c.cc, r, tA);
    const Mask4 hitB = sphere4(d, c.mEnd, c.ccEnd, r, tB);
    Float4 best = select(hitA & (tA < inf), tA, inf);
    centre = splat(w.center);
    const Mask4 takeB = hitB & (tB < best);
    best = select(takeB, tB, best);
    centre = select(takeB, splat(w.center + u * len), centre);
    side = Mask4::none();
    if (c.ccSide >= 0) {
        const Float4 du = dot(d, splat(u));
        const Float4x3 dp = d - splat(u) * du;
        const Float4 aa = dot(dp, dp);
        const Float4 bb = dot(dp, splat(c.mp));
        const Float4 cc(c.ccSide);
        const Float4 disc = bb * bb - aa * cc;
        const Float4 q = sqrt(disc) - bb;  // -bb + sqrt(disc)
        const Float4 tc = select(q > zero, cc / q, zero);
        const Float4 along = Float4(c.mu) + tc * du;
        side = (aa > Float4(1e-12f)) & (bb < zero) & (disc >= zero);
        side = side & (tc < best) & (along >= zero) & (along <= Float4(len));
        best = select(side, tc, best);
        const Float4x3 onAxis{Float4(w.center.x) + Float4(u.x) * along, Float4(w.center.y) + Float4(u.y) * along,
                              Float4(w.center.z) + Float4(u.z) * along};
        centre = select(side, onAxis, centre);
    }
    t = best;
    return best < inf;
}

}  // namespace

// One sector-wise cast: the world's colliders, the caller's storage and what the stages hand on.
struct CollisionWorld::SectorCast {
    const CollisionWorld& world;
    FanCaster& f;
    Vec3 o;
    std::span<const Vec3> dirs;
    float maxDistance;
    TreeFilter filter;
    size_t n = 0, padded = 0;
    // Stage 1: the rays that are cast lie in first .. last; `dead` tells whether some in between are not.
    size_t first = 0, last = 0;
    bool dead = false;
    // Stage 2: the fan's frame (bisector c, across s, up out of the plane), its slope range, and the box of
    // its directions.
    Vec3 c{0.0f}, s{0.0f}, up{0.0f};
    float tauLo = 0, tauHi = 0, xmin = kInf, spread = 0;
    Vec3 dmin{0.0f}, dmax{0.0f};
    // Stage 3: how far a hit can lie, and the guess of countBelow().
    float reach = 0, angleLo = 0, raysPerRadian = 0;

    bool run(int& hits);

    bool prepareRays();
    void normaliseVector();
    void normalisePlain();
    bool measureSweep();
    void slopesVector();
    void slopesPlain();
    void gatherColliders();
    // The stages called per collider or per block are inlined into the loop of castBinned(): as calls they
    // cost the fan cast a tenth of its time.
    [[gnu::always_inline]] size_t countBelow(float v, bool orEqual) const;
    [[gnu::always_inline]] bool rayRange(const Aabb& b, float nearest, size_t& r0, size_t& r1) const;
    [[gnu::always_inline]] void cornersVector(Vec3 xl, Vec3 xh, Vec3 yl, Vec3 yh, float xc, float x[8], float y[8],
                                              int& in, float& tlo, float& thi) const;
    void castBinned();
    [[gnu::always_inline]] float frontier() const;
    [[gnu::always_inline]] bool castBlockVector(FanCandidate& cand, size_t k, int lanes, bool& prepared);
    [[gnu::always_inline]] void castBlockPlain(const FanCandidate& cand, size_t k, int lanes);
    int fillRecords();
};

bool CollisionWorld::sectorCast(Vec3 origin, std::span<const Vec3> dirs, float maxDistance, TreeFilter filter,
                                FanCaster& f, int& hits) const {
    if (dirs.size() < kMinSectorRays) return false;
    SectorCast cast{*this, f, origin, dirs, maxDistance, filter};
    return cast.run(hits);
}

bool CollisionWorld::SectorCast::run(int& hits) {
    if (!prepareRays()) {  // no ray to cast
        std::fill(f.bestProxy_.begin(), f.bestProxy_.end(), kNone);
        hits = 0;
        return true;
    }
    if (!measureSweep()) return false;
    gatherColliders();
    castBinned();
    hits = fillRecords();
    return true;
}

// ---- Stage 1: directions

// Sizes the storage and normalises the directions; false when no ray is cast.
bool CollisionWorld::SectorCast::prepareRays() {
    n = dirs.size();
    padded = (n + 3) & ~size_t(3);
    for (auto* v : {&f.dx_, &f.dy_, &f.dz_, &f.ix_, &f.iy_, &f.iz_, &f.tau_, &f.bestT_, &f.nx_, &f.ny_, &f.nz_, &f.px_,
                    &f.py_, &f.pz_})
        v->resize(padded);
    for (auto* v : {&f.bestPrim_, &f.bestProxy_, &f.userId_}) v->resize(padded);
    f.live_.resize(padded);
    if constexpr (simd::kVector)
        normaliseVector();
    else
        normalisePlain();

    first = n;
    last = 0;
    dead = false;
    for (size_t k = 0; k < n; k += 4) {
        int lanes = 0;
        for (int l = 0; l < 4; ++l) lanes |= (f.live_[k + l] & 1) << l;
        const int inFan = k + 4 > n ? (1 << (n - k)) - 1 : 0xF;
        lanes &= inFan;
        dead |= lanes != inFan;
        if (!lanes) continue;
        if (first == n) first = k + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(lanes)));
        last = k + 31 - static_cast<size_t>(__builtin_clz(static_cast<unsigned>(lanes)));
    }
    return first != n;
}

// The directions exactly as a single ray normalises them (the vector operations round as the scalar ones).
void CollisionWorld::SectorCast::normaliseVector() {
    static_assert(sizeof(Vec3) == 3 * sizeof(float));
    size_t copied = 0;
    for (; copied + 4 <= n; copied += 4) {
        Float4 x, y, z;
        simd::loadPacked3(&dirs[copied].x, x, y, z);
        simd::store3({x, y, z}, &f.dx_[copied], &f.dy_[copied], &f.dz_[copied]);
    }
    for (size_t i = copied; i < padded; ++i) {
        const Vec3 d = i < n ? dirs[i] : Vec3(0.0f);
        f.dx_[i] = d.x;
        f.dy_[i] = d.y;
        f.dz_[i] = d.z;
    }
    const Float4 zero = Float4::zero(), one(1.0f);
    for (size_t k = 0; k < padded; k += 4) {
        const Float4x3 v = simd::load3(&f.dx_[k], &f.dy_[k], &f.dz_[k]);
        const Float4 len = sqrt(dot(v, v));
        const Float4x3 u{v.x / len, v.y / len, v.z / len};
        const Mask4 finiteAll = (u.x - u.x == zero) & (u.y - u.y == zero) & (u.z - u.z == zero);
        const Mask4 live = (len > Float4(kNormalizeEpsilon)) & finiteAll;
        const Float4x3 d{keepIf(live, u.x), keepIf(live, u.y), keepIf(live, u.z)};
        simd::store3(d, &f.dx_[k], &f.dy_[k], &f.dz_[k]);
        simd::store3({one / d.x, one / d.y, one / d.z}, &f.ix_[k], &f.iy_[k], &f.iz_[k]);
        live.store(&f.live_[k]);
    }
}

void CollisionWorld::SectorCast::normalisePlain() {
    for (size_t i = 0; i < padded; ++i) {
        Vec3 d = i < n ? normalizedOrZero(dirs[i]) : Vec3(0.0f);
        const bool live = d != Vec3(0.0f) && finite(d);
        if (!live) d = Vec3(0.0f);
        f.dx_[i] = d.x;
        f.dy_[i] = d.y;
        f.dz_[i] = d.z;
        f.ix_[i] = 1.0f / d.x;
        f.iy_[i] = 1.0f / d.y;
        f.iz_[i] = 1.0f / d.z;
        f.live_[i] = live ? -1 : 0;
    }
}

// ---- Stage 2: the sweep

// The fan's frame and every ray's slope, which must not decrease along the fan: otherwise it is not one sweep
// (false). A ray that is not cast takes its neighbour's slope, which keeps the order.
bool CollisionWorld::SectorCast::measureSweep() {
    const Vec3 da(f.dx_[first], f.dy_[first], f.dz_[first]), db(f.dx_[last], f.dy_[last], f.dz_[last]);
    c = normalizedOrZero(da + db);
    if (c == Vec3(0.0f)) return false;
    s = normalizedOrZero(db - c * glm::dot(db, c));
    if (s == Vec3(0.0f)) return false;
    up = glm::cross(c, s);
    xmin = kInf;
    spread = 0;
    dmin = dmax = Vec3(0.0f);
    if constexpr (simd::kVector)
        slopesVector();
    else
        slopesPlain();
    if (!(xmin >= kMinForward)) return false;
    float* tau = f.tau_.data();
    if (dead) {
        float prev = tau[first];
        for (size_t i = 0; i < n; ++i) {
            if (f.live_[i]) prev = tau[i];
            tau[i] = prev;
        }
    }
    int descending = 0;
    for (size_t i = 1; i < n; ++i) descending |= tau[i] < tau[i - 1];
    if (descending) return false;
    tauLo = tau[first];
    tauHi = tau[last];
    return tauHi > tauLo;
}

// Slopes, and in the same pass the nearest approach to the fan's plane edge (xmin), the thickness across the
// plane (spread) and the box of the directions.
void CollisionWorld::SectorCast::slopesVector() {
    const Float4x3 cv = splat(c), sv = splat(s), uv = splat(up);
    const Float4 inf(kInf);
    Float4 vxmin = inf, vspread = Float4::zero();
    Float4x3 lo = splat(Vec3(0.0f)), hi = lo;
    for (size_t k = 0; k < padded; k += 4) {
        const Float4x3 d = simd::load3(&f.dx_[k], &f.dy_[k], &f.dz_[k]);
        const Mask4 live = Mask4::load(&f.live_[k]);
        const Float4 along = dot(d, cv);
        (dot(d, sv) / along).store(&f.tau_[k]);
        vxmin = min(vxmin, select(live, along, inf));
        vspread = max(vspread, abs(dot(d, uv)));
        lo = {min(lo.x, d.x), min(lo.y, d.y), min(lo.z, d.z)};
        hi = {max(hi.x, d.x), max(hi.y, d.y), max(hi.z, d.z)};
    }
    alignas(16) float v[8][4];
    vxmin.store(v[0]);
    vspread.store(v[1]);
    simd::store3(lo, v[2], v[3], v[4]);
    simd::store3(hi, v[5], v[6], v[7]);
    for (int l = 0; l < 4; ++l) {
        xmin = std::min(xmin, v[0][l]);
        spread = std::max(spread, v[1][l]);
        dmin = glm::min(dmin, Vec3(v[2][l], v[3][l], v[4][l]));
        dmax = glm::max(dmax, Vec3(v[5][l], v[6][l], v[7][l]));
    }
}

void CollisionWorld::SectorCast::slopesPlain() {
    for (size_t i = 0; i < padded; ++i) {
        const Vec3 d(f.dx_[i], f.dy_[i], f.dz_[i]);
        const float x = glm::dot(d, c);
        f.tau_[i] = glm::dot(d, s) / x;
        if (f.live_[i]) xmin = std::min(xmin, x);
        spread = std::max(spread, std::abs(glm::dot(d, up)));
        dmin = glm::min(dmin, d);
        dmax = glm::max(dmax, d);
    }
}

// ---- Stage 3: the sector cull

// The colliders the fan's box and edges can reach, in a heap by nearest possible distance (non-negative
// floats order as their bit patterns).
void CollisionWorld::SectorCast::gatherColliders() {
    // How far a hit can lie: within maxDistance and within the tree's bounds.
    const Aabb bounds = world.tree_.bounds();
    const Vec3 farCorner = glm::max(glm::abs(bounds.min - o), glm::abs(bounds.max - o));
    reach = std::min(maxDistance, glm::length(farCorner) * (1.0f + 1e-5f) + 1e-5f);

    // The fan's box (the origin and every ray's far end; rays not cast have direction 0) and its thickness
    // across its plane.
    const Vec3 lo = o + dmin * reach, hi = o + dmax * reach;
    const Vec3 mag = glm::max(glm::abs(lo), glm::abs(hi));
    const float pad = 1e-4f * (1.0f + std::max({mag.x, mag.y, mag.z}));
    const Aabb fanBox{lo - Vec3(pad), hi + Vec3(pad)};
    const float band = spread * reach + pad;
    const float nearSlack = 1e-6f * (1.0f + std::max({std::abs(o.x), std::abs(o.y), std::abs(o.z)}));

    // For countBelow(): the angle of a slope places it among the rays.
    angleLo = roughAtan(tauLo);
    raysPerRadian = static_cast<float>(last - first) / std::max(roughAtan(tauHi) - angleLo, 1e-6f);

    // Outward normals of the planes through the fan's first and last ray (not unit length).
    const Vec3 leftOut = c * tauLo - s, rightOut = s - c * tauHi;
    const float edgeSlack = 1e-4f * (1.0f + std::max(std::abs(tauLo), std::abs(tauHi)));
    const float bandSlack = band * (1.0f + 1e-5f);
    f.order_.clear();
    f.gathered_.clear();
    const std::array<uint32_t, 2>* masks = world.primMasks_.data();
    const int kind = static_cast<int>(filter.triggers);
    world.tree_.overlap(fanBox, filter, [&](uint32_t p0, uint32_t count) {
        for (uint32_t p = p0; p < p0 + count; ++p)
            if (masks[p][kind] & filter.layers) f.gathered_.push_back(p);
    });
    auto keep = [&](uint32_t p, float nearest) {
        uint32_t bits;
        std::memcpy(&bits, &nearest, sizeof bits);
        f.order_.push_back(uint64_t(bits) << 32 | p);
    };
    const Aabb* boxes = world.primBoxes_.data();
    size_t g = 0;
    if constexpr (simd::kVector) {
        // Four colliders at a time, the same tests as the plain form below.
        const Float4x3 lo3 = splat(fanBox.min), hi3 = splat(fanBox.max), o3 = splat(o);
        const Float4x3 left = splat(leftOut), right = splat(rightOut), upv = splat(up);
        const Float4x3 leftAbs = splat(glm::abs(leftOut)), rightAbs = splat(glm::abs(rightOut)),
                       upAbs = splat(glm::abs(up));
        const Float4 half(0.5f), zero = Float4::zero();
        for (; g + 4 <= f.gathered_.size(); g += 4) {
            const Aabb* b[4] = {&boxes[f.gathered_[g]], &boxes[f.gathered_[g + 1]], &boxes[f.gathered_[g + 2]],
                                &boxes[f.gathered_[g + 3]]};
            const Float4x3 bmin = gatherMin(b), bmax = gatherMax(b);
            Mask4 out = (bmax.x < lo3.x) | (bmin.x > hi3.x) | (bmax.y < lo3.y) | (bmin.y > hi3.y) | (bmax.z < lo3.z) |
                        (bmin.z > hi3.z);
            const Float4x3 q = (bmin + bmax) * half - o3;
            const Float4x3 e = (bmax - bmin) * half;
            const Float4 size = ((abs(q.x) + abs(q.y)) + (abs(q.z) + e.x)) + (e.y + e.z);
            const Float4 edge = Float4(edgeSlack) * size;
            out = out | (dot(q, left) - dot(e, leftAbs) > edge);
            out = out | (dot(q, right) - dot(e, rightAbs) > edge);
            const Float4 across = dot(e, upAbs) * Float4(1.0f + 1e-5f) + Float4(1e-6f) * size;
            out = out | (abs(dot(q, upv)) - across > Float4(bandSlack));  // above or below every ray
            const Float4x3 gap{max(max(bmin.x - o3.x, o3.x - bmax.x), zero),
                               max(max(bmin.y - o3.y, o3.y - bmax.y), zero),
                               max(max(bmin.z - o3.z, o3.z - bmax.z), zero)};
            const Float4 nearest = max(zero, sqrt(dot(gap, gap)) * Float4(1.0f - 1e-5f) - Float4(nearSlack));
            out = out | (nearest > Float4(reach));
            int in = bits(~out);
            if (!in) continue;
            alignas(16) float near4[4];
            nearest.store(near4);
            for (; in; in &= in - 1) {
                const int l = __builtin_ctz(static_cast<unsigned>(in));
                keep(f.gathered_[g + static_cast<size_t>(l)], near4[l]);
            }
        }
    }
    for (; g < f.gathered_.size(); ++g) {
        const uint32_t p = f.gathered_[g];
        const Aabb& b = boxes[p];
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
    // A heap: the cast mostly stops long before the last collider, so it is not worth sorting them all.
    std::make_heap(f.order_.begin(), f.order_.end(), std::greater<>());
}

// ---- Stage 4: the binned cast

// Rays with tau < v (or <= v). A fan's rays are mostly evenly spaced in angle, so the angle of a slope places
// it among them to within a ray or two, and a short walk over the (non-decreasing) slopes settles it.
inline size_t CollisionWorld::SectorCast::countBelow(float v, bool orEqual) const {
    const float* tau = f.tau_.data();
    auto below = [&](float t) { return orEqual ? t <= v : t < v; };
    const float guess = static_cast<float>(first) + (roughAtan(v) - angleLo) * raysPerRadian;
    size_t i = guess <= 0 ? 0 : guess >= static_cast<float>(n) ? n : static_cast<size_t>(guess);
    while (i > 0 && !below(tau[i - 1])) --i;
    while (i < n && below(tau[i])) ++i;
    return i;
}

// The box's eight corners in the fan's frame (bit 0 of a corner's number picks the x term, bit 1 the y term,
// bit 2 the z term), those at xc or beyond (`in`) and their slope range, four corners at a time: summed and
// divided in the plain form's order; min and max keep the old value where the plain ones do.
inline void CollisionWorld::SectorCast::cornersVector(Vec3 xl, Vec3 xh, Vec3 yl, Vec3 yh, float xc, float x[8],
                                                      float y[8], int& in, float& tlo, float& thi) const {
    const Float4 xs(xl.x, xh.x, xl.x, xh.x), xys(xl.y, xl.y, xh.y, xh.y);
    const Float4 ys(yl.x, yh.x, yl.x, yh.x), yys(yl.y, yl.y, yh.y, yh.y);
    const Float4 x03 = xs + xys + Float4(xl.z), x47 = xs + xys + Float4(xh.z);
    const Float4 y03 = ys + yys + Float4(yl.z), y47 = ys + yys + Float4(yh.z);
    x03.store(x);
    x47.store(x + 4);
    y03.store(y);
    y47.store(y + 4);
    const Mask4 a03 = x03 >= Float4(xc), a47 = x47 >= Float4(xc);
    in = bits(a03) | bits(a47) << 4;
    const Float4 t03 = y03 / x03, t47 = y47 / x47;
    const Float4 inf(kInf), ninf(-kInf);
    // std::min(lo, t) is t < lo ? t : lo, as min(t, lo) is.
    alignas(16) float l[4], h[4];
    min(select(a03, t03, inf), select(a47, t47, inf)).store(l);
    max(select(a03, t03, ninf), select(a47, t47, ninf)).store(h);
    for (int j = 0; j < 4; ++j) {
        tlo = std::min(tlo, l[j]);
        thi = std::max(thi, h[j]);
    }
}

// The rays that can reach a collider's padded box b, at `nearest` or beyond: false when there are none.
inline bool CollisionWorld::SectorCast::rayRange(const Aabb& b, float nearest, size_t& r0, size_t& r1) const {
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
    if constexpr (simd::kVector) {
        cornersVector(xl, xh, yl, yh, xc, x, y, in, tlo, thi);
    } else {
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
    }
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
}

// No ray's best hit lies beyond this (stale group values only overstate it).
inline float CollisionWorld::SectorCast::frontier() const {
    if constexpr (simd::kVector) {
        // The groups' farthest best hits, in two runs (-inf past the end).
        const size_t groups = padded / 4;
        Float4 m0(-kInf), m1 = m0;
        size_t gk = 0;
        for (; gk + 8 <= groups; gk += 8) {
            m0 = max(m0, Float4::load(&f.groupFar_[gk]));
            m1 = max(m1, Float4::load(&f.groupFar_[gk + 4]));
        }
        for (; gk < groups; gk += 4) m0 = max(m0, Float4::load(&f.groupFar_[gk]));
        return simd::maxLane(max(m0, m1));
    } else {
        float far = -kInf;
        for (size_t i = first; i <= last; ++i) far = std::max(far, f.live_[i] ? f.bestT_[i] : -kInf);
        return far;
    }
}

// Nearest collider first. A ray whose best hit is nearer than a collider can come cannot change, and once no
// ray's best hit is as far as the next collider, none of the rest can change anything.
void CollisionWorld::SectorCast::castBinned() {
    std::fill(f.bestT_.begin(), f.bestT_.end(), maxDistance);
    std::fill(f.bestPrim_.begin(), f.bestPrim_.end(), kNone);
    std::fill(f.bestProxy_.begin(), f.bestProxy_.end(), kNone);
    // Per group of four rays, the farthest best hit of its rays that are cast (so that a collider finds the
    // groups it can change without looking at every ray, and the frontier is quickly found); -inf for a group
    // with none, and four more past the end, so that groups can be read four at a time.
    const size_t groups = padded / 4;
    f.groupFar_.assign(groups + 4, -kInf);
    for (size_t gk = 0; gk < groups; ++gk)
        if (f.live_[4 * gk] | f.live_[4 * gk + 1] | f.live_[4 * gk + 2] | f.live_[4 * gk + 3])
            f.groupFar_[gk] = maxDistance;

    float far = maxDistance;
    int sinceFrontier = 0;
    for (auto heapEnd = f.order_.end(); heapEnd != f.order_.begin(); --heapEnd) {
        std::pop_heap(f.order_.begin(), heapEnd, std::greater<>());
        const uint64_t key = *(heapEnd - 1);
        float nearest;
        const auto nearestBits = static_cast<uint32_t>(key >> 32);
        std::memcpy(&nearest, &nearestBits, sizeof nearest);
        if (++sinceFrontier == 8) {
            sinceFrontier = 0;
            far = frontier();
        }
        if (nearest > far) break;
        FanCandidate cand;
        cand.nearest = nearest;
        cand.prim = static_cast<uint32_t>(key);
        size_t r0, r1;
        if (!rayRange(world.primBoxes_[cand.prim], nearest, r0, r1)) continue;
        cand.first = static_cast<uint32_t>(r0);
        cand.last = static_cast<uint32_t>(r1);
        const size_t g0 = cand.first / 4, g1 = cand.last / 4;
        // The lanes of block k that are the candidate's rays.
        auto lanesOf = [&](size_t k) {
            int lanes = 0xF;
            if (k < cand.first) lanes &= ~((1 << (cand.first - k)) - 1);
            if (k + 3 > cand.last) lanes &= (1 << (cand.last - k + 1)) - 1;
            return lanes;
        };
        if constexpr (simd::kVector) {
            // The groups of the candidate's rays whose farthest best hit it can still better, as bits.
            bool prepared = false;
            const Float4 reachable(cand.nearest);
            for (size_t gg = g0; gg <= g1; gg += 4) {
                int groupBits = bits(Float4::load(&f.groupFar_[gg]) >= reachable);
                if (gg + 3 > g1) groupBits &= (1 << (g1 - gg + 1)) - 1;
                for (; groupBits; groupBits &= groupBits - 1) {
                    const size_t k = 4 * (gg + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(groupBits))));
                    if (!castBlockVector(cand, k, lanesOf(k), prepared)) goto next;  // never struck
                }
            }
        next:;
        } else {
            for (size_t k = 4 * g0; k <= cand.last; k += 4) castBlockPlain(cand, k, lanesOf(k));
        }
    }
}

// Rays k .. k + 3 (those in `lanes`) against the candidate, vector form: false when no ray can ever strike it.
inline bool CollisionWorld::SectorCast::castBlockVector(FanCandidate& cand, size_t k, int lanes, bool& prepared) {
    const Float4 bt = Float4::load(&f.bestT_[k]);
    const Mask4 live = Mask4::load(&f.live_[k]);
    lanes &= bits((bt >= Float4(cand.nearest)) & live);
    if (!lanes) return true;
    const Prim& prim = world.prims_[cand.prim];
    const WorldShape& shape = prim.shape;
    if (!prepared) {
        prepared = true;
        if (!prepareCandidate(cand, shape, o)) return false;
    }
    ++f.vectorBlocks_;
    const Float4x3 d = simd::load3(&f.dx_[k], &f.dy_[k], &f.dz_[k]);
    // The entry distance first; the normal only for rays whose best hit this becomes.
    Float4 t;
    Mask4 struck;
    Int4 face(0);
    Float4x3 centre = splat(Vec3(0.0f));
    Mask4 side = Mask4::none();
    if (shape.type == ShapeType::Box) {
        if (shape.aligned) {
            struck = slab4(cand, d, simd::load3(&f.ix_[k], &f.iy_[k], &f.iz_[k]), t, face);
        } else {
            const Float4 one(1.0f);
            const Float4x3 ld{dot(d, splat(shape.axis[0])), dot(d, splat(shape.axis[1])), dot(d, splat(shape.axis[2]))};
            struck = slab4(cand, ld, {one / ld.x, one / ld.y, one / ld.z}, t, face);
        }
    } else if (shape.type == ShapeType::Sphere) {
        struck = sphere4(d, cand.m, cand.cc, shape.radius + 0.0f, t);
        centre = splat(shape.center);
    } else {
        struck = capsule4(d, cand, shape, t, centre, side);
    }
    const int nearer = bits(struck & (t < bt)) & lanes;
    int tied = bits(struck & (t == bt)) & lanes;
    int take = nearer;
    for (; tied; tied &= tied - 1) {  // equal distances go to the lower id
        const int l = __builtin_ctz(static_cast<unsigned>(tied));
        if (prim.proxy < f.bestProxy_[k + static_cast<size_t>(l)]) take |= 1 << l;
    }
    if (!take) return true;
    Float4x3 normal;
    if (shape.type == ShapeType::Box) {
        normal = faceNormal(face);
        if (!shape.aligned) {
            // axis[0] * ln.x + axis[1] * ln.y + axis[2] * ln.z, back in the world.
            const Float4x3 ln = normal;
            const Vec3* a = shape.axis;
            auto world = [&](int i) {
                return Float4(a[0][i]) * ln.x + Float4(a[1][i]) * ln.y + Float4(a[2][i]) * ln.z;
            };
            normal = {world(0), world(1), world(2)};
        }
    } else {
        normal = roundNormal(o, d, t, centre, side, shape.axis[0]);
    }
    const Mask4 on = Mask4::fromBits(take);
    const Float4 newBest = select(on, t, bt);
    newBest.store(&f.bestT_[k]);
    f.groupFar_[k / 4] = simd::maxLane(select(live, newBest, Float4(-kInf)));
    select(on, Int4(static_cast<int32_t>(cand.prim)), Int4::load(&f.bestPrim_[k])).store(&f.bestPrim_[k]);
    select(on, Int4(static_cast<int32_t>(prim.proxy)), Int4::load(&f.bestProxy_[k])).store(&f.bestProxy_[k]);
    simd::store3(select(on, normal, simd::load3(&f.nx_[k], &f.ny_[k], &f.nz_[k])), &f.nx_[k], &f.ny_[k], &f.nz_[k]);
    return true;
}

// The same, plain form: sweepShape() for each ray whose best hit the candidate can still better.
inline void CollisionWorld::SectorCast::castBlockPlain(const FanCandidate& cand, size_t k, int lanes) {
    for (int l = 0; l < 4; ++l)
        if (!f.live_[k + l] || !(f.bestT_[k + l] >= cand.nearest)) lanes &= ~(1 << l);
    if (!lanes) return;
    ++f.plainBlocks_;
    const Prim& prim = world.prims_[cand.prim];
    for (; lanes; lanes &= lanes - 1) {
        const size_t i = k + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(lanes)));
        ShapeHit h;
        if (!sweepShape(prim.shape, o, Vec3(f.dx_[i], f.dy_[i], f.dz_[i]), 0.0f, f.bestT_[i], h)) continue;
        if (!(h.distance < f.bestT_[i] || prim.proxy < f.bestProxy_[i])) continue;  // a tie goes to the lower id
        f.bestT_[i] = h.distance;
        f.bestPrim_[i] = cand.prim;
        f.bestProxy_[i] = prim.proxy;
        f.nx_[i] = h.normal.x;
        f.ny_[i] = h.normal.y;
        f.nz_[i] = h.normal.z;
    }
}

// ---- Stage 5: the records

// The records' points, as sweepShape() computes them (o + d * t - normal * radius), and their user ids;
// returns how many rays struck.
int CollisionWorld::SectorCast::fillRecords() {
    if constexpr (simd::kVector) {
        const Float4x3 origin = splat(o);
        const Float4 zero = Float4::zero();
        for (size_t k = 0; k < padded; k += 4) {
            const Float4 t = Float4::load(&f.bestT_[k]);
            const Float4x3 p = origin + simd::load3(&f.dx_[k], &f.dy_[k], &f.dz_[k]) * t -
                               simd::load3(&f.nx_[k], &f.ny_[k], &f.nz_[k]) * zero;
            simd::store3(p, &f.px_[k], &f.py_[k], &f.pz_[k]);
        }
    } else {
        for (size_t i = 0; i < padded; ++i) {
            const float radius = 0.0f;
            const Vec3 point =
                o + Vec3(f.dx_[i], f.dy_[i], f.dz_[i]) * f.bestT_[i] - Vec3(f.nx_[i], f.ny_[i], f.nz_[i]) * radius;
            f.px_[i] = point.x;
            f.py_[i] = point.y;
            f.pz_[i] = point.z;
        }
    }
    // Neighbouring rays mostly strike the same collider: its id is looked up once per run of them.
    int hits = 0;
    uint32_t lastPrim = kNone, lastUser = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t p = f.bestPrim_[i];
        if (p == kNone) continue;
        if (p != lastPrim) {
            lastPrim = p;
            lastUser = world.prims_[p].userId;
        }
        f.userId_[i] = lastUser;
        ++hits;
    }
    return hits;
}

}  // namespace platform
