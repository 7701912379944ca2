#pragma once
// The engine's one vector layer: four float lanes (Float4), four int lanes (Int4) and four-lane masks (Mask4),
// with the operations the hot kernels need. Every vector path of the engine is written against these types;
// nothing outside this header uses processor intrinsics.
//
// The back end is decided here, once:
//   ESCAPE_SIMD_SSE2   x86-64 (SSE2 is part of the architecture)
//   ESCAPE_SIMD_NEON   arm64 (NEON is part of the architecture)
//   ESCAPE_SIMD_PLAIN  anything else, or any build with ESCAPE_SCALAR defined
// simd::kVector tells the kernels whether to take their vector form; with ESCAPE_SCALAR they take their plain
// forms everywhere, which is how `make scalar` tests those. The plain back end still implements every
// operation lane by lane, so the layer itself is tested in every build.
//
// Rounding contract: every operation rounds exactly as the scalar C++ expression named beside it does (IEEE
// single precision, no fused multiply-add, no reciprocal estimates), on every back end. min and max are
// defined by their comparison, as written below, which fixes their answer for NaNs and signed zeros: the
// kernels rely on it to match the scalar code bit for bit, so NEON spells them as compare-and-select rather
// than using its own min / max (those return NaN and order -0 below +0).
#include <cmath>
#include <cstdint>
#include <cstring>

#if !defined(ESCAPE_SCALAR) && (defined(__SSE2__) || defined(_M_X64))
#define ESCAPE_SIMD_SSE2 1
#include <emmintrin.h>
#elif !defined(ESCAPE_SCALAR) && (defined(__ARM_NEON) || defined(__aarch64__))
#define ESCAPE_SIMD_NEON 1
#include <arm_neon.h>
#else
#define ESCAPE_SIMD_PLAIN 1
#endif

