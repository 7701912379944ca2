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
// The exact tests are the ones of sweepShape(). Axis-aligned boxes, the common case in a level, are tested
// four rays at a time by a vector version of its slab test that does the same float operations in the same
// order (and breaks the same ties), so its distances and faces are bit for bit those of the scalar test;
// every other shape goes through sweepShape() itself.
#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdio>
#include <x86intrin.h>
static unsigned long long T_[8]; static long N_; struct TP_{~TP_(){ for(int i=0;i<8;i++) fprintf(stderr,"phase %d: %.0f cycles\n", i, (double)T_[i]/N_);}} tp_;

#include "platform/physics/collision.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr uint32_t kNone = 0xFFFFFFFFu;
// bestCode of a ray whose normal is stored explicitly (a shape tested by sweepShape()).
constexpr uint32_t kExplicitNormal = 7;
// Below this many rays the set-up does not pay; the tree walk takes them.
constexpr size_t kMinSectorRays = 8;
// Rays must stay this far in front of the fan's bisector (cos 84 degrees): tau grows without bound beyond.
constexpr float kMinForward = 0.1f;
// Relative widening of every tau range: orders of magnitude above the rounding of tau.
constexpr float kTauMargin = 1e-5f;

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

bool CollisionWorld::raycastFanSector(Vec3 o, std::span<const Vec3> dirs, float maxDistance, uint32_t mask,
                                      int kind, std::span<RayHit> out, int& hits) const {
    const size_t n = dirs.size();
    if (n < kMinSectorRays) return false;
    FanScratch& f = fan_;
    const size_t padded = (n + 3) & ~size_t(3);
    for (auto* v : {&f.dx, &f.dy, &f.dz, &f.ix, &f.iy, &f.iz, &f.tau, &f.bestT, &f.nx, &f.ny, &f.nz}) v->resize(padded);
    for (auto* v : {&f.bestPrim, &f.bestCode, &f.bestProxy}) v->resize(padded);
    f.live.resize(padded);

    unsigned long long t0_=__rdtsc(), t1_; ++N_;
    // The directions exactly as a single ray normalises them.
    size_t first = n, last = 0;
    for (size_t i = 0; i < padded; ++i) {
        Vec3 d = i < n ? normalizedOrZero(dirs[i]) : Vec3(0.0f);
        const bool live = d != Vec3(0.0f) && finite(d);
        if (!live) d = Vec3(0.0f);
        f.dx[i] = d.x;
        f.dy[i] = d.y;
        f.dz[i] = d.z;
        f.ix[i] = 1.0f / d.x;
        f.iy[i] = 1.0f / d.y;
        f.iz[i] = 1.0f / d.z;
        f.live[i] = live ? -1 : 0;
        if (live) {
            first = std::min(first, i);
            last = i;
        }
    }
    if (first == n) {  // no ray to cast
        for (RayHit& r : out) r = RayHit{};
        hits = 0;
        return true;
    }
    const Vec3 da(f.dx[first], f.dy[first], f.dz[first]), db(f.dx[last], f.dy[last], f.dz[last]);
    const Vec3 c = normalizedOrZero(da + db);
    if (c == Vec3(0.0f)) return false;
    const Vec3 s = normalizedOrZero(db - c * glm::dot(db, c));
    if (s == Vec3(0.0f)) return false;
    const Vec3 up = glm::cross(c, s);

    t1_=__rdtsc(); T_[0]+=t1_-t0_; t0_=t1_;
    // Slopes: non-decreasing along the fan, or the fan is not one sweep.
    float xmin = kInf, spread = 0, prev = -kInf;
    for (size_t i = 0; i < n; ++i) {
        if (!f.live[i]) continue;
        const Vec3 d(f.dx[i], f.dy[i], f.dz[i]);
        const float x = glm::dot(d, c);
        if (!(x >= kMinForward)) return false;
        const float t = glm::dot(d, s) / x;
        if (!(t >= prev)) return false;
        prev = t;
        xmin = std::min(xmin, x);
        spread = std::max(spread, std::abs(glm::dot(d, up)));
    }
    prev = -kInf;
    for (size_t i = 0; i < n; ++i) {
        if (f.live[i]) prev = glm::dot(Vec3(f.dx[i], f.dy[i], f.dz[i]), s) / glm::dot(Vec3(f.dx[i], f.dy[i], f.dz[i]), c);
        f.tau[i] = prev;  // a ray that is not cast keeps its neighbour's slope, which keeps the order
    }
    for (size_t i = 0; i < first; ++i) f.tau[i] = f.tau[first];
    const float tauLo = f.tau[first], tauHi = f.tau[last];
    if (!(tauHi > tauLo)) return false;

    t1_=__rdtsc(); T_[1]+=t1_-t0_; t0_=t1_;
    // How far a hit can lie: within maxDistance and within the tree's bounds.
    const Aabb world = tree_.bounds();
    const Vec3 farCorner = glm::max(glm::abs(world.min - o), glm::abs(world.max - o));
    const float reach = std::min(maxDistance, glm::length(farCorner) * (1.0f + 1e-5f) + 1e-5f);

    // The fan's box (the origin and every ray's far end) and its thickness across its plane.
    Vec3 lo = o, hi = o;
    for (size_t i = first; i <= last; ++i) {
        if (!f.live[i]) continue;
        const Vec3 e = o + Vec3(f.dx[i], f.dy[i], f.dz[i]) * reach;
        lo = glm::min(lo, e);
        hi = glm::max(hi, e);
    }
    const Vec3 mag = glm::max(glm::abs(lo), glm::abs(hi));
    const float pad = 1e-4f * (1.0f + std::max({mag.x, mag.y, mag.z}));
    const Aabb fanBox{lo - Vec3(pad), hi + Vec3(pad)};
    const float band = spread * reach + pad;
    const float nearSlack = 1e-6f * (1.0f + std::max({std::abs(o.x), std::abs(o.y), std::abs(o.z)}));

    // Buckets over tau, for finding the rays of a slope range without a search.
    const size_t nb = n;
    const float width = (tauHi - tauLo) / static_cast<float>(nb);
    if (!(width > 0) || !std::isfinite(width)) return false;
    f.bucket.resize(nb + 1);
    {
        size_t i = 0;
        for (size_t k = 0; k <= nb; ++k) {
            const float edge = tauLo + static_cast<float>(k) * width;
            while (i < n && f.tau[i] < edge) ++i;
            f.bucket[k] = static_cast<uint32_t>(i);
        }
    }
    auto bucketBelow = [&](float v) {
        // A bucket whose edge lies at or below v (one step lower than v's own, against rounding).
        const float k = std::floor((v - tauLo) / width) - 1.0f;
        return f.bucket[k <= 0 ? 0 : k >= static_cast<float>(nb) ? nb : static_cast<size_t>(k)];
    };
    auto firstAtOrAbove = [&](float v) {
        size_t i = bucketBelow(v);
        while (i < n && f.tau[i] < v) ++i;
        return i;
    };
    auto lastAtOrBelow = [&](float v) {  // n when every ray lies above v
        size_t i = bucketBelow(v);
        while (i < n && f.tau[i] <= v) ++i;
        return i == 0 ? n : i - 1;
    };

    t1_=__rdtsc(); T_[2]+=t1_-t0_; t0_=t1_;
    // The colliders the fan can reach, each with its rays and nearest possible distance.
    f.candidates.clear();
    const std::array<uint32_t, 2>* masks = primMasks_.data();
    tree_.overlap(fanBox, mask, kind, [&](uint32_t p0, uint32_t count) {
        for (uint32_t p = p0; p < p0 + count; ++p) {
            if (!(masks[p][kind] & mask)) continue;
            const Aabb& b = primBoxes_[p];
            if (b.max.x < fanBox.min.x || b.min.x > fanBox.max.x || b.max.y < fanBox.min.y ||
                b.min.y > fanBox.max.y || b.max.z < fanBox.min.z || b.min.z > fanBox.max.z)
                continue;
            const Vec3 gap = glm::max(glm::max(b.min - o, o - b.max), Vec3(0.0f));
            const float nearest = std::max(0.0f, glm::length(gap) * (1.0f - 1e-5f) - nearSlack);
            if (nearest > reach) continue;

            float x[8], y[8];
            float zlo = kInf, zhi = -kInf;
            for (int j = 0; j < 8; ++j) {
                const Vec3 q = Vec3(j & 1 ? b.max.x : b.min.x, j & 2 ? b.max.y : b.min.y, j & 4 ? b.max.z : b.min.z) - o;
                x[j] = glm::dot(q, c);
                y[j] = glm::dot(q, s);
                const float z = glm::dot(q, up);
                zlo = std::min(zlo, z);
                zhi = std::max(zhi, z);
            }
            if (zlo > band || zhi < -band) continue;  // above or below every ray

            size_t r0 = 0, r1 = n - 1;
            // Points of a ray at distance `nearest` or more lie at least this far along the bisector.
            const float xc = nearest * xmin * (1.0f - 1e-4f);
            if (xc > 0) {
                float tlo = kInf, thi = -kInf;
                int in = 0;
                for (int j = 0; j < 8; ++j)
                    if (x[j] >= xc) {
                        const float t = y[j] / x[j];
                        tlo = std::min(tlo, t);
                        thi = std::max(thi, t);
                        in |= 1 << j;
                    }
                if (!in) continue;  // wholly behind what the rays can reach
                if (in != 0xFF) {
                    // Where the box's projection crosses x = xc: on the segments between corners on either side.
                    for (int j = 0; j < 8; ++j) {
                        if (!(in & (1 << j))) continue;
                        for (int k = 0; k < 8; ++k) {
                            if (in & (1 << k)) continue;
                            const float u = (xc - x[j]) / (x[k] - x[j]);
                            const float t = (y[j] + (y[k] - y[j]) * u) / xc;
                            tlo = std::min(tlo, t);
                            thi = std::max(thi, t);
                        }
                    }
                }
                tlo -= (std::abs(tlo) + 1.0f) * kTauMargin;
                thi += (std::abs(thi) + 1.0f) * kTauMargin;
                if (std::isnan(tlo) || std::isnan(thi)) {
                    tlo = -kInf;
                    thi = kInf;
                }
                r0 = firstAtOrAbove(tlo);
                r1 = lastAtOrBelow(thi);
                if (r1 == n || r0 > r1) continue;
            }
            r0 = std::max(r0, first);
            r1 = std::min(r1, last);
            if (r0 > r1) continue;

            FanCandidate cand;
            cand.nearest = nearest;
            cand.prim = p;
            cand.first = static_cast<uint32_t>(r0);
            cand.last = static_cast<uint32_t>(r1);
            const WorldShape& w = prims_[p].shape;
            cand.aligned = w.type == ShapeType::Box && w.aligned;
            if (cand.aligned) {
                // The constants of the slab test of rayBox(), as it computes them.
                const Vec3 local = o - w.center;
                for (int a = 0; a < 3; ++a) {
                    cand.lo[a] = -w.half[a] - local[a];
                    cand.hi[a] = w.half[a] - local[a];
                    cand.parallelOut[a] = std::abs(local[a]) > w.half[a];
                }
            }
            f.candidates.push_back(cand);
        }
    });
    t1_=__rdtsc(); T_[3]+=t1_-t0_; t0_=t1_;
    std::sort(f.candidates.begin(), f.candidates.end(), [](const FanCandidate& a, const FanCandidate& b) {
        return a.nearest < b.nearest || (a.nearest == b.nearest && a.prim < b.prim);
    });

    std::fill(f.bestT.begin(), f.bestT.end(), maxDistance);
    std::fill(f.bestPrim.begin(), f.bestPrim.end(), kNone);
    std::fill(f.bestProxy.begin(), f.bestProxy.end(), kNone);

    t1_=__rdtsc(); T_[4]+=t1_-t0_; t0_=t1_;
    // Nearest collider first. A ray whose best hit is nearer than a collider can come cannot change.
    for (const FanCandidate& cand : f.candidates) {
        const Prim& prim = prims_[cand.prim];
        const ProxyId proxy = prim.proxy;
        const WorldShape& shape = prim.shape;
        for (size_t k = cand.first & ~size_t(3); k <= cand.last; k += 4) {
            int lanes = 0xF;
            if (k < cand.first) lanes &= ~((1 << (cand.first - k)) - 1);
            if (k + 3 > cand.last) lanes &= (1 << (cand.last - k + 1)) - 1;
#if defined(__SSE2__)
            const __m128 bt = _mm_loadu_ps(&f.bestT[k]);
            lanes &= _mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(bt, _mm_set1_ps(cand.nearest)),
                                                _mm_castsi128_ps(_mm_loadu_si128(
                                                    reinterpret_cast<const __m128i*>(&f.live[k])))));
            if (!lanes) continue;
            if (cand.aligned) {
                // rayBox() of sweepShape() for four rays: the same operations, the same tie rules.
                const float* dir[3] = {&f.dx[k], &f.dy[k], &f.dz[k]};
                const float* inv[3] = {&f.ix[k], &f.iy[k], &f.iz[k]};
                __m128 tEnter = _mm_set1_ps(-kInf), tExit = _mm_set1_ps(kInf), fail = _mm_setzero_ps();
                __m128i code = _mm_setzero_si128();
                for (int a = 0; a < 3; ++a) {
                    const __m128 d = _mm_loadu_ps(dir[a]);
                    const __m128 iv = _mm_loadu_ps(inv[a]);
                    const __m128 parallel = _mm_cmpeq_ps(d, _mm_setzero_ps());
                    if (cand.parallelOut[a]) fail = _mm_or_ps(fail, parallel);
                    const __m128 t1 = _mm_mul_ps(_mm_set1_ps(cand.lo[a]), iv);
                    const __m128 t2 = _mm_mul_ps(_mm_set1_ps(cand.hi[a]), iv);
                    // if (t1 > t2) swap: the smaller first, NaNs left where they were.
                    const __m128 tNear = _mm_min_ps(t2, t1), tFar = _mm_max_ps(t1, t2);
                    const __m128 enter = _mm_andnot_ps(parallel, _mm_cmpgt_ps(tNear, tEnter));
                    tEnter = _mm_or_ps(_mm_and_ps(enter, tNear), _mm_andnot_ps(enter, tEnter));
                    // Face code 2 * axis, + 1 when the outward normal is +axis (the ray runs toward -axis).
                    const __m128i face = _mm_add_epi32(_mm_set1_epi32(2 * a + 1),
                                                       _mm_castps_si128(_mm_cmpgt_ps(d, _mm_setzero_ps())));
                    code = _mm_or_si128(_mm_and_si128(_mm_castps_si128(enter), face),
                                        _mm_andnot_si128(_mm_castps_si128(enter), code));
                    const __m128 exitNew = _mm_min_ps(tFar, tExit);  // std::min(tExit, t2)
                    tExit = _mm_or_ps(_mm_and_ps(parallel, tExit), _mm_andnot_ps(parallel, exitNew));
                }
                const __m128 struck = _mm_andnot_ps(
                    fail, _mm_and_ps(_mm_and_ps(_mm_cmple_ps(tEnter, tExit), _mm_cmpge_ps(tEnter, _mm_setzero_ps())),
                                     _mm_cmpneq_ps(tEnter, _mm_set1_ps(kInf))));
                const int nearer = _mm_movemask_ps(_mm_and_ps(struck, _mm_cmplt_ps(tEnter, bt))) & lanes;
                int tied = _mm_movemask_ps(_mm_and_ps(struck, _mm_cmpeq_ps(tEnter, bt))) & lanes;
                int take = nearer;
                for (; tied; tied &= tied - 1) {
                    const int l = __builtin_ctz(static_cast<unsigned>(tied));
                    if (proxy < f.bestProxy[k + l]) take |= 1 << l;
                }
                if (!take) continue;
                alignas(16) float t[4];
                alignas(16) uint32_t faces[4];
                _mm_store_ps(t, tEnter);
                _mm_store_si128(reinterpret_cast<__m128i*>(faces), code);
                for (; take; take &= take - 1) {
                    const int l = __builtin_ctz(static_cast<unsigned>(take));
                    f.bestT[k + l] = t[l];
                    f.bestPrim[k + l] = cand.prim;
                    f.bestProxy[k + l] = proxy;
                    f.bestCode[k + l] = faces[l];
                }
                continue;
            }
#else
            for (int l = 0; l < 4; ++l)
                if (!f.live[k + l] || !(f.bestT[k + l] >= cand.nearest)) lanes &= ~(1 << l);
#endif
            for (; lanes; lanes &= lanes - 1) {
                const size_t i = k + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(lanes)));
                ShapeHit h;
                if (!sweepShape(shape, o, Vec3(f.dx[i], f.dy[i], f.dz[i]), 0.0f, f.bestT[i], h)) continue;
                if (!(h.distance < f.bestT[i] || proxy < f.bestProxy[i])) continue;  // a tie goes to the lower id
                f.bestT[i] = h.distance;
                f.bestPrim[i] = cand.prim;
                f.bestProxy[i] = proxy;
                f.bestCode[i] = kExplicitNormal;
                f.nx[i] = h.normal.x;
                f.ny[i] = h.normal.y;
                f.nz[i] = h.normal.z;
            }
        }
    }

    t1_=__rdtsc(); T_[5]+=t1_-t0_; t0_=t1_;
    // The records, as sweepShape() and raycast() write them.
    hits = 0;
    for (size_t i = 0; i < n; ++i) {
        RayHit& r = out[i];
        r = RayHit{};
        if (f.bestPrim[i] == kNone) continue;
        const Prim& prim = prims_[f.bestPrim[i]];
        const Vec3 d(f.dx[i], f.dy[i], f.dz[i]);
        const float t = f.bestT[i];
        Vec3 normal;
        const uint32_t code = f.bestCode[i];
        if (code == kExplicitNormal) {
            normal = Vec3(f.nx[i], f.ny[i], f.nz[i]);
        } else {
            const float sign = code & 1 ? 1.0f : -1.0f;
            const uint32_t axis = code >> 1;
            normal = Vec3(axis == 0 ? sign : 0.0f, axis == 1 ? sign : 0.0f, axis == 2 ? sign : 0.0f);
        }
        const float radius = 0.0f;
        r.point = o + d * t - normal * radius;
        r.normal = normal;
        r.distance = t;
        r.userId = prim.userId;
        r.proxy = prim.proxy;
        ++hits;
    }
    T_[6]+=__rdtsc()-t0_;
    return true;
}

}  // namespace platform
