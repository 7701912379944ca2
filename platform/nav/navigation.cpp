/*
 * Builds a walkable mesh from the scene's static colliders with Recast and moves the agents over
 * it with a Detour crowd. Enabling a NavMeshSettings only records a request; the next
 * physicsStep() runs build() and then walk(), which goes on once per step while a crowd exists.
 * build() fills the mesh, the query, the crowd and the slots held in Impl, and clear() empties
 * them together and detaches the agents. A slot, a crowd agent and NavAgent::crowdSlot share one
 * index, and this must hold whenever an agent is added or removed. The point and path queries read
 * the same state and report failure when there is no mesh.
 */
#include "platform/nav/navigation.h"

#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/Recast.h>

#include <algorithm>
#if defined(__linux__)
#include <sched.h>
#endif
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>

#include "platform/core/component_registry.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/colliders.h"

namespace platform {
namespace {

// buildTile() puts this flag on walkable polygons, and both the query filter and the crowd's
// filter 0 ask for it. A polygon without it does not exist for searches.
constexpr unsigned short kWalkFlag = 1;
// A longer path is cut off at this length. Its last polygon is then not the goal's, so the goal
// counts as unreachable.
constexpr int kMaxPath = 512;             // polygons in a path the reachability check follows
constexpr int kMaxNodes = 4096;           // search nodes of the path queries
constexpr float kArrivedEpsilon = 0.05f;  // closer than this the walk is over, whatever the stopping distance

// Sole owner of a Recast or Detour object, released with the library's own free function. Copying
// is deleted because two owners would free the same pointer. reset() frees the old object before
// taking the new one, so it must not be given the pointer it already holds.
template <class T, void (*Free)(T*)>
struct Owned {
    T* p = nullptr;
    Owned() = default;
    explicit Owned(T* q) : p(q) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { reset(); }
    void reset(T* q = nullptr) {
        if (p) Free(p);
        p = q;
    }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

std::string vecText(Vec3 v) {
    char buf[96];
    // Huge coordinates can need more than the buffer; snprintf then cuts the text short.
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", static_cast<double>(v.x), static_cast<double>(v.y),
                  static_cast<double>(v.z));
    return buf;
}

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The solid of a collider as triangles, wound so that their normals point out of it (Recast tells ground from
// wall by the normal's up component).
void addSolid(const WorldShape& w, std::vector<float>& verts, std::vector<int>& tris) {
    Vec3 c = w.center, ax[3], half;
    if (w.type == ShapeType::Box) {
        for (int i = 0; i < 3; ++i) ax[i] = w.axis[i];
        half = w.half;
    } else {
        // Shapes other than boxes enter as their axis-aligned bounding box: a sphere of radius 1
        // becomes a cube with sides of 2.
        const Bounds b = shapeBounds(w);
        c = b.center;
        ax[0] = {1, 0, 0}, ax[1] = {0, 1, 0}, ax[2] = {0, 0, 1};
        half = b.extents;
    }
    // Corner numbers are local to the solid, while triangle indices count through the shared
    // array. After one solid (8 corners, 24 floats) the next one starts at 8.
    const int base = static_cast<int>(verts.size() / 3);
    for (int k = 0; k < 8; ++k) {
        Vec3 p = c + ax[0] * (k & 1 ? half.x : -half.x) + ax[1] * (k & 2 ? half.y : -half.y) +
                 ax[2] * (k & 4 ? half.z : -half.z);
        verts.insert(verts.end(), {p.x, p.y, p.z});
    }
    // Faces as corner indices (bit 0: +x, bit 1: +y, bit 2: +z).
    static constexpr int faces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                        {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    auto corner = [&](int k) {
        return Vec3(verts[3 * (base + k)], verts[3 * (base + k) + 1], verts[3 * (base + k) + 2]);
    };
    for (const auto& f : faces) {
        Vec3 mid = (corner(f[0]) + corner(f[2])) * 0.5f;
        // Splits the quad into the triangles f0 f1 f2 and f0 f2 f3.
        for (int t = 0; t < 2; ++t) {
            int a = f[0], b = f[1 + t], d = f[2 + t];
            Vec3 n = glm::cross(corner(b) - corner(a), corner(d) - corner(a));
            // The normal is compared with the direction from the centre to the face, so the order
            // in the table need not be right. For an upright box, face 0 2 6 4 lies at -x, but its
            // first triangle 0 2 6 has a normal along +x; the swap makes it 0 6 2.
            if (glm::dot(n, mid - c) < 0) std::swap(b, d);
            tris.insert(tris.end(), {base + a, base + b, base + d});
        }
    }
}

}  // namespace

struct Navigation::Impl {
    // The query and the crowd point into the mesh. Members are destroyed in reverse order of
    // declaration, so the mesh must stay declared before both.
    Owned<dtNavMesh, dtFreeNavMesh> mesh;
    Owned<dtNavMeshQuery, dtFreeNavMeshQuery> query;
    Owned<dtCrowd, dtFreeCrowd> crowd;
    dtQueryFilter filter;
    float radius = 0.4f, height = 2.0f, cellSize = 0.1f;
    // Scratch space shared by pathExists() and walk(), which saves an allocation per search. Even
    // the const pathExists() writes to it, so the two must not run at the same time.
    std::vector<dtPolyRef> path = std::vector<dtPolyRef>(kMaxPath);

    struct Slot {
        Ref<NavAgent> agent;
        float baseOffset = 0;  // object height above its mesh point
        Vec3 placed{0.0f};     // where the walk last put the object
        Vec3 asked{0.0f};      // the destination of the last request
        bool hadDestination = false;
        bool walking = false;  // a move request is under way
        Vec3 target{0.0f};     // its mesh point
        // The values the crowd was last given; walk() compares them with the agent's to notice a
        // change.
        float speed = -1, acceleration = -1;
    };
    std::vector<Slot> slots;  // by crowd index

    Impl() { filter.setIncludeFlags(kWalkFlag); }

    // The ranges grow with the radius: 0.4 m gives a collision range of 3.2 m and a path
    // optimisation range of 12 m. Negative speed or acceleration counts as zero. Filter 0 and
    // avoidance set 0 are the ones build() configures.
    dtCrowdAgentParams params(const NavAgent& a) const {
        dtCrowdAgentParams p{};
        p.radius = radius;
        p.height = height;
        p.maxAcceleration = std::max(a.acceleration, 0.0f);
        p.maxSpeed = std::max(a.speed, 0.0f);
        p.collisionQueryRange = radius * 8.0f;
        p.pathOptimizationRange = radius * 30.0f;
        p.separationWeight = 2.0f;
        p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                        DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
        p.obstacleAvoidanceType = 0;
        p.queryFilterType = 0;
        return p;
    }

    // Snaps a point to the closest walkable point inside a box around it. Detour reports success
    // with a zero ref when the box holds no polygon, so the ref is tested as well as the status.
    // After false, neither `ref` nor `out` may be used.
    bool nearest(Vec3 p, Vec3 halfExtents, dtPolyRef& ref, Vec3& out) const {
        if (!query || !finite(p)) return false;
        float pt[3];
        ref = 0;
        if (dtStatusFailed(query->findNearestPoly(&p.x, &halfExtents.x, &filter, &ref, pt)) || !ref) return false;
        out = Vec3(pt[0], pt[1], pt[2]);
        return true;
    }
};

Navigation::Navigation(Engine& engine) : System(engine), impl_(std::make_unique<Impl>()) {}
Navigation::~Navigation() = default;

bool Navigation::hasMesh() const { return static_cast<bool>(impl_->mesh); }

int Navigation::polygonCount() const {
    if (!impl_->mesh) return 0;
    const dtNavMesh* m = impl_->mesh.p;
    int n = 0;
    // getMaxTiles() counts places, not tiles. A place with no tile has a null header.
    for (int i = 0; i < m->getMaxTiles(); ++i)
        if (const dtMeshTile* t = m->getTile(i); t && t->header) n += t->header->polyCount;
    return n;
}

// Takes the agents off the mesh before the crowd goes, since their slot numbers mean nothing
// without it. The crowd and the query are freed before the mesh they point into. Calling it with
// nothing built is harmless, and build() does so at its start.
void Navigation::clear() {
    NavAgents& agents = engine().system<NavAgents>();
    for (NavAgent* a : agents.all()) a->navigated = false;
    agents.navigationActive = false;
    for (auto& s : impl_->slots)
        if (NavAgent* a = s.agent.get()) {
            a->navigated = false;
            a->isOnNavMesh = false;
            a->crowdSlot = -1;
        }
    impl_->slots.clear();
    impl_->crowd.reset();
    impl_->query.reset();
    impl_->mesh.reset();
}

void Navigation::request(NavMeshSettings& settings) {
    // There is room for one request: a second one made before the next physics step replaces the
    // first.
    pending_ = Ref<NavMeshSettings>(&settings);
    // Set before the mesh exists. The clear() inside build() lowers it again, and only a
    // successful build raises it once more.
    engine().system<NavAgents>().navigationActive = true;
}

void Navigation::release(NavMeshSettings& settings) {
    // Withdraws a request not yet served, so that the next step does not build for settings
    // already disabled.
    if (pending_.get() == &settings) pending_.reset();
    clear();
}

namespace {

// The level's solids as triangles, with each solid's box, so that a tile rasterises only what reaches it.
struct Geometry {
    std::vector<float> verts;
    std::vector<int> tris;
    struct Solid {
        Vec3 lo, hi;
        // Counted in triangles, so the first index in `tris` is firstTri * 3.
        int firstTri, triCount;
    };
    std::vector<Solid> solids;
    // Starts inside out, so the first solid's bounds replace both values through min and max.
    Vec3 lo{std::numeric_limits<float>::max()}, hi{-std::numeric_limits<float>::max()};
};

// One tile of the mesh: the Recast pipeline over the solids that reach the tile and its border. Returns the
// tile's navigation data (owned by the caller), or nullptr when nothing on it is walkable or the build failed
// (`failed` then says where).
unsigned char* buildTile(const Geometry& g, const rcConfig& base, int tx, int tz, int& size, const char*& failed) {
    rcConfig cfg = base;
    // Shifts the bounds to this tile and widens them by the border, so that the tile sees its
    // neighbours' geometry. With cells of 0.25 m, 64 cells per tile and a border of 5, tile 1
    // covers 16 to 32 m from the origin, reads 14.75 to 33.25 m, and its grid is 74 cells wide.
    const float tileWorld = static_cast<float>(cfg.tileSize) * cfg.cs;
    cfg.bmin[0] = base.bmin[0] + static_cast<float>(tx) * tileWorld;
    cfg.bmin[2] = base.bmin[2] + static_cast<float>(tz) * tileWorld;
    cfg.bmax[0] = cfg.bmin[0] + tileWorld;
    cfg.bmax[2] = cfg.bmin[2] + tileWorld;
    const float border = static_cast<float>(cfg.borderSize) * cfg.cs;
    cfg.bmin[0] -= border, cfg.bmin[2] -= border;
    cfg.bmax[0] += border, cfg.bmax[2] += border;
    cfg.width = cfg.height = cfg.tileSize + 2 * cfg.borderSize;

    rcContext ctx(false);
    Owned<rcHeightfield, rcFreeHeightField> solid(rcAllocHeightfield());
    // On failure the comma expression sets `failed` and returns nullptr in one statement. The
    // Owned buffers release themselves on such early returns.
    if (!solid || !rcCreateHeightfield(&ctx, *solid.p, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        return failed = "out of memory for the height field", nullptr;
    std::vector<unsigned char> areas;
    const int nv = static_cast<int>(g.verts.size() / 3);
    bool any = false;
    for (const Geometry::Solid& sd : g.solids) {
        // Tiles divide the level in x and z alone, so height plays no part in this test.
        if (sd.hi.x < cfg.bmin[0] || sd.lo.x > cfg.bmax[0] || sd.hi.z < cfg.bmin[2] || sd.lo.z > cfg.bmax[2]) continue;
        const int* tris = &g.tris[static_cast<size_t>(sd.firstTri) * 3];
        // Zero means not walkable, and the marking call below sets only the triangles that are
        // flat enough. Steep ones keep zero and are still rasterised, as obstacles.
        areas.assign(static_cast<size_t>(sd.triCount), 0);
        rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, g.verts.data(), nv, tris, sd.triCount, areas.data());
        if (!rcRasterizeTriangles(&ctx, g.verts.data(), nv, tris, areas.data(), sd.triCount, *solid.p,
                                  cfg.walkableClimb))
            return failed = "the colliders could not be rasterised", nullptr;
        any = true;
    }
    // No solid reaches the tile. `failed` stays null, so build() takes this for an empty tile and
    // not for an error.
    if (!any) return nullptr;
    // This filter comes first because it makes spans walkable, namely low obstacles an agent can
    // step onto. The next two only take walkability away, at ledges and under low ceilings, and so
    // have the last word.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid.p);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid.p);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid.p);

    Owned<rcCompactHeightfield, rcFreeCompactHeightfield> chf(rcAllocCompactHeightfield());
    if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid.p, *chf.p))
        return failed = "out of memory for the compact height field", nullptr;
    // Not needed beyond this point; freeing it early lowers the peak memory while several tiles
    // are built at once.
    solid.reset();
    // Erosion pulls the ground back from walls and edges by the agent's radius, so the mesh shows
    // where its centre may go: with a radius of 0.5 m, a corridor 2 m wide leaves a strip of about
    // 1 m. It has to precede the regions, which also need the distance field.
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf.p) || !rcBuildDistanceField(&ctx, *chf.p) ||
        !rcBuildRegions(&ctx, *chf.p, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea))
        return failed = "the walkable regions could not be built", nullptr;
    Owned<rcContourSet, rcFreeContourSet> contours(rcAllocContourSet());
    if (!contours || !rcBuildContours(&ctx, *chf.p, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours.p))
        return failed = "the region outlines could not be built", nullptr;
    // Every bit of ground was too small or too narrow: an empty tile again, not a failure.
    if (contours->nconts == 0) return nullptr;
    Owned<rcPolyMesh, rcFreePolyMesh> pmesh(rcAllocPolyMesh());
    if (!pmesh || !rcBuildPolyMesh(&ctx, *contours.p, cfg.maxVertsPerPoly, *pmesh.p))
        return failed = "the polygons could not be built", nullptr;
    Owned<rcPolyMeshDetail, rcFreePolyMeshDetail> detail(rcAllocPolyMeshDetail());
    if (!detail ||
        !rcBuildPolyMeshDetail(&ctx, *pmesh.p, *chf.p, cfg.detailSampleDist, cfg.detailSampleMaxError, *detail.p))
        return failed = "the detail mesh could not be built", nullptr;
    if (pmesh->npolys == 0) return nullptr;
    // rcBuildPolyMesh leaves the flags at zero, which the filters would reject.
    for (int i = 0; i < pmesh->npolys; ++i)
        if (pmesh->areas[i] == RC_WALKABLE_AREA) pmesh->flags[i] = kWalkFlag;