namespace platform::simd {

#if defined(ESCAPE_SIMD_SSE2)
inline constexpr bool kVector = true;
inline constexpr const char* kBackend = "sse2";
#elif defined(ESCAPE_SIMD_NEON)
inline constexpr bool kVector = true;
inline constexpr const char* kBackend = "neon";
#else
inline constexpr bool kVector = false;
inline constexpr const char* kBackend = "plain";
#endif

// Four lanes, each all ones (true) or all zeros (false).
struct Mask4 {
#if defined(ESCAPE_SIMD_SSE2)
    __m128 v;
#elif defined(ESCAPE_SIMD_NEON)
    uint32x4_t v;
#else
    uint32_t v[4];
#endif
    static Mask4 none();
    // Lane k is true when bit k of `bits` is set.
    static Mask4 fromBits(int bits);
    // Lane k is true when p[k] is nonzero (the engine stores masks as -1 / 0 ints).
    static Mask4 load(const int32_t* p);
    void store(int32_t* p) const;
};

struct Float4 {
#if defined(ESCAPE_SIMD_SSE2)
    __m128 v;
#elif defined(ESCAPE_SIMD_NEON)
    float32x4_t v;
#else
    float v[4];
#endif
    Float4() = default;
    Float4(float x);  // every lane x
    Float4(float a, float b, float c, float d);
    static Float4 zero() { return Float4(0.0f); }
    static Float4 load(const float* p);  // any alignment
    void store(float* p) const;
    float first() const;
#if defined(ESCAPE_SIMD_SSE2)
    explicit Float4(__m128 r) : v(r) {}
#elif defined(ESCAPE_SIMD_NEON)
    explicit Float4(float32x4_t r) : v(r) {}
#endif
};

struct Int4 {
#if defined(ESCAPE_SIMD_SSE2)
    __m128i v;
#elif defined(ESCAPE_SIMD_NEON)
    int32x4_t v;
#else
    int32_t v[4];
#endif
    Int4() = default;
    Int4(int32_t x);  // every lane x
    Int4(int32_t a, int32_t b, int32_t c, int32_t d);
    static Int4 load(const int32_t* p);
    static Int4 load(const uint32_t* p);
    void store(int32_t* p) const;
    void store(uint32_t* p) const;
#if defined(ESCAPE_SIMD_SSE2)
    explicit Int4(__m128i r) : v(r) {}
#elif defined(ESCAPE_SIMD_NEON)
    explicit Int4(int32x4_t r) : v(r) {}
#endif
};

// ---- The operations, per back end

#if defined(ESCAPE_SIMD_SSE2)

inline Float4::Float4(float x) : v(_mm_set1_ps(x)) {}
inline Float4::Float4(float a, float b, float c, float d) : v(_mm_setr_ps(a, b, c, d)) {}
inline Float4 Float4::load(const float* p) { return Float4(_mm_loadu_ps(p)); }
inline void Float4::store(float* p) const { _mm_storeu_ps(p, v); }
inline float Float4::first() const { return _mm_cvtss_f32(v); }
inline Int4::Int4(int32_t x) : v(_mm_set1_epi32(x)) {}
inline Int4::Int4(int32_t a, int32_t b, int32_t c, int32_t d) : v(_mm_setr_epi32(a, b, c, d)) {}
inline Int4 Int4::load(const int32_t* p) { return Int4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
inline Int4 Int4::load(const uint32_t* p) { return Int4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
inline void Int4::store(int32_t* p) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline void Int4::store(uint32_t* p) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

inline Float4 operator+(Float4 a, Float4 b) { return Float4(_mm_add_ps(a.v, b.v)); }
inline Float4 operator-(Float4 a, Float4 b) { return Float4(_mm_sub_ps(a.v, b.v)); }
inline Float4 operator*(Float4 a, Float4 b) { return Float4(_mm_mul_ps(a.v, b.v)); }
inline Float4 operator/(Float4 a, Float4 b) { return Float4(_mm_div_ps(a.v, b.v)); }
inline Float4 sqrt(Float4 a) { return Float4(_mm_sqrt_ps(a.v)); }
inline Float4 min(Float4 a, Float4 b) { return Float4(_mm_min_ps(a.v, b.v)); }  // a < b ? a : b
inline Float4 max(Float4 a, Float4 b) { return Float4(_mm_max_ps(a.v, b.v)); }  // a > b ? a : b
inline Float4 abs(Float4 a) { return Float4(_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)); }
inline Float4 operator-(Float4 a) { return Float4(_mm_xor_ps(_mm_set1_ps(-0.0f), a.v)); }  // sign flipped

inline Mask4 operator<(Float4 a, Float4 b) { return {_mm_cmplt_ps(a.v, b.v)}; }
inline Mask4 operator<=(Float4 a, Float4 b) { return {_mm_cmple_ps(a.v, b.v)}; }
inline Mask4 operator>(Float4 a, Float4 b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
inline Mask4 operator>=(Float4 a, Float4 b) { return {_mm_cmpge_ps(a.v, b.v)}; }
inline Mask4 operator==(Float4 a, Float4 b) { return {_mm_cmpeq_ps(a.v, b.v)}; }
inline Mask4 operator!=(Float4 a, Float4 b) { return {_mm_cmpneq_ps(a.v, b.v)}; }  // true for NaN

inline Mask4 Mask4::none() { return {_mm_setzero_ps()}; }
inline Mask4 Mask4::fromBits(int bits) {
    const __m128i lane = _mm_setr_epi32(1, 2, 4, 8);
    return {_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(bits), lane), lane))};
}
inline Mask4 Mask4::load(const int32_t* p) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return {_mm_castsi128_ps(_mm_xor_si128(_mm_cmpeq_epi32(x, _mm_setzero_si128()), _mm_set1_epi32(-1)))};
}
inline void Mask4::store(int32_t* p) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v)); }
inline Mask4 operator&(Mask4 a, Mask4 b) { return {_mm_and_ps(a.v, b.v)}; }
inline Mask4 operator|(Mask4 a, Mask4 b) { return {_mm_or_ps(a.v, b.v)}; }
inline Mask4 operator~(Mask4 a) { return {_mm_xor_ps(a.v, _mm_castsi128_ps(_mm_set1_epi32(-1)))}; }
inline Mask4 andNot(Mask4 a, Mask4 b) { return {_mm_andnot_ps(a.v, b.v)}; }  // b and not a
// Bit k set when lane k is true.
inline int bits(Mask4 m) { return _mm_movemask_ps(m.v); }
inline Float4 select(Mask4 m, Float4 a, Float4 b) {
    return Float4(_mm_or_ps(_mm_and_ps(m.v, a.v), _mm_andnot_ps(m.v, b.v)));
}
inline Int4 select(Mask4 m, Int4 a, Int4 b) {
    const __m128i mi = _mm_castps_si128(m.v);
    return Int4(_mm_or_si128(_mm_and_si128(mi, a.v), _mm_andnot_si128(mi, b.v)));
}
// a where the mask is true, else +0.
inline Float4 keepIf(Mask4 m, Float4 a) { return Float4(_mm_and_ps(m.v, a.v)); }

