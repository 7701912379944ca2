// Our cone cast beside a general ray-tracing kernel (Embree 3, from Debian's libembree-dev), on the same scene,
// the same fans, the same core and in the same run: the benchmark house and the 100-house level are handed to
// the kernel as it expects them (boxes as triangle meshes of 12 triangles; capsules as a round linear curve
// segment with a sphere at each end, which is the capsule exactly), after the colliders of the mask the cone
// uses. The fans are those BM_ConeCast casts (the enemy turning 7 degrees between casts), taken from the cone
// itself, so every ray has the same origin, direction and length in both.
//
// Figures: ns_per_ray of BM_Ours (the cone's cast, as BM_ConeCast), BM_KernelSingle (one ray per call) and
// BM_KernelPacket8 (8-wide packets), for houses:1 and houses:100. Before timing, BM_Agreement checks on every
// ray of 64 fans that both strike the same collider (or both miss), reports the largest difference in
// distance and how the rays that differ do (the first few of the benchmark house on the error output). The kernel runs
// with one thread of its own, on the core the benchmark is pinned to.
#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cone_level.h"
#include "platform/physics/shapes.h"

using namespace platform;

namespace {

constexpr int kFans = 64;  // distinct fans cast in turn (the cone turns 64 * 7 degrees: more than a turn)

// A scene of the kernel built from the colliders the cone's mask sees. Primitive ids map back to colliders.
class KernelScene {
public:
    KernelScene(Engine& engine, int32_t mask) {
        device_ = rtcNewDevice("threads=1");
        if (!device_) throw std::runtime_error("the ray-tracing kernel has no device");
        scene_ = rtcNewScene(device_);
        rtcSetSceneBuildQuality(scene_, RTC_BUILD_QUALITY_HIGH);
        std::vector<float> vertices;      // triangles' corners, 3 floats each
        std::vector<uint32_t> triangles;  // 3 indices each
        std::vector<float> segments;      // round-curve control points, x y z radius
        std::vector<uint32_t> segmentStarts;
        std::vector<float> spheres;  // x y z radius
        for (const auto& o : engine.allObjects()) {
            if (!o->activeInHierarchy() || ((mask >> o->layer()) & 1) == 0) continue;
            for (const auto& c : o->components()) {
                const auto* collider = dynamic_cast<const Collider*>(c.get());
                if (!collider || collider->isTrigger) continue;
                WorldShape s;
                if (!makeWorldShape(collider->describe(), s)) continue;
                if (s.type == ShapeType::Box) {
                    const uint32_t base = static_cast<uint32_t>(vertices.size() / 3);
                    for (int k = 0; k < 8; ++k) {
                        const Vec3 p = s.center + s.axis[0] * (k & 1 ? s.half.x : -s.half.x) +
                                       s.axis[1] * (k & 2 ? s.half.y : -s.half.y) +
                                       s.axis[2] * (k & 4 ? s.half.z : -s.half.z);
                        vertices.insert(vertices.end(), {p.x, p.y, p.z});
                    }
                    // Two triangles per face of the box's corner numbering (bit 0: +x, bit 1: +y, bit 2: +z).
                    static constexpr uint32_t kFaces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                                                              {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
                    for (const auto& f : kFaces)
                        triangles.insert(triangles.end(), {base + f[0], base + f[1], base + f[2], base + f[0],
                                                           base + f[2], base + f[3]});
                    boxes_.push_back(collider);
                } else if (s.type == ShapeType::Capsule) {
                    const Vec3 a = s.center, b = s.center + s.axis[0] * s.length;
                    segmentStarts.push_back(static_cast<uint32_t>(segments.size() / 4));
                    segments.insert(segments.end(), {a.x, a.y, a.z, s.radius, b.x, b.y, b.z, s.radius});
                    spheres.insert(spheres.end(), {a.x, a.y, a.z, s.radius, b.x, b.y, b.z, s.radius});
                    segmentOwners_.push_back(collider);
                    sphereOwners_.insert(sphereOwners_.end(), {collider, collider});
                } else {
                    spheres.insert(spheres.end(), {s.center.x, s.center.y, s.center.z, s.radius});
                    sphereOwners_.push_back(collider);
                }
            }
        }
        if (!triangles.empty()) {
            RTCGeometry g = rtcNewGeometry(device_, RTC_GEOMETRY_TYPE_TRIANGLE);
            copy(g, RTC_BUFFER_TYPE_VERTEX, RTC_FORMAT_FLOAT3, vertices, 3);
            copy(g, RTC_BUFFER_TYPE_INDEX, RTC_FORMAT_UINT3, triangles, 3);
            triangleGeom_ = attach(g);
        }
        if (!segmentStarts.empty()) {
            RTCGeometry g = rtcNewGeometry(device_, RTC_GEOMETRY_TYPE_ROUND_LINEAR_CURVE);
            copy(g, RTC_BUFFER_TYPE_VERTEX, RTC_FORMAT_FLOAT4, segments, 4);
            copy(g, RTC_BUFFER_TYPE_INDEX, RTC_FORMAT_UINT, segmentStarts, 1);
            curveGeom_ = attach(g);
        }
        if (!spheres.empty()) {
            RTCGeometry g = rtcNewGeometry(device_, RTC_GEOMETRY_TYPE_SPHERE_POINT);
            copy(g, RTC_BUFFER_TYPE_VERTEX, RTC_FORMAT_FLOAT4, spheres, 4);
            sphereGeom_ = attach(g);
        }
        rtcCommitScene(scene_);
        if (rtcGetDeviceError(device_) != RTC_ERROR_NONE) throw std::runtime_error("the kernel refused the scene");
    }
    ~KernelScene() {
        rtcReleaseScene(scene_);
        rtcReleaseDevice(device_);
    }
    KernelScene(const KernelScene&) = delete;
    KernelScene& operator=(const KernelScene&) = delete;

    RTCScene scene() const { return scene_; }

    // The collider a hit of the kernel names.
    const Collider* struck(uint32_t geom, uint32_t prim) const {
        if (geom == triangleGeom_) return boxes_[prim / 12];
        if (geom == curveGeom_) return segmentOwners_[prim];
        if (geom == sphereGeom_) return sphereOwners_[prim];
        return nullptr;
    }

private:
    template <class T>
    void copy(RTCGeometry g, RTCBufferType type, RTCFormat format, const std::vector<T>& data, size_t per) {
        void* out = rtcSetNewGeometryBuffer(g, type, 0, format, sizeof(T) * per, data.size() / per);
        std::copy(data.begin(), data.end(), static_cast<T*>(out));
    }
    uint32_t attach(RTCGeometry g) {
        rtcCommitGeometry(g);
        const uint32_t id = rtcAttachGeometry(scene_, g);
        rtcReleaseGeometry(g);
        return id;
    }

    RTCDevice device_ = nullptr;
    RTCScene scene_ = nullptr;
    uint32_t triangleGeom_ = RTC_INVALID_GEOMETRY_ID, curveGeom_ = RTC_INVALID_GEOMETRY_ID,
             sphereGeom_ = RTC_INVALID_GEOMETRY_ID;
    std::vector<const Collider*> boxes_;          // per box, 12 triangles each
    std::vector<const Collider*> segmentOwners_;  // per curve segment (a capsule's core)
    std::vector<const Collider*> sphereOwners_;   // per sphere (a capsule's ends, or a sphere collider)
};

// The fans of BM_ConeCast and our records of them.
struct Fans {
    Vec3 origin[kFans];
    std::vector<Vec3> directions[kFans];
    std::vector<RaycastHit> ours[kFans];
    float length = 0;
    int32_t mask = 0;
    size_t rays = 0;
};

struct Bench {
    bench::ConeLevel level;
    Fans fans;
    std::unique_ptr<KernelScene> kernel;