    dtNavMeshCreateParams p{};
    p.verts = pmesh->verts;
    p.vertCount = pmesh->nverts;
    p.polys = pmesh->polys;
    p.polyAreas = pmesh->areas;
    p.polyFlags = pmesh->flags;
    p.polyCount = pmesh->npolys;
    p.nvp = pmesh->nvp;
    p.detailMeshes = detail->meshes;
    p.detailVerts = detail->verts;
    p.detailVertsCount = detail->nverts;
    p.detailTris = detail->tris;
    p.detailTriCount = detail->ntris;
    // Back from whole cells to world units, so these are the rounded sizes the tile was really
    // built with.
    p.walkableHeight = static_cast<float>(cfg.walkableHeight) * cfg.ch;
    p.walkableRadius = static_cast<float>(cfg.walkableRadius) * cfg.cs;
    p.walkableClimb = static_cast<float>(cfg.walkableClimb) * cfg.ch;
    p.tileX = tx;
    p.tileY = tz;
    p.tileLayer = 0;
    // Taken from the polygon mesh and not from `cfg`, because its bounds no longer include the
    // border.
    rcVcopy(p.bmin, pmesh->bmin);
    rcVcopy(p.bmax, pmesh->bmax);
    p.cs = cfg.cs;
    p.ch = cfg.ch;
    p.buildBvTree = true;
    // Allocated by Detour, so it must be released with dtFree or handed to a mesh that does so.
    unsigned char* data = nullptr;
    if (!dtCreateNavMeshData(&p, &data, &size)) return failed = "the navigation data could not be made", nullptr;
    return data;
}

// The cores this process may run on (a process pinned to one core builds on one thread).
int usableCores() {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
#endif
    // May be 0 when the number is unknown; build() raises it to at least 1.
    return static_cast<int>(std::thread::hardware_concurrency());
}

}  // namespace