inline Int4 operator+(Int4 a, Int4 b) { return Int4(_mm_add_epi32(a.v, b.v)); }
inline Int4 operator&(Int4 a, Int4 b) { return Int4(_mm_and_si128(a.v, b.v)); }
inline Int4 operator|(Int4 a, Int4 b) { return Int4(_mm_or_si128(a.v, b.v)); }
inline Int4 shiftRight(Int4 a, int n) { return Int4(_mm_srli_epi32(a.v, n)); }  // logical
inline Mask4 operator==(Int4 a, Int4 b) { return {_mm_castsi128_ps(_mm_cmpeq_epi32(a.v, b.v))}; }
// A mask as ints: -1 where true, 0 where false.
inline Int4 toInt(Mask4 m) { return Int4(_mm_castps_si128(m.v)); }
// The lanes' bit patterns, as std::bit_cast<int32_t> of each (to compare floats bit for bit).
inline Int4 bitsOf(Float4 a) { return Int4(_mm_castps_si128(a.v)); }

template <int I>
inline Float4 broadcast(Float4 a) {
    return Float4(_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(I, I, I, I)));
}
// Smallest / largest lane, folding as min(min(l0, l1), min(l2, l3)) with the min above.
inline float minLane(Float4 a) {
    __m128 m = _mm_min_ps(a.v, _mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtss_f32(_mm_min_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2))));
}
inline float maxLane(Float4 a) {
    __m128 m = _mm_max_ps(a.v, _mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtss_f32(_mm_max_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2))));
}

// Four packed (x, y, z) triples at p (12 floats) to three lanes of four, and back.
// The first three floats at each of four places, as lanes: x = (a[0], b[0], c[0], d[0]) and so on. Reads four
// floats at each place, so the float after each triple must be readable.
inline void loadTriples(const float* a, const float* b, const float* c, const float* d, Float4& x, Float4& y,
                        Float4& z) {
    const __m128 ra = _mm_loadu_ps(a), rb = _mm_loadu_ps(b), rc = _mm_loadu_ps(c), rd = _mm_loadu_ps(d);
    const __m128 ab01 = _mm_unpacklo_ps(ra, rb), cd01 = _mm_unpacklo_ps(rc, rd);  // a0b0a1b1, c0d0c1d1
    const __m128 ab23 = _mm_unpackhi_ps(ra, rb), cd23 = _mm_unpackhi_ps(rc, rd);
    x.v = _mm_movelh_ps(ab01, cd01);
    y.v = _mm_movehl_ps(cd01, ab01);
    z.v = _mm_movelh_ps(ab23, cd23);
}
inline void loadPacked3(const float* p, Float4& x, Float4& y, Float4& z) {
    const __m128 a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4), c = _mm_loadu_ps(p + 8);  // x0y0z0x1 y1z1x2y2 z2x3y3z3
    const __m128 x23 = _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 1, 2, 2));
    x.v = _mm_shuffle_ps(a, x23, _MM_SHUFFLE(2, 0, 3, 0));
    const __m128 y01 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)),
                 y23 = _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3));
    y.v = _mm_shuffle_ps(y01, y23, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 z01 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)),
                 z23 = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 0, 0));
    z.v = _mm_shuffle_ps(z01, z23, _MM_SHUFFLE(2, 0, 2, 0));
}
inline void storePacked3(float* p, Float4 x, Float4 y, Float4 z) {
    const __m128 xy01 = _mm_unpacklo_ps(x.v, y.v), xy23 = _mm_unpackhi_ps(x.v, y.v);  // x0y0x1y1, x2y2x3y3
    _mm_storeu_ps(p, _mm_shuffle_ps(xy01, _mm_shuffle_ps(z.v, xy01, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 0, 1, 0)));
    _mm_storeu_ps(p + 4,
                  _mm_shuffle_ps(_mm_shuffle_ps(xy01, z.v, _MM_SHUFFLE(1, 1, 3, 3)), xy23, _MM_SHUFFLE(1, 0, 2, 0)));
    _mm_storeu_ps(p + 8, _mm_shuffle_ps(_mm_shuffle_ps(z.v, xy23, _MM_SHUFFLE(2, 2, 2, 2)),
                                        _mm_shuffle_ps(xy23, z.v, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0)));
}
// Four (a, b) pairs at p (8 floats): a0 b0 a1 b1 a2 b2 a3 b3.
inline void storePacked2(float* p, Float4 a, Float4 b) {
    _mm_storeu_ps(p, _mm_unpacklo_ps(a.v, b.v));
    _mm_storeu_ps(p + 4, _mm_unpackhi_ps(a.v, b.v));
}