    explicit Bench(int houses) : level(houses) {
        float yaw = 0;
        for (int f = 0; f < kFans; ++f) {
            level.turnAndCast(yaw);
            fans.origin[f] = level.cone->castOrigin();
            const auto d = level.cone->castDirections();
            fans.directions[f].assign(d.begin(), d.end());
            fans.ours[f] = level.cone->hits;
        }
        fans.length = level.cone->castDistance();
        fans.mask = level.cone->castMask();
        fans.rays = fans.directions[0].size();
        kernel = std::make_unique<KernelScene>(level.engine, fans.mask);
    }
};

Bench& benchFor(int houses) {
    static std::unique_ptr<Bench> one, hundred;
    auto& slot = houses == 1 ? one : hundred;
    if (!slot) slot = std::make_unique<Bench>(houses);
    return *slot;
}

void setRay(RTCRayHit& rh, Vec3 o, Vec3 d, float length) {
    rh.ray.org_x = o.x;
    rh.ray.org_y = o.y;
    rh.ray.org_z = o.z;
    rh.ray.dir_x = d.x;
    rh.ray.dir_y = d.y;
    rh.ray.dir_z = d.z;
    rh.ray.tnear = 0;
    rh.ray.tfar = length;
    rh.ray.mask = ~0u;
    rh.ray.time = 0;
    rh.ray.flags = 0;
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.primID = RTC_INVALID_GEOMETRY_ID;
}

// One fan, one ray per call; returns how many struck.
int castSingle(const KernelScene& k, const Fans& fans, int f, RTCIntersectContext& context) {
    int struck = 0;
    RTCRayHit rh;
    for (const Vec3& d : fans.directions[f]) {
        setRay(rh, fans.origin[f], d, fans.length);
        rtcIntersect1(k.scene(), &context, &rh);
        struck += rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
    }
    return struck;
}

// One fan in packets of 8 (the last one partly valid).
int castPacket8(const KernelScene& k, const Fans& fans, int f, RTCIntersectContext& context) {
    int struck = 0;
    alignas(32) RTCRayHit8 p;
    alignas(32) int valid[8];
    const auto& dirs = fans.directions[f];
    const Vec3 o = fans.origin[f];
    for (size_t base = 0; base < dirs.size(); base += 8) {
        for (int l = 0; l < 8; ++l) {
            const size_t i = base + static_cast<size_t>(l);
            const Vec3 d = i < dirs.size() ? dirs[i] : dirs.back();
            valid[l] = i < dirs.size() ? -1 : 0;
            p.ray.org_x[l] = o.x;
            p.ray.org_y[l] = o.y;
            p.ray.org_z[l] = o.z;
            p.ray.dir_x[l] = d.x;
            p.ray.dir_y[l] = d.y;
            p.ray.dir_z[l] = d.z;
            p.ray.tnear[l] = 0;
            p.ray.tfar[l] = fans.length;
            p.ray.mask[l] = ~0u;
            p.ray.time[l] = 0;
            p.ray.flags[l] = 0;
            p.hit.geomID[l] = RTC_INVALID_GEOMETRY_ID;
        }
        rtcIntersect8(valid, k.scene(), &context, &p);
        for (int l = 0; l < 8; ++l) struck += valid[l] && p.hit.geomID[l] != RTC_INVALID_GEOMETRY_ID;
    }
    return struck;
}

void rayRate(benchmark::State& state, size_t rays) {
    state.counters["ns_per_ray"] =
        benchmark::Counter(static_cast<double>(rays) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Ours(benchmark::State& state) {
    Bench& b = benchFor(static_cast<int>(state.range(0)));
    float yaw = 0;
    for (int f = 0; f < kFans; ++f) b.level.turnAndCast(yaw);  // warm-up
    size_t rays = 0;
    for (auto _ : state) {
        b.level.turnAndCast(yaw);
        rays += b.level.cone->hits.size();
        benchmark::DoNotOptimize(b.level.cone->hits.data());
    }
    rayRate(state, rays);
}

using FanCast = int (*)(const KernelScene&, const Fans&, int, RTCIntersectContext&);

// The kernel casting the fans in turn, one per iteration, with `cast` (a template argument, so that the call
// is as direct as it was written out); `coherent` tells the kernel that the rays of a call are alike.
template <FanCast cast>
void kernelFans(benchmark::State& state, bool coherent) {
    Bench& b = benchFor(static_cast<int>(state.range(0)));
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    if (coherent) context.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
    for (int f = 0; f < kFans; ++f) cast(*b.kernel, b.fans, f, context);  // warm-up
    size_t rays = 0;
    int f = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cast(*b.kernel, b.fans, f, context));
        rays += b.fans.rays;
        f = (f + 1) % kFans;
    }
    rayRate(state, rays);
}

void BM_KernelSingle(benchmark::State& state) { kernelFans<castSingle>(state, false); }
// A fan's rays are as coherent as rays get.
void BM_KernelPacket8(benchmark::State& state) { kernelFans<castPacket8>(state, true); }

// Every ray of the 64 fans through the kernel one by one, against our records: the same collider struck (or
// both missing), and the largest difference in distance where both struck the same one.
void BM_Agreement(benchmark::State& state) {
    Bench& b = benchFor(static_cast<int>(state.range(0)));
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    double rays = 0, disagree = 0, oursOnly = 0, kernelOnly = 0, maxDiff = 0;
    for (auto _ : state) {
        rays = disagree = oursOnly = kernelOnly = maxDiff = 0;
        for (int f = 0; f < kFans; ++f)
            for (size_t i = 0; i < b.fans.rays; ++i) {
                RTCRayHit rh;
                setRay(rh, b.fans.origin[f], b.fans.directions[f][i], b.fans.length);
                rtcIntersect1(b.kernel->scene(), &context, &rh);
                const Collider* theirs =
                    rh.hit.geomID == RTC_INVALID_GEOMETRY_ID ? nullptr : b.kernel->struck(rh.hit.geomID, rh.hit.primID);
                const RaycastHit& ours = b.fans.ours[f][i];
                rays += 1;
                if (theirs != ours.collider.get()) {
                    disagree += 1;
                    oursOnly += theirs == nullptr;
                    kernelOnly += !ours.hasCollider();
                    if (disagree <= 3 && state.range(0) == 1) {
                        auto describe = [](const Collider* c, float d) {
                            return c ? c->object().name() + " at " + std::to_string(d) + " m" : std::string("nothing");
                        };
                        std::fprintf(stderr, "  fan %d ray %zu: ours %s, kernel %s\n", f, i,
                                     describe(ours.collider.get(), ours.distance).c_str(),
                                     describe(theirs, rh.ray.tfar).c_str());
                    }
                } else if (theirs) {
                    maxDiff = std::max(maxDiff, static_cast<double>(std::fabs(rh.ray.tfar - ours.distance)));
                }
            }
    }
    state.counters["rays_checked"] = rays;
    state.counters["disagreements"] = disagree;
    state.counters["struck_by_ours_only"] = oursOnly;
    state.counters["struck_by_kernel_only"] = kernelOnly;
    state.counters["max_distance_diff_m"] = maxDiff;
    if (disagree > 0.001 * rays) state.SkipWithError("the kernel and the cone disagree on what is struck");
}

BENCHMARK(BM_Agreement)->ArgName("houses")->Arg(1)->Arg(100)->Iterations(1);
BENCHMARK(BM_Ours)->ArgName("houses")->Arg(1)->Arg(100);
BENCHMARK(BM_KernelSingle)->ArgName("houses")->Arg(1)->Arg(100);
BENCHMARK(BM_KernelPacket8)->ArgName("houses")->Arg(1)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