bool Navigation::build(const NavMeshSettings& s) {
    const auto started = std::chrono::steady_clock::now();
    clear();
    Log& log = engine().log();
    // Logs the reason, drops whatever was built so far and returns false, so that a failed build
    // leaves no half-made mesh behind.
    auto fail = [&](const std::string& why) {
        log.error("NavMeshSettings on \"" + s.object().name() + "\": " + why + "; no navigation mesh");
        clear();
        return false;
    };
    // Written as !(x > 0) so that NaN is refused too. One infinite or NaN setting makes the whole
    // sum non-finite, so a single test covers the six of them.
    if (!(s.agentRadius > 0) || !(s.agentHeight > 0) || !(s.cellSize > 0) || !(s.cellHeight > 0) ||
        !std::isfinite(s.agentRadius + s.agentHeight + s.cellSize + s.cellHeight + s.maxClimb + s.maxSlope))
        return fail("agent radius and height and cell sizes must be positive numbers");

    // Geometry: the solids of the static colliders.
    Geometry g;
    for (Collider* c : engine().findComponents<Collider>()) {
        // Leaves out what moves or does not block: triggers, character controllers, colliders with
        // a rigidbody and whatever sits on or below an agent, whose own body would otherwise
        // become part of the ground. Layers outside the settings are skipped too.
        if (c->isTrigger || dynamic_cast<CharacterController*>(c) || c->attachedRigidbody() ||
            c->object().getComponentInParent<NavAgent>() || !s.layers.contains(c->object().layer()))
            continue;
        WorldShape w;
        if (!makeWorldShape(c->describe(), w)) continue;
        const int firstTri = static_cast<int>(g.tris.size() / 3);
        const size_t firstVert = g.verts.size();
        addSolid(w, g.verts, g.tris);
        Geometry::Solid sd{Vec3(std::numeric_limits<float>::max()), Vec3(-std::numeric_limits<float>::max()), firstTri,
                           static_cast<int>(g.tris.size() / 3) - firstTri};
        // Goes over the vertices just added, so the box belongs to this solid alone.
        for (size_t k = firstVert; k < g.verts.size(); k += 3) {
            const Vec3 v(g.verts[k], g.verts[k + 1], g.verts[k + 2]);
            sd.lo = glm::min(sd.lo, v);
            sd.hi = glm::max(sd.hi, v);
        }
        g.lo = glm::min(g.lo, sd.lo);
        g.hi = glm::max(g.hi, sd.hi);
        g.solids.push_back(sd);
    }
    if (g.solids.empty()) return fail("the scene has no static colliders");

    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = std::clamp(s.maxSlope, 0.0f, 89.0f);
    // Height and radius are rounded up and climb is rounded down, so the agent in cells is never
    // smaller or more agile than asked. With cells of 0.25 m both ways, a height of 1.9 becomes 8
    // cells, a radius of 0.6 becomes 3, and a climb of 0.4 becomes 1 cell, or 0.25 m.
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(std::max(s.maxClimb, 0.0f) / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    // Areas count cells. At 0.25 m per cell, a patch under 64 cells (4 square metres) is dropped
    // unless it touches the tile's border, and regions under 400 cells (25 square metres) are
    // merged into neighbours where possible.
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    cfg.maxVertsPerPoly = 6;
    cfg.detailSampleDist = cfg.cs * 6;
    cfg.detailSampleMaxError = cfg.ch;
    // Tiles of about 16 m: small enough for 16-bit vertex indices whatever the level and for a house to be
    // built on a few threads, large enough that their borders cost little.
    cfg.tileSize = std::clamp(static_cast<int>(16.0f / cfg.cs), 16, 512);
    // Erosion also eats inwards from the edge of the grid, by walkableRadius cells. The border is
    // wider than that, so the loss stays outside the tile proper.
    cfg.borderSize = cfg.walkableRadius + 3;
    rcVcopy(cfg.bmin, &g.lo.x);
    rcVcopy(cfg.bmax, &g.hi.x);
    const float tileWorld = static_cast<float>(cfg.tileSize) * cfg.cs;
    const int tilesX = static_cast<int>(std::ceil((g.hi.x - g.lo.x) / tileWorld));
    const int tilesZ = static_cast<int>(std::ceil((g.hi.z - g.lo.z) / tileWorld));
    // Multiplied as double because the int product could overflow. The limit of 2^14 tiles also
    // keeps tileBits at 14 or below.
    if (static_cast<double>(tilesX) * tilesZ > 16384)
        return fail("the level is too large for cells of " + std::to_string(s.cellSize) + " m");
    const int tiles = std::max(tilesX * tilesZ, 1);
    // Ends as the number of bits needed to number the tiles: 30 tiles need 5.
    int tileBits = 0;
    while ((1 << tileBits) < tiles) ++tileBits;

    impl_->mesh.reset(dtAllocNavMesh());
    dtNavMeshParams params{};
    rcVcopy(params.orig, cfg.bmin);
    params.tileWidth = params.tileHeight = tileWorld;
    params.maxTiles = tiles;
    // Detour packs tile, polygon and a salt of at least 10 bits into a 32-bit reference, which
    // leaves 22 for the first two. With 5 tile bits there is room for 2^17 polygons per tile; a
    // single tile is capped at 2^20.
    params.maxPolys = 1 << std::min(22 - tileBits, 20);
    if (!impl_->mesh || dtStatusFailed(impl_->mesh->init(&params)))
        return fail("the navigation mesh could not be set up");
    // Tiles are independent: they are built on a few threads (each with its own Recast context, reading the
    // geometry only) and added to the mesh in tile order, so the mesh is the same however the work was shared.
    struct TileData {
        unsigned char* data = nullptr;
        int size = 0;
        const char* failed = nullptr;
    };
    // One entry per tile, sized before the threads start. A thread writes only to the entries it
    // has claimed, so no lock is needed.
    std::vector<TileData> built(static_cast<size_t>(tilesX * tilesZ));
    std::atomic<int> next{0};
    auto work = [&] {
        // The atomic counter hands out each tile number once. Numbers run along x first: with 3
        // tiles in x, number 7 is tile x = 1, z = 2.
        for (int i = next++; i < tilesX * tilesZ; i = next++) {
            TileData& t = built[static_cast<size_t>(i)];
            t.data = buildTile(g, cfg, i % tilesX, i / tilesX, t.size, t.failed);
        }
    };
    const int threads = std::clamp(usableCores(), 1, std::min(8, tilesX * tilesZ));
    {
        std::vector<std::jthread> pool;
        // Starts at 1 because the calling thread works too.
        for (int i = 1; i < threads; ++i) pool.emplace_back(work);
        // The jthread destructors at the end of this block wait for the workers, so `built` is
        // complete when it is read below.
        work();
    }
    const char* failed = nullptr;
    int added = 0;
    for (TileData& t : built) {
        // The first failure in tile order is the one reported. The loop still runs to the end,
        // because the data of the remaining tiles has to be freed.
        if (t.failed && !failed) failed = t.failed;
        if (!t.data) continue;
        // With DT_TILE_FREE_DATA the mesh owns the data once addTile() succeeds. If it fails or is
        // not tried, the data is still ours to free.
        if (failed || dtStatusFailed(impl_->mesh->addTile(t.data, t.size, DT_TILE_FREE_DATA, 0, nullptr))) {
            dtFree(t.data);
            if (!failed) failed = "a tile could not be added";
            continue;
        }
        ++added;
    }
    if (failed) return fail(failed);
    if (added == 0) return fail("no ground is wide and high enough for the agent");

    impl_->query.reset(dtAllocNavMeshQuery());
    impl_->crowd.reset(dtAllocCrowd());
    const int maxAgents = std::clamp(s.maxAgents, 1, 4096);
    if (!impl_->query || dtStatusFailed(impl_->query->init(impl_->mesh.p, kMaxNodes)) || !impl_->crowd ||
        !impl_->crowd->init(maxAgents, s.agentRadius, impl_->mesh.p))
        return fail("the crowd could not be set up");
    // The crowd has filters of its own, apart from Impl::filter, and its agents use number 0.
    impl_->crowd->getEditableFilter(0)->setIncludeFlags(kWalkFlag);
    // Avoidance of modest quality (one level of adaptive sampling): the avoidance dominates a crowd step, and
    // enemies in a house meet a few others at a time.
    dtObstacleAvoidanceParams avoid = *impl_->crowd->getObstacleAvoidanceParams(0);
    avoid.adaptiveDivs = 5;
    avoid.adaptiveRings = 2;
    avoid.adaptiveDepth = 1;
    impl_->crowd->setObstacleAvoidanceParams(0, &avoid);
    // One slot per possible crowd index, so an index returned by addAgent() always fits.
    impl_->slots.assign(static_cast<size_t>(maxAgents), Impl::Slot{});
    impl_->radius = s.agentRadius;
    impl_->height = s.agentHeight;
    impl_->cellSize = s.cellSize;
    engine().system<NavAgents>().navigationActive = true;
    buildMs_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    return true;
}

bool Navigation::nearestPoint(Vec3 p, float reach, Vec3& out) const {
    dtPolyRef ref;
    // The search box reaches `reach` sideways and twice the agent's height up and down: 4 m each
    // way for a height of 2 m.
    return impl_->nearest(p, Vec3(reach, impl_->height * 2, reach), ref, out);
}

bool Navigation::pathExists(Vec3 from, Vec3 to, float reach) const {
    Impl& m = *impl_;
    dtPolyRef a, b;
    Vec3 pa, pb;
    const Vec3 extents(reach, m.height * 2, reach);
    if (!m.nearest(from, extents, a, pa) || !m.nearest(to, extents, b, pb)) return false;
    int n = 0;
    const dtStatus st = m.query->findPath(a, b, &pa.x, &pb.x, &m.filter, m.path.data(), &n, kMaxPath);
    // findPath() also succeeds when it can only get close to the goal, so the path counts only if
    // it ends on the goal's own polygon.
    return dtStatusSucceed(st) && n > 0 && m.path[static_cast<size_t>(n - 1)] == b;
}

void Navigation::meshTriangles(std::vector<Vec3>& out) const {
    out.clear();
    if (!impl_->mesh) return;
    const dtNavMesh* m = impl_->mesh.p;
    for (int i = 0; i < m->getMaxTiles(); ++i) {
        const dtMeshTile* t = m->getTile(i);
        if (!t || !t->header) continue;
        for (int k = 0; k < t->header->polyCount; ++k) {
            const dtPoly& poly = t->polys[k];
            // Off-mesh connections are links rather than surfaces and have no area to draw.
            if (poly.getType() != DT_POLYTYPE_GROUND) continue;
            auto v = [&](int j) {
                const float* f = &t->verts[poly.verts[j] * 3];
                return Vec3(f[0], f[1], f[2]);
            };
            // A fan around the first corner: five corners give the triangles 0 1 2, 0 2 3 and 0 3
            // 4.
            for (int j = 2; j < poly.vertCount; ++j) out.insert(out.end(), {v(0), v(j - 1), v(j)});
        }
    }
}

bool Navigation::agentPath(const NavAgent& agent, std::vector<Vec3>& out) const {
    out.clear();
    Impl& m = *impl_;
    if (!m.crowd || agent.crowdSlot < 0) return false;
    const Impl::Slot& slot = m.slots[static_cast<size_t>(agent.crowdSlot)];
    if (!slot.walking) return false;
    const dtCrowdAgent* ag = m.crowd->getAgent(agent.crowdSlot);
    const dtPathCorridor& corridor = ag->corridor;
    if (corridor.getPathCount() == 0) return false;
    std::vector<float> pts(static_cast<size_t>(kMaxPath) * 3);
    int n = 0;
    // Pulls the corridor of polygons tight into corner points, from the agent's mesh position to
    // its target.
    m.query->findStraightPath(ag->npos, corridor.getTarget(), corridor.getPath(), corridor.getPathCount(), pts.data(),
                              nullptr, nullptr, &n, kMaxPath);
    for (int i = 0; i < n; ++i) out.emplace_back(pts[3 * i], pts[3 * i + 1], pts[3 * i + 2]);
    // A single point is no line to follow; `out` may hold it although the result is false.
    return n > 1;
}

void Navigation::physicsStep() {
    if (NavMeshSettings* s = pending_.get()) {
        // Dropped before building, so a failed build is not tried again on every step.
        pending_.reset();
        build(*s);
    }
    if (impl_->crowd) walk(static_cast<float>(engine().time().deltaTime));
}

// One step of the walk. Slots of agents that left are freed first, then agents are added and their
// destinations planned, then the crowd moves them, and last the results are copied back to the
// objects. Planning has to precede the crowd update for a new destination to take effect in the
// same step.
void Navigation::walk(float dt) {
    Impl& m = *impl_;
    if (!m.crowd) return;
    dtCrowd& crowd = *m.crowd.p;
    Log& log = engine().log();
    auto named = [](const SceneObject& o) { return "NavAgent on \"" + o.name() + "\": "; };

    // Agents that left: their slots go free.
    for (size_t i = 0; i < m.slots.size(); ++i) {
        Impl::Slot& slot = m.slots[i];
        NavAgent* a = slot.agent.get();
        // An unused slot has no agent either and passes on to the cleaning below, which is why the
        // crowd agent is tested for being active before it is removed.
        if (a && a->object().activeInHierarchy()) continue;
        if (crowd.getAgent(static_cast<int>(i))->active) crowd.removeAgent(static_cast<int>(i));
        if (a) {
            a->crowdSlot = -1;
            a->navigated = a->isOnNavMesh = false;
        }
        slot = Impl::Slot{};
    }
    for (NavAgent* a : engine().system<NavAgents>().all()) {
        a->navigated = true;
        SceneObject& o = a->object();
        const Vec3 at = o.position();
        // `placed` is what the last step wrote, so a larger difference means that other code moved
        // the object. The tolerance of 0.0001 absorbs rounding.
        if (a->crowdSlot >= 0 && glm::length(at - m.slots[static_cast<size_t>(a->crowdSlot)].placed) > 1e-4f) {
            // Moved by someone else: placed again where it was put.
            crowd.removeAgent(a->crowdSlot);
            // A fresh slot has hadDestination false, so the destination is planned again from the
            // new position.
            m.slots[static_cast<size_t>(a->crowdSlot)] = Impl::Slot{};
            a->crowdSlot = -1;
        }
        if (a->crowdSlot < 0) {
            dtPolyRef ref;
            Vec3 onMesh;
            // An agent off the mesh keeps crowdSlot at -1, so this search is repeated on each step
            // until ground is found near it.
            a->isOnNavMesh = m.nearest(at, Vec3(m.radius * 2, m.height, m.radius * 2), ref, onMesh);
            if (!a->isOnNavMesh) {
                a->velocity = Vec3(0.0f);
                a->pathStatus = NavPathStatus::PathInvalid;
                a->pathPending = false;
                continue;
            }
            const dtCrowdAgentParams params = m.params(*a);
            const int idx = crowd.addAgent(&onMesh.x, &params);
            if (idx < 0) {
                log.error(named(o) + "the crowd is full; it stands still");
                a->isOnNavMesh = false;
                a->pathPending = false;
                continue;
            }
            Impl::Slot& slot = m.slots[static_cast<size_t>(idx)];
            slot = Impl::Slot{};
            slot.agent = Ref<NavAgent>(a);
            // An object at y = 1.0 above a mesh point at 0.1 gets 0.9, which the last pass adds
            // back to the crowd's position.
            slot.baseOffset = at.y - onMesh.y;
            slot.placed = at;
            slot.speed = a->speed;
            slot.acceleration = a->acceleration;
            a->crowdSlot = idx;
        }
        const int idx = a->crowdSlot;
        Impl::Slot& slot = m.slots[static_cast<size_t>(idx)];
        if (slot.speed != a->speed || slot.acceleration != a->acceleration) {
            const dtCrowdAgentParams params = m.params(*a);
            crowd.updateAgentParameters(idx, &params);
            slot.speed = a->speed;
            slot.acceleration = a->acceleration;
        }
        // Plans only for a new or changed destination. After arrival `asked` still matches, so the
        // agent does not set out again for the same place.
        if (a->hasDestination && (!slot.hadDestination || a->destination != slot.asked)) {
            slot.asked = a->destination;
            slot.walking = false;
            // Drops the old target before searching, so that an agent whose new destination fails
            // stands still and does not keep walking to the old one.
            crowd.resetMoveTarget(idx);
            dtPolyRef end;
            Vec3 goal;
            // At least 4 m: a radius of 0.4 gives 3.2 and is raised to 4, a radius of 1 gives 8.
            const float reach = std::max(4.0f, m.radius * 8);
            if (!m.nearest(a->destination, Vec3(reach, m.height * 2, reach), end, goal)) {
                a->pathStatus = NavPathStatus::PathInvalid;
                log.error(named(o) + "no navigation mesh near the destination " + vecText(a->destination) +
                          "; it stands still");
            } else {
                const Vec3 off = goal - a->destination;
                // The mesh keeps a radius away from walls, so a destination beside a wall normally
                // shifts by about that much. With a radius of 0.5 and cells of 0.25, a shift of up
                // to 1 m sideways passes without a message.
                if (std::hypot(off.x, off.z) > m.radius + 2 * m.cellSize || std::abs(off.y) > m.height)
                    log.error(named(o) + "the destination " + vecText(a->destination) +
                              " is off the navigation mesh; it walks to the nearest point " + vecText(goal));
                const dtCrowdAgent* ag = crowd.getAgent(idx);
                int n = 0;
                const dtStatus st = m.query->findPath(ag->corridor.getFirstPoly(), end, ag->npos, &goal.x, &m.filter,
                                                      m.path.data(), &n, kMaxPath);
                // A path that stops short is refused here, so the agent does not walk part of the
                // way.
                if (dtStatusFailed(st) || n == 0 || m.path[static_cast<size_t>(n - 1)] != end) {
                    a->pathStatus = NavPathStatus::PathPartial;
                    log.error(named(o) + "no path reaches the destination " + vecText(a->destination) +
                              "; it stands still");
                } else {
                    // The path just found becomes the agent's corridor at once, so the walk follows it from this
                    // step on (the crowd's own planner would plan again over several steps).
                    a->pathStatus = NavPathStatus::PathComplete;
                    dtCrowdAgent* walker = crowd.getEditableAgent(idx);
                    walker->corridor.setCorridor(&goal.x, m.path.data(), n);
                    walker->boundary.reset();
                    walker->partial = false;
                    walker->targetRef = end;
                    dtVcopy(walker->targetPos, &goal.x);
                    walker->targetPathqRef = DT_PATHQ_INVALID;
                    walker->targetReplan = false;
                    walker->targetReplanTime = 0;
                    // resetMoveTarget() left the agent without a target, and the crowd does not
                    // steer such an agent. This state makes it follow the corridor set above.
                    walker->targetState = DT_CROWDAGENT_TARGET_VALID;
                    slot.target = goal;
                    slot.walking = true;
                }
            }
        } else if (!a->hasDestination && slot.hadDestination) {
            crowd.resetMoveTarget(idx);
            slot.walking = false;
        }
        // Recorded after a failed search too, so an unreachable destination is searched and logged
        // once and not on each step.
        slot.hadDestination = a->hasDestination;
        a->pathPending = false;
    }

    crowd.update(dt, nullptr);

    for (size_t i = 0; i < m.slots.size(); ++i) {
        Impl::Slot& slot = m.slots[i];
        NavAgent* a = slot.agent.get();
        if (!a) continue;
        const dtCrowdAgent* ag = crowd.getAgent(static_cast<int>(i));
        const Vec3 pos(ag->npos[0], ag->npos[1], ag->npos[2]);
        const Vec3 vel(ag->vel[0], ag->vel[1], ag->vel[2]);
        SceneObject& o = a->object();
        const Vec3 placed = pos + Vec3(0, slot.baseOffset, 0);
        if (placed != o.position()) o.setPosition(placed);
        // Read back from the object, since the transform may round the position; the next step
        // compares against this value.
        slot.placed = o.position();
        a->velocity = vel;
        float left = 0;
        if (slot.walking) {
            Vec3 from = pos;
            bool reachesEnd = false;
            // Adds up the way along the crowd's next corners. From (0, 0, 0) over (3, 0, 0) to (3,
            // 0, 4) it is 3 + 4 = 7.
            for (int c = 0; c < ag->ncorners; ++c) {
                const Vec3 corner(ag->cornerVerts[3 * c], ag->cornerVerts[3 * c + 1], ag->cornerVerts[3 * c + 2]);
                left += glm::length(corner - from);
                from = corner;
                reachesEnd = (ag->cornerFlags[c] & DT_STRAIGHTPATH_END) != 0;
            }
            // The crowd keeps just the next few corners. If the last one is not the end of the
            // path, the rest is taken as a straight line, so the sum can be too short when bends
            // lie further on.
            if (!reachesEnd) left += glm::length(slot.target - from);
            // The lower bound lets a walk with a stopping distance of 0 come to an end.
            if (left <= std::max(a->stoppingDistance, kArrivedEpsilon)) {
                crowd.resetMoveTarget(static_cast<int>(i));
                slot.walking = false;
            }
        } else if (a->hasDestination && a->pathStatus == NavPathStatus::PathComplete) {
            // The walk is over but the destination stands: the straight distance to the kept
            // target is reported.
            left = glm::length(slot.target - pos);
        }
        a->setRemainingDistance(left);
        // Turn towards the walk at the agent's angular speed.
        const float speed = std::hypot(vel.x, vel.z);
        // Below this speed the direction of the velocity is mostly noise, so the heading is kept.
        if (speed > 0.05f && a->angularSpeed > 0) {
            const Vec3 e = o.eulerAngles();
            // With x before z the angle is 0 along +z and 90 along +x.
            const float want = glm::degrees(portableAtan2(vel.x, vel.z));
            // The remainder picks the shorter way round: from 170 to -170 the raw difference is
            // -340, which becomes 20. At 120 degrees per second and a step of 0.02 s, at most 2.4
            // of these are turned.
            float diff = std::remainder(want - e.y, 360.0f);
            const float most = a->angularSpeed * dt;
            diff = std::clamp(diff, -most, most);
            o.setEulerAngles({e.x, e.y + diff, e.z});
        }
    }
}

void NavMeshSettings::onEnable() { engine().system<Navigation>().request(*this); }
// The mesh goes with its settings: disabling them detaches the agents and frees the mesh, the
// query and the crowd.
void NavMeshSettings::onDisable() { engine().system<Navigation>().release(*this); }

void registerNavComponents(ComponentRegistry& registry) { registry.add<NavMeshSettings>(); }

}  // namespace platform