#elif defined(ESCAPE_SIMD_NEON)

inline Float4::Float4(float x) : v(vdupq_n_f32(x)) {}
inline Float4::Float4(float a, float b, float c, float d) {
    const float f[4] = {a, b, c, d};
    v = vld1q_f32(f);
}
inline Float4 Float4::load(const float* p) { return Float4(vld1q_f32(p)); }
inline void Float4::store(float* p) const { vst1q_f32(p, v); }
inline float Float4::first() const { return vgetq_lane_f32(v, 0); }
inline Int4::Int4(int32_t x) : v(vdupq_n_s32(x)) {}
inline Int4::Int4(int32_t a, int32_t b, int32_t c, int32_t d) {
    const int32_t i[4] = {a, b, c, d};
    v = vld1q_s32(i);
}
inline Int4 Int4::load(const int32_t* p) { return Int4(vld1q_s32(p)); }
inline Int4 Int4::load(const uint32_t* p) { return Int4(vreinterpretq_s32_u32(vld1q_u32(p))); }
inline void Int4::store(int32_t* p) const { vst1q_s32(p, v); }
inline void Int4::store(uint32_t* p) const { vst1q_u32(p, vreinterpretq_u32_s32(v)); }

inline Float4 operator+(Float4 a, Float4 b) { return Float4(vaddq_f32(a.v, b.v)); }
inline Float4 operator-(Float4 a, Float4 b) { return Float4(vsubq_f32(a.v, b.v)); }
inline Float4 operator*(Float4 a, Float4 b) { return Float4(vmulq_f32(a.v, b.v)); }
inline Float4 operator/(Float4 a, Float4 b) { return Float4(vdivq_f32(a.v, b.v)); }
inline Float4 sqrt(Float4 a) { return Float4(vsqrtq_f32(a.v)); }
inline Float4 min(Float4 a, Float4 b) { return Float4(vbslq_f32(vcltq_f32(a.v, b.v), a.v, b.v)); }
inline Float4 max(Float4 a, Float4 b) { return Float4(vbslq_f32(vcgtq_f32(a.v, b.v), a.v, b.v)); }
inline Float4 abs(Float4 a) { return Float4(vabsq_f32(a.v)); }
inline Float4 operator-(Float4 a) { return Float4(vnegq_f32(a.v)); }

inline Mask4 operator<(Float4 a, Float4 b) { return {vcltq_f32(a.v, b.v)}; }
inline Mask4 operator<=(Float4 a, Float4 b) { return {vcleq_f32(a.v, b.v)}; }
inline Mask4 operator>(Float4 a, Float4 b) { return {vcgtq_f32(a.v, b.v)}; }
inline Mask4 operator>=(Float4 a, Float4 b) { return {vcgeq_f32(a.v, b.v)}; }
inline Mask4 operator==(Float4 a, Float4 b) { return {vceqq_f32(a.v, b.v)}; }
inline Mask4 operator!=(Float4 a, Float4 b) { return {vmvnq_u32(vceqq_f32(a.v, b.v))}; }

inline Mask4 Mask4::none() { return {vdupq_n_u32(0)}; }
inline Mask4 Mask4::fromBits(int bits) {
    const uint32_t l[4] = {1, 2, 4, 8};
    const uint32x4_t lane = vld1q_u32(l);
    return {vtstq_u32(vdupq_n_u32(static_cast<uint32_t>(bits)), lane)};
}
inline Mask4 Mask4::load(const int32_t* p) {
    const uint32x4_t x = vreinterpretq_u32_s32(vld1q_s32(p));
    return {vtstq_u32(x, x)};
}
inline void Mask4::store(int32_t* p) const { vst1q_s32(p, vreinterpretq_s32_u32(v)); }
inline Mask4 operator&(Mask4 a, Mask4 b) { return {vandq_u32(a.v, b.v)}; }
inline Mask4 operator|(Mask4 a, Mask4 b) { return {vorrq_u32(a.v, b.v)}; }
inline Mask4 operator~(Mask4 a) { return {vmvnq_u32(a.v)}; }
inline Mask4 andNot(Mask4 a, Mask4 b) { return {vbicq_u32(b.v, a.v)}; }
inline int bits(Mask4 m) {
    const uint32_t l[4] = {1, 2, 4, 8};
    return static_cast<int>(vaddvq_u32(vandq_u32(m.v, vld1q_u32(l))));
}
inline Float4 select(Mask4 m, Float4 a, Float4 b) { return Float4(vbslq_f32(m.v, a.v, b.v)); }
inline Int4 select(Mask4 m, Int4 a, Int4 b) { return Int4(vbslq_s32(m.v, a.v, b.v)); }
inline Float4 keepIf(Mask4 m, Float4 a) {
    return Float4(vreinterpretq_f32_u32(vandq_u32(m.v, vreinterpretq_u32_f32(a.v))));
}

inline Int4 operator+(Int4 a, Int4 b) { return Int4(vaddq_s32(a.v, b.v)); }
inline Int4 operator&(Int4 a, Int4 b) { return Int4(vandq_s32(a.v, b.v)); }
inline Int4 operator|(Int4 a, Int4 b) { return Int4(vorrq_s32(a.v, b.v)); }
inline Int4 shiftRight(Int4 a, int n) {
    return Int4(vreinterpretq_s32_u32(vshlq_u32(vreinterpretq_u32_s32(a.v), vdupq_n_s32(-n))));
}
inline Mask4 operator==(Int4 a, Int4 b) { return {vceqq_s32(a.v, b.v)}; }
inline Int4 toInt(Mask4 m) { return Int4(vreinterpretq_s32_u32(m.v)); }
inline Int4 bitsOf(Float4 a) { return Int4(vreinterpretq_s32_f32(a.v)); }

template <int I>
inline Float4 broadcast(Float4 a) {
    return Float4(vdupq_laneq_f32(a.v, I));
}
inline float minLane(Float4 a) {
    const Float4 m = min(a, Float4(vrev64q_f32(a.v)));  // lanes 1 0 3 2
    return min(m, Float4(vextq_f32(m.v, m.v, 2))).first();
}
inline float maxLane(Float4 a) {
    const Float4 m = max(a, Float4(vrev64q_f32(a.v)));
    return max(m, Float4(vextq_f32(m.v, m.v, 2))).first();
}

inline void loadTriples(const float* a, const float* b, const float* c, const float* d, Float4& x, Float4& y,
                        Float4& z) {
    const float32x4x2_t ab = vtrnq_f32(vld1q_f32(a), vld1q_f32(b));  // a0b0a2b2, a1b1a3b3
    const float32x4x2_t cd = vtrnq_f32(vld1q_f32(c), vld1q_f32(d));
    x.v = vcombine_f32(vget_low_f32(ab.val[0]), vget_low_f32(cd.val[0]));
    y.v = vcombine_f32(vget_low_f32(ab.val[1]), vget_low_f32(cd.val[1]));
    z.v = vcombine_f32(vget_high_f32(ab.val[0]), vget_high_f32(cd.val[0]));
}
inline void loadPacked3(const float* p, Float4& x, Float4& y, Float4& z) {
    const float32x4x3_t t = vld3q_f32(p);
    x.v = t.val[0];
    y.v = t.val[1];
    z.v = t.val[2];
}
inline void storePacked3(float* p, Float4 x, Float4 y, Float4 z) {
    float32x4x3_t t;
    t.val[0] = x.v;
    t.val[1] = y.v;
    t.val[2] = z.v;
    vst3q_f32(p, t);
}
inline void storePacked2(float* p, Float4 a, Float4 b) {
    float32x4x2_t t;
    t.val[0] = a.v;
    t.val[1] = b.v;
    vst2q_f32(p, t);
}

#else  // plain lanes

inline Float4::Float4(float x) : v{x, x, x, x} {}
inline Float4::Float4(float a, float b, float c, float d) : v{a, b, c, d} {}
inline Float4 Float4::load(const float* p) { return Float4(p[0], p[1], p[2], p[3]); }
inline void Float4::store(float* p) const { std::memcpy(p, v, sizeof v); }
inline float Float4::first() const { return v[0]; }
inline Int4::Int4(int32_t x) : v{x, x, x, x} {}
inline Int4::Int4(int32_t a, int32_t b, int32_t c, int32_t d) : v{a, b, c, d} {}
inline Int4 Int4::load(const int32_t* p) { return Int4(p[0], p[1], p[2], p[3]); }
inline Int4 Int4::load(const uint32_t* p) {
    Int4 r;
    std::memcpy(r.v, p, sizeof r.v);
    return r;
}
inline void Int4::store(int32_t* p) const { std::memcpy(p, v, sizeof v); }
inline void Int4::store(uint32_t* p) const { std::memcpy(p, v, sizeof v); }

namespace detail {
template <class Op>
inline Float4 each(Float4 a, Float4 b, Op op) {
    Float4 r;
    for (int k = 0; k < 4; ++k) r.v[k] = op(a.v[k], b.v[k]);
    return r;
}
template <class Op>
inline Mask4 test(Float4 a, Float4 b, Op op) {
    Mask4 r;
    for (int k = 0; k < 4; ++k) r.v[k] = op(a.v[k], b.v[k]) ? ~0u : 0u;
    return r;
}
inline uint32_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}
inline float floatOf(uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}
}  // namespace detail

inline Float4 operator+(Float4 a, Float4 b) {
    return detail::each(a, b, [](float x, float y) { return x + y; });
}
inline Float4 operator-(Float4 a, Float4 b) {
    return detail::each(a, b, [](float x, float y) { return x - y; });
}
inline Float4 operator*(Float4 a, Float4 b) {
    return detail::each(a, b, [](float x, float y) { return x * y; });
}
inline Float4 operator/(Float4 a, Float4 b) {
    return detail::each(a, b, [](float x, float y) { return x / y; });
}
inline Float4 sqrt(Float4 a) {
    return Float4(std::sqrt(a.v[0]), std::sqrt(a.v[1]), std::sqrt(a.v[2]), std::sqrt(a.v[3]));
}
inline Float4 min(Float4 a, Float4 b) {
    return detail::each(a, b, [](float x, float y) { return x < y ? x : y; });
}
inline Float4 max(Float4 a, Float4 b) {
    return detail::each(a, b, [](float x, float y) { return x > y ? x : y; });
}
inline Float4 abs(Float4 a) {
    Float4 r;
    for (int k = 0; k < 4; ++k) r.v[k] = detail::floatOf(detail::bitsOf(a.v[k]) & 0x7FFFFFFFu);
    return r;
}
inline Float4 operator-(Float4 a) {
    Float4 r;
    for (int k = 0; k < 4; ++k) r.v[k] = detail::floatOf(detail::bitsOf(a.v[k]) ^ 0x80000000u);
    return r;
}

inline Mask4 operator<(Float4 a, Float4 b) {
    return detail::test(a, b, [](float x, float y) { return x < y; });
}
inline Mask4 operator<=(Float4 a, Float4 b) {
    return detail::test(a, b, [](float x, float y) { return x <= y; });
}
inline Mask4 operator>(Float4 a, Float4 b) {
    return detail::test(a, b, [](float x, float y) { return x > y; });
}
inline Mask4 operator>=(Float4 a, Float4 b) {
    return detail::test(a, b, [](float x, float y) { return x >= y; });
}
inline Mask4 operator==(Float4 a, Float4 b) {
    return detail::test(a, b, [](float x, float y) { return x == y; });
}
inline Mask4 operator!=(Float4 a, Float4 b) {
    return detail::test(a, b, [](float x, float y) { return x != y; });
}

inline Mask4 Mask4::none() { return {{0, 0, 0, 0}}; }
inline Mask4 Mask4::fromBits(int bits) {
    Mask4 r;
    for (int k = 0; k < 4; ++k) r.v[k] = (bits >> k) & 1 ? ~0u : 0u;
    return r;
}
inline Mask4 Mask4::load(const int32_t* p) {
    Mask4 r;
    for (int k = 0; k < 4; ++k) r.v[k] = p[k] ? ~0u : 0u;
    return r;
}
inline void Mask4::store(int32_t* p) const { std::memcpy(p, v, sizeof v); }
inline Mask4 operator&(Mask4 a, Mask4 b) {
    return {{a.v[0] & b.v[0], a.v[1] & b.v[1], a.v[2] & b.v[2], a.v[3] & b.v[3]}};
}
inline Mask4 operator|(Mask4 a, Mask4 b) {
    return {{a.v[0] | b.v[0], a.v[1] | b.v[1], a.v[2] | b.v[2], a.v[3] | b.v[3]}};
}
inline Mask4 operator~(Mask4 a) { return {{~a.v[0], ~a.v[1], ~a.v[2], ~a.v[3]}}; }
inline Mask4 andNot(Mask4 a, Mask4 b) { return ~a & b; }
inline int bits(Mask4 m) {
    int b = 0;
    for (int k = 0; k < 4; ++k) b |= static_cast<int>(m.v[k] >> 31) << k;
    return b;
}
inline Float4 select(Mask4 m, Float4 a, Float4 b) {
    Float4 r;
    for (int k = 0; k < 4; ++k) r.v[k] = m.v[k] ? a.v[k] : b.v[k];
    return r;
}
inline Int4 select(Mask4 m, Int4 a, Int4 b) {
    Int4 r;
    for (int k = 0; k < 4; ++k) r.v[k] = m.v[k] ? a.v[k] : b.v[k];
    return r;
}
inline Float4 keepIf(Mask4 m, Float4 a) { return select(m, a, Float4(0.0f)); }

inline Int4 operator+(Int4 a, Int4 b) {
    Int4 r;
    for (int k = 0; k < 4; ++k)
        r.v[k] = static_cast<int32_t>(static_cast<uint32_t>(a.v[k]) + static_cast<uint32_t>(b.v[k]));
    return r;
}
inline Int4 operator&(Int4 a, Int4 b) {
    return Int4(a.v[0] & b.v[0], a.v[1] & b.v[1], a.v[2] & b.v[2], a.v[3] & b.v[3]);
}
inline Int4 operator|(Int4 a, Int4 b) {
    return Int4(a.v[0] | b.v[0], a.v[1] | b.v[1], a.v[2] | b.v[2], a.v[3] | b.v[3]);
}
inline Int4 shiftRight(Int4 a, int n) {
    Int4 r;
    for (int k = 0; k < 4; ++k) r.v[k] = static_cast<int32_t>(static_cast<uint32_t>(a.v[k]) >> n);
    return r;
}
inline Mask4 operator==(Int4 a, Int4 b) {
    Mask4 r;
    for (int k = 0; k < 4; ++k) r.v[k] = a.v[k] == b.v[k] ? ~0u : 0u;
    return r;
}
inline Int4 toInt(Mask4 m) {
    Int4 r;
    std::memcpy(r.v, m.v, sizeof r.v);
    return r;
}
inline Int4 bitsOf(Float4 a) {
    Int4 r;
    std::memcpy(r.v, a.v, sizeof r.v);
    return r;
}

template <int I>
inline Float4 broadcast(Float4 a) {
    return Float4(a.v[I]);
}
inline float minLane(Float4 a) {
    const Float4 m = min(a, Float4(a.v[1], a.v[0], a.v[3], a.v[2]));
    return min(m, Float4(m.v[2], m.v[3], m.v[0], m.v[1])).first();
}
inline float maxLane(Float4 a) {
    const Float4 m = max(a, Float4(a.v[1], a.v[0], a.v[3], a.v[2]));
    return max(m, Float4(m.v[2], m.v[3], m.v[0], m.v[1])).first();
}

inline void loadTriples(const float* a, const float* b, const float* c, const float* d, Float4& x, Float4& y,
                        Float4& z) {
    const float* p[4] = {a, b, c, d};
    for (int k = 0; k < 4; ++k) {
        x.v[k] = p[k][0];
        y.v[k] = p[k][1];
        z.v[k] = p[k][2];
    }
}
inline void loadPacked3(const float* p, Float4& x, Float4& y, Float4& z) {
    for (int k = 0; k < 4; ++k) {
        x.v[k] = p[3 * k];
        y.v[k] = p[3 * k + 1];
        z.v[k] = p[3 * k + 2];
    }
}
inline void storePacked3(float* p, Float4 x, Float4 y, Float4 z) {
    for (int k = 0; k < 4; ++k) {
        p[3 * k] = x.v[k];
        p[3 * k + 1] = y.v[k];
        p[3 * k + 2] = z.v[k];
    }
}
inline void storePacked2(float* p, Float4 a, Float4 b) {
    for (int k = 0; k < 4; ++k) {
        p[2 * k] = a.v[k];
        p[2 * k + 1] = b.v[k];
    }
}

#endif

// ---- Built from the operations above, the same on every back end

inline bool anyOf(Mask4 m) { return bits(m) != 0; }

// Three coordinates of four vectors, lane by lane.
struct Float4x3 {
    Float4 x, y, z;
};
inline Float4x3 splat3(float x, float y, float z) { return {Float4(x), Float4(y), Float4(z)}; }
inline Float4x3 load3(const float* x, const float* y, const float* z) {
    return {Float4::load(x), Float4::load(y), Float4::load(z)};
}
inline void store3(const Float4x3& v, float* x, float* y, float* z) {
    v.x.store(x);
    v.y.store(y);
    v.z.store(z);
}
inline Float4x3 operator+(const Float4x3& a, const Float4x3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Float4x3 operator-(const Float4x3& a, const Float4x3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Float4x3 operator*(const Float4x3& a, Float4 s) { return {a.x * s, a.y * s, a.z * s}; }
inline Float4x3 select(Mask4 m, const Float4x3& a, const Float4x3& b) {
    return {select(m, a.x, b.x), select(m, a.y, b.y), select(m, a.z, b.z)};
}
// As glm::dot rounds: (a.x * b.x + a.y * b.y) + a.z * b.z.
inline Float4 dot(const Float4x3& a, const Float4x3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// As glm::cross rounds.
inline Float4x3 cross(const Float4x3& a, const Float4x3& b) {
    return {a.y * b.z - b.y * a.z, a.z * b.x - b.z * a.x, a.x * b.y - b.x * a.y};
}

// q * v for four vectors and four unit quaternions (q.xyz in qv, q.w in qw), as glm rotates a vector:
// v + (cross(q.xyz, v) * q.w + cross(q.xyz, cross(q.xyz, v))) * 2, rounding as its scalar code does.
inline Float4x3 rotate(const Float4x3& qv, Float4 qw, const Float4x3& v) {
    const Float4 two(2.0f);
    const Float4x3 uv = cross(qv, v);
    const Float4x3 uuv = cross(qv, uv);
    return {v.x + (uv.x * qw + uuv.x) * two, v.y + (uv.y * qw + uuv.y) * two, v.z + (uv.z * qw + uuv.z) * two};
}

}  // namespace platform::simd
