/*
 * Exercises a vision-cone action by running it on a small state machine and checking its outputs
 * after whole frames. An update casts a fan of rays from a child object named "FOV", leaves one
 * record per ray in `hits`, and writes `insideFov` from what was struck. The late update turns
 * those records into a triangle fan mesh and also handles the material and the forced finish, so
 * tests in PerFrame mode see records without a mesh. The first step() enters the state and creates
 * the child, so it has to come before anything that reads `go` or the mesh. The later tests
 * compare the batched cast, its reuse of old records and the fan's own vertices and normals with
 * slower reference computations.
 */
#include "actions/FOV/DynamicVisionConeFov.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "actions/SetPositionToSelf.h"
#include "actions/action_world.h"
#include "platform/render/debug_draw.h"

using namespace platform;

namespace {

// Degrees per radian, about 57.2958. Multiplying turns radians into degrees, and dividing by it
// goes the other way.
constexpr double kDeg = 180.0 / 3.14159265358979323846;

// Yaw of a world point as seen from `from`, in degrees (0 along +z, positive toward +x).
double yawOf(Vec3 point, Vec3 from = Vec3(0.0f)) {
    // x is passed before z, which puts zero on +z instead of +x. A point at (1, 0, 1) seen from
    // the origin gives 45, and one at (-1, 0, 1) gives -45. Height is ignored.
    return std::atan2(double(point.x) - from.x, double(point.z) - from.z) * kDeg;
}

// A world whose owner carries one cone action in its running state. Tests set the action's fields
// after construction and before the first step(), because the state is entered in that step.
struct Cone : ActionWorld {
    DynamicVisionConeFov& cone;

    explicit Cone(updateType type = updateType::AfterUpdates) : cone(add<DynamicVisionConeFov>()) {
        cone.updateTypeSelect = type;
        // Starts true so that a test sees whether a cast wrote it.
        cone.insideFov.bind(var("insideFov", true));
    }
    bool inside() const { return value<bool>("insideFov"); }
    // Binds the target to a variable even for a null object, so "a variable that holds nothing"
    // can be tested apart from a target that was not set.
    void targetVar(SceneObject* o) { cone.target.bind(var("target", Ref<SceneObject>(o))); }

    // Collects the matches in child order. The action adds a new child on each enter, so a test
    // can find more than one here.
    std::vector<SceneObject*> fovChildren() const {
        std::vector<SceneObject*> out;
        for (SceneObject* c : owner.children())
            if (c->name() == "FOV") out.push_back(c);
        return out;
    }
    const Mesh& mesh() const { return *cone.mesh; }
};

}  // namespace

// With the default 90 degrees and 4 rays per degree the fan has 90 * 4 = 360 rays. They start at
// -45 and step by 0.25, so the last one is at -45 + 359 * 0.25 = 44.75 and not at +45.
TEST(DynamicVisionConeFov, DefaultsCast360RaysAndBuildTheFan) {
    Cone w;
    w.owner.setPosition(Vec3(1, 0, 2));
    w.step();

    ASSERT_EQ(w.fovChildren().size(), 1u);
    SceneObject& fov = *w.fovChildren()[0];
    EXPECT_EQ(w.cone.go.get(), &fov);
    EXPECT_EQ(w.cone.father.get(), &w.owner);
    EXPECT_EQ(fov.position(), Vec3(1, 0, 2));

    const auto& hits = w.cone.hits;
    ASSERT_EQ(hits.size(), 360u);
    EXPECT_NEAR(yawOf(hits.front().point, fov.position()), -45.0, 1e-4);
    EXPECT_NEAR(yawOf(hits.back().point, fov.position()), 44.75, 1e-4);
    // A ray that strikes nothing still gets a record: its point is the far end at 15 units, while
    // distance and normal stay zero. Code that reads the records must ask hasCollider() and not
    // trust a distance of 0.
    for (const RaycastHit& h : hits) {
        EXPECT_NEAR(glm::length(h.point - fov.position()), 15.0f, 1e-4f);
        EXPECT_FALSE(h.hasCollider());
        EXPECT_EQ(h.distance, 0.0f);
        EXPECT_EQ(h.normal, Vec3(0.0f));
    }
    EXPECT_FALSE(w.inside());

    const Mesh& m = w.mesh();
    // One apex plus 360 rim points make 361 vertices. Neighbouring rim points share a triangle
    // with the apex, so there are 359 triangles and 359 * 3 = 1077 indices.
    ASSERT_EQ(m.vertexCount(), 361);
    ASSERT_EQ(m.indexCount(), 1077);
    const auto tri = m.triangles();
    EXPECT_EQ((std::vector<int>{tri[0], tri[1], tri[2]}), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ((std::vector<int>{tri[1074], tri[1075], tri[1076]}), (std::vector<int>{0, 359, 360}));
    EXPECT_EQ(m.vertices()[0], Vec3(0.0f));
    for (int k = 0; k < m.vertexCount(); ++k) {
        EXPECT_EQ(m.uv()[k], Vec2(m.vertices()[k].x, m.vertices()[k].z)) << k;
        // Apex, left, right seen clockwise from above: the fan faces the child's up axis.
        EXPECT_NEAR(m.normals()[k].y, 1.0f, 1e-5f) << k;
    }
    EXPECT_NEAR(m.bounds().max().z, 15.0f, 1e-4f);
    // The leftmost vertex belongs to the first ray at -45 degrees, so x is -15 * sin(45) or about
    // -10.61. The right side is not symmetric, as its last ray stops at 44.75.
    EXPECT_NEAR(m.bounds().min().x, -15.0f * std::sin(45.0f / float(kDeg)), 1e-4f);
    // The apex at the child's origin is the rearmost vertex, because these rays all stay within 45
    // degrees of straight ahead.
    EXPECT_NEAR(m.bounds().min().z, 0.0f, 1e-6f);

    const MeshRenderer& r = *w.cone.meshRenderer;
    EXPECT_EQ(&r.object(), &fov);
    EXPECT_FALSE(r.receiveShadows);
    EXPECT_EQ(r.lightProbeUsage, LightProbeUsage::Off);
    EXPECT_EQ(r.shadowCastingMode, ShadowCastingMode::Off);
    EXPECT_TRUE(r.enabled);
}

// Input angle and quality with the expected ray count and the yaw of the first and last ray. The
// yaws are not read when `rays` is 0.
struct FanCase {
    int fovAngle, quality;
    size_t rays;
    double first, last;
};

// The half angle comes from an integer division: 45 / 2 is 22, so 45 rays one degree apart run
// from -22 to 22. With 10 degrees at quality 2 there are 20 rays, from -5 to -5 + 19 * 0.5 = 4.5.
TEST(DynamicVisionConeFov, FanShapes) {
    const FanCase cases[] = {
        {90, 4, 360, -45, 44.75}, {45, 1, 45, -22, 22}, {1, 1, 1, 0, 0},   {10, 2, 20, -5, 4.5},
        {0, 4, 0, 0, 0},          {90, 0, 0, 0, 0},     {-90, 4, 0, 0, 0},
    };
    for (const FanCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.fovAngle) + " x " + std::to_string(c.quality));
        // A new world per case keeps the mesh of one case out of the next. The zero-ray cases
        // depend on this, since they expect a mesh that was not filled before.
        Cone w;
        w.cone.fovAngle = c.fovAngle;
        w.cone.quality = c.quality;
        w.step();
        ASSERT_EQ(w.cone.hits.size(), c.rays);
        EXPECT_FALSE(w.inside());
        if (c.rays == 0) {
            EXPECT_EQ(w.mesh().vertexCount(), 0);  // no records: a fresh child keeps an empty mesh
            continue;
        }
        EXPECT_NEAR(yawOf(w.cone.hits.front().point), c.first, 1e-4);
        EXPECT_NEAR(yawOf(w.cone.hits.back().point), c.last, 1e-4);
        EXPECT_EQ(w.mesh().vertexCount(), int(c.rays) + 1);
        // A fan of n rays has n - 1 triangles, so a single ray gives two vertices and no index at
        // all.
        EXPECT_EQ(w.mesh().indexCount(), 3 * int(c.rays) - 3);
    }
}

TEST(DynamicVisionConeFov, QualityThreeAccumulatesTheFloatStep) {
    Cone w;
    w.cone.quality = 3;
    w.step();
    ASSERT_EQ(w.cone.hits.size(), 270u);
    // volatile makes each sum go through a stored float, so extra register precision cannot hide
    // the rounding that the action's own loop has.
    volatile float angle = -45.0f;
    const float step = 1.0f / 3.0f;
    for (int k = 0; k < 269; ++k) angle = angle + step;
    const double last = yawOf(w.cone.hits.back().point);
    EXPECT_NEAR(last, angle, 1e-5);
    // Recomputing from the ray index would land visibly elsewhere.
    EXPECT_GT(std::fabs(last - (-45.0 + 269.0 / 3.0)), 2e-5);
}

// One arrangement of wall, target and mask. `mask` lists layer numbers, not bits, and `seen` is
// the expected insideFov.
struct MaskCase {
    const char* name;
    int wallLayer;  // -1: no wall
    int targetLayer;
    std::vector<int> mask;
    bool invert;
    bool seen;
};

TEST(DynamicVisionConeFov, WallsAndLayerMasks) {
    const MaskCase cases[] = {
        {"no wall", -1, 0, {}, false, true},
        {"wall on a default layer hides", 0, 0, {}, false, false},
        {"wall outside the mask", 8, 0, {0}, false, true},
        {"wall on layer 2 is skipped by the empty mask", 2, 0, {}, false, true},
        {"empty mask inverted strikes all layers", 2, 0, {}, true, false},
        {"{0} inverted skips layer 0", 0, 9, {0}, true, true},
        {"{0} inverted skips a target on layer 0", -1, 0, {0}, true, false},
        {"layer numbers count modulo 32", 8, 0, {40, 0}, false, false},
        {"a negative layer number wraps too", 8, 0, {-24, 0}, false, false},
        {"the wall's layer left out", 8, 0, {41, 0}, false, true},
    };
    // Layer numbers wrap into 0 to 31: 40 - 32 = 8 and -24 + 32 = 8 both name the wall's layer, so
    // the wall hides the player. 41 - 32 = 9 leaves layer 8 out, and the rays pass through the
    // wall.
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.name);
        Cone w;
        SceneObject& player = w.box("Player", Vec3(0, 0, 8), Vec3(1, 2, 1), c.targetLayer);
        // At z = 4 and 4 units wide, the wall covers the whole player behind it. The player is
        // therefore seen only if the mask lets rays skip the wall.
        if (c.wallLayer >= 0) w.box("Wall", Vec3(0, 0, 4), Vec3(4, 2, 0.2f), c.wallLayer);
        for (int layer : c.mask) w.cone.layerMask.add(layer);
        w.cone.invertMask = c.invert;
        w.targetVar(&player);
        w.step();
        EXPECT_EQ(w.inside(), c.seen);
    }
}

// The mask has one bit per layer. The empty list gives -5, which is all bits except bit 2, and
// inverting the empty list gives -1, all layers. A list holding 0 and 31 gives bits 0 and 31,
// which is negative as a signed number.
TEST(DynamicVisionConeFov, LayerMaskValues) {
    Cone w;
    EXPECT_EQ(w.cone.rayLayerMask(), -5);
    w.cone.invertMask = true;
    EXPECT_EQ(w.cone.rayLayerMask(), -1);
    w.cone.layerMask.add(0);
    EXPECT_EQ(w.cone.rayLayerMask(), ~1);
    w.cone.invertMask = false;
    w.cone.layerMask.add(31);
    EXPECT_EQ(w.cone.rayLayerMask(), int32_t(0x80000001u));
}

// The collider sits on a child of the object that has the rigid body. The record's transform()
// names the body's object while `collider` still leads to the child, and the target comparison
// uses the first of the two.
TEST(DynamicVisionConeFov, StruckObjectIsTheRigidBodysObject) {
    for (bool targetIsBody : {true, false}) {
        Cone w;
        SceneObject& player = w.object("Player", Vec3(0, 0, 8));
        player.addComponent<Rigidbody>();
        SceneObject& part = w.object("Body");
        // Passing false keeps the local values, so the part lands on the player at z = 8. Keeping
        // its world position would leave it at the origin, where the rays start.
        part.setParent(&player, false);
        part.addComponent<BoxCollider>();
        w.targetVar(targetIsBody ? &player : &part);
        w.step();
        EXPECT_EQ(w.inside(), targetIsBody);
        // Ray 180 points straight ahead, because -45 + 180 * 0.25 is exactly 0. Other tests use
        // the same index for this reason.
        EXPECT_EQ(w.cone.hits[180].transform(), &player);
        EXPECT_EQ(&w.cone.hits[180].collider->object(), &part);
    }
}

// Which of the two ways of detecting is configured, and what is in view. The target can be the
// crate, the player or nothing, independent of the tag.
struct ModeCase {
    const char* name;
    const char* tag;  // nullptr: none
    bool targetCrate;
    bool targetSet;
    bool hidePlayer;
    bool seen;
};

// A tag other than empty or "Untagged" decides alone, and the target is then ignored. That is why
// hiding the tagged player gives false although the targeted crate is still in plain view.
TEST(DynamicVisionConeFov, TagModeBeforeTargetMode) {
    const ModeCase cases[] = {
        {"tag mode ignores the target", "Player", true, true, false, true},
        {"tag mode counts only tagged objects", "Player", true, true, true, false},
        {"Untagged selects target mode", "Untagged", true, true, true, true},
        {"empty tag selects target mode", "", true, true, true, true},
        {"no tag: target mode", nullptr, false, true, true, false},
        {"no tag, no target", nullptr, false, false, false, false},
        {"tags compare case-sensitively", "player", false, false, false, false},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Cone w;
        SceneObject& player = w.box("Player", Vec3(-2, 0, 8), Vec3(1, 2, 1));
        player.setTag("Player");
        SceneObject& crate = w.box("Crate", Vec3(2, 0, 8), Vec3(1, 2, 1));
        // The wall spans x from -1.6 to -0.4 at z = 4, enough to cover the player on the left. The
        // crate on the right stays visible.
        if (c.hidePlayer) w.box("Wall", Vec3(-1, 0, 4), Vec3(1.2f, 2, 0.2f));
        // A null tag leaves the field as the action's own defaults set it, which is a different
        // case from assigning an empty string.
        if (c.tag) w.cone.tag = std::string(c.tag);
        if (c.targetSet) w.targetVar(c.targetCrate ? &crate : &player);
        w.step();
        EXPECT_EQ(w.inside(), c.seen);
    }
}

// The rays do strike the player here, so the test shows that a struck object does not match a
// target variable that holds no object.
TEST(DynamicVisionConeFov, EmptyTargetVariableYieldsFalse) {
    Cone w;
    w.box("Player", Vec3(0, 0, 8), Vec3(1, 2, 1));
    w.targetVar(nullptr);
    w.step();
    EXPECT_FALSE(w.inside());
}

// The filter changes where the cone ends, not what counts as struck. An untagged wall no longer
// shortens the ray, yet it is still found as the target, so insideFov stays true.
TEST(DynamicVisionConeFov, TagFilterSeesThroughUntaggedObjects) {
    Cone w;
    SceneObject& wall = w.box("Wall", Vec3(0, 0, 3), Vec3(40, 2, 0.2f));
    w.cone.useTag = true;
    w.cone.filterTag = std::string("Player");
    w.targetVar(&wall);
    w.step();
    const RaycastHit& mid = w.cone.hits[180];
    // First mask, then tag: the point goes to the far end, the record keeps what it struck.
    EXPECT_NEAR(glm::length(mid.point), 15.0f, 1e-4f);
    EXPECT_EQ(mid.transform(), &wall);
    EXPECT_TRUE(w.inside());
    // Vertex 0 is the apex, so ray k ends in vertex k + 1 and ray 180 belongs to vertex 181.
    EXPECT_NEAR(w.mesh().vertices()[181].z, 15.0f, 1e-4f);

    // Objects that carry the tag stop the cone.
    wall.setTag("Player");
    w.step();
    // The wall is centred at z = 3 and 0.2 thick, so its near face is at 2.9.
    EXPECT_NEAR(w.cone.hits[180].point.z, 2.9f, 1e-4f);

    // An empty filter tag leaves the filter off.
    wall.setTag("Untagged");
    w.cone.filterTag = std::string();
    w.step();
    EXPECT_NEAR(w.cone.hits[180].point.z, 2.9f, 1e-4f);
}

// The near face lies at 3.1 - 0.1 = 3.0 and is wide enough for the whole fan. Slanted rays travel
// further, up to about 4.24 at 45 degrees, but their vertices all share z = 3.
TEST(DynamicVisionConeFov, WallCutsTheRimAndTextureCoordinatesFollowXZ) {
    Cone w;
    w.box("Wall", Vec3(0, 0, 3.1f), Vec3(40, 2, 0.2f));
    w.step();
    const Mesh& m = w.mesh();
    // Ray 180 runs straight ahead.
    EXPECT_NEAR(glm::length(m.vertices()[181]), 3.0f, 1e-5f);
    EXPECT_NEAR(w.cone.hits[180].distance, 3.0f, 1e-5f);
    EXPECT_EQ(w.cone.hits[180].normal, Vec3(0, 0, -1));
    for (int k = 1; k <= 360; ++k) EXPECT_NEAR(m.vertices()[k].z, 3.0f, 1e-4f) << k;
    EXPECT_EQ(m.uv()[181], Vec2(m.vertices()[181].x, m.vertices()[181].z));
}

// At enter the child ignores the father's rotation and scale: it looks along +z with unit scale
// although the father faces +x at scale 2. From then on it turns by whatever the father turns.
TEST(DynamicVisionConeFov, ChildKeepsWorldAxesAtEnterThenTurnsWithTheFather) {
    Cone w;
    w.owner.setEulerAngles(Vec3(0, 90, 0));  // facing +x
    w.owner.setLocalScale(Vec3(2.0f));
    w.step();
    SceneObject& fov = *w.cone.go;
    EXPECT_NEAR(glm::length(fov.forward() - Vec3(0, 0, 1)), 0.0f, 1e-5f);
    EXPECT_NEAR(fov.lossyScale().x, 1.0f, 1e-5f);
    EXPECT_NEAR(yawOf(w.cone.hits.front().point), -45.0, 1e-3);
    // Mesh vertices are in the child's local space: unit scale, world axes, so they equal world offsets.
    EXPECT_NEAR(glm::length(w.mesh().vertices()[1] - w.cone.hits.front().point), 0.0f, 1e-4f);

    // The father goes from 90 to 180 degrees, a turn of 90, which carries the child from 0 to 90.
    // Ray 180 then points along +x.
    w.owner.setEulerAngles(Vec3(0, 180, 0));
    w.step();
    EXPECT_NEAR(yawOf(w.cone.hits[180].point), 90.0, 1e-3);
}

// Leaving the state does not remove the child, and entering again creates a second one with its
// own mesh. `go` and `mesh` refer to the newest child.
TEST(DynamicVisionConeFov, EveryEnterAddsAnotherChild) {
    Cone w;
    w.other();
    w.step();
    SceneObject* first = w.cone.go.get();
    w.brain.sendEvent("LEAVE");
    w.brain.sendEvent("BACK");
    w.step();
    ASSERT_EQ(w.fovChildren().size(), 2u);
    EXPECT_NE(w.cone.go.get(), first);
    // The older child keeps its last mesh and is no longer updated.
    const Mesh& old = first->getComponent<MeshFilter>()->mesh();
    EXPECT_EQ(old.vertexCount(), 361);
    // Changing the quality makes the two meshes distinguishable: the current one drops to 90 + 1 =
    // 91 vertices while the old one stays at 361.
    w.cone.quality = 1;
    w.step();
    EXPECT_EQ(old.vertexCount(), 361);
    EXPECT_EQ(w.mesh().vertexCount(), 91);
}

// Casting happens in the ordinary update here, but the mesh and the forced finish belong to the
// late update. With nobody asking for late updates the mesh stays empty and forceFinish has no
// effect.
TEST(DynamicVisionConeFov, PerFrameWithoutLateUpdatesTracksTheTargetButBuildsNoMesh) {
    Cone w(updateType::PerFrame);
    SceneObject& player = w.box("Player", Vec3(0, 0, 8), Vec3(1, 2, 1));
    w.targetVar(&player);
    w.step();
    EXPECT_FALSE(w.brain.lateUpdatesRequested());
    EXPECT_FALSE(w.brain.fixedUpdatesRequested());
    EXPECT_TRUE(w.inside());
    player.setPosition(Vec3(0, 0, -8));
    w.step();
    EXPECT_FALSE(w.inside());
    // (3, 0, 6) is about 26.6 degrees to the right, well inside the 45 degree half angle.
    player.setPosition(Vec3(3, 0, 6));
    w.step();
    EXPECT_TRUE(w.inside());

    w.cone.forceFinish = true;
    w.step(3);
    EXPECT_EQ(w.mesh().vertexCount(), 0);
    EXPECT_FALSE(w.cone.finished());
    EXPECT_TRUE(w.cone.meshRenderer->enabled);
}

// Late updates are requested for the whole machine, not per action. One other action in the state
// that asks for them is enough for the cone to build its mesh, even in PerFrame mode.
TEST(DynamicVisionConeFov, AnotherActionsLateUpdateRequestDrivesTheMesh) {
    Cone w(updateType::PerFrame);
    SetPositionToSelf& follow = w.add<SetPositionToSelf>();
    follow.lateUpdate = true;
    follow.everyFrame = true;
    follow.gameObject = Ref<SceneObject>(&w.object("Marker"));
    w.step();
    EXPECT_TRUE(w.brain.lateUpdatesRequested());
    EXPECT_EQ(w.mesh().vertexCount(), 361);
}

TEST(DynamicVisionConeFov, PerPhysicsStepCastsOnlyInPhysicsSteps) {
    Cone w(updateType::PerPhysicsStep);
    // A physics step of 10 seconds cannot come due within three frames. Until one does, there are
    // no records and insideFov keeps the true it started with, so entering the state writes
    // nothing to it.
    w.engine.time().fixedDeltaTime = 10;  // no physics step for a while
    w.step(3);
    EXPECT_TRUE(w.brain.fixedUpdatesRequested());
    EXPECT_TRUE(w.cone.hits.empty());
    EXPECT_TRUE(w.inside());
    w.engine.time().fixedDeltaTime = 0.02;
    w.step();
    EXPECT_EQ(w.cone.hits.size(), 360u);
    EXPECT_FALSE(w.inside());
}

// While the ray count stays the same the vertex buffer keeps its address. At quality 2 there are
// 180 rays and 179 triangles; the last triangle starts at index 178 * 3 = 534 and joins vertices
// 0, 179 and 180.
TEST(DynamicVisionConeFov, RayCountChangeRebuildsTheMesh) {
    Cone w;
    w.step();
    const Vec3* storage = w.cone.newVertices.data();
    w.step();
    EXPECT_EQ(w.cone.newVertices.data(), storage);  // same count: buffers reused
    w.cone.quality = 2;
    w.step();
    const Mesh& m = w.mesh();
    EXPECT_EQ(m.vertexCount(), 181);
    EXPECT_EQ(m.triangleCount(), 179);
    EXPECT_EQ(m.triangles()[534], 0);
    EXPECT_EQ(m.triangles()[535], 179);
    EXPECT_EQ(m.triangles()[536], 180);
    EXPECT_EQ(m.uv().size(), 181u);
}

// The cone does not send its unchanged triangles again while the mesh is as it left it; triangles that
// other code put into the mesh are replaced by the fan's at the next update.
TEST(DynamicVisionConeFov, TrianglesSetByOthersAreReplacedAtTheNextUpdate) {
    Cone w;
    w.step();
    const std::vector<int> fan(w.mesh().triangles().begin(), w.mesh().triangles().end());
    w.step();
    ASSERT_EQ(std::vector<int>(w.mesh().triangles().begin(), w.mesh().triangles().end()), fan);
    std::vector<int> reversed = fan;
    // Swapping two corners of each triangle reverses the winding but keeps the number of indices.
    // A check that compared only sizes would miss this change.
    for (size_t t = 0; t < reversed.size(); t += 3) std::swap(reversed[t + 1], reversed[t + 2]);
    ASSERT_TRUE(w.cone.mesh->setTriangles(reversed));
    w.step();
    EXPECT_EQ(std::vector<int>(w.mesh().triangles().begin(), w.mesh().triangles().end()), fan);
}

// A status outside the list leaves the renderer's material as it is. At enter that means none, and
// later it means the last valid choice, both above the range (7) and below it (-1).
TEST(DynamicVisionConeFov, StatusPicksTheMaterial) {
    Cone w;
    std::vector<MaterialRef> mats;
    for (int k = 0; k < 5; ++k) {
        mats.push_back(std::make_shared<Material>(Material{"m" + std::to_string(k)}));
        w.cone.material.add(mats.back());
    }
    w.cone.status.bind(w.var("status", 7));
    w.step();
    EXPECT_EQ(w.cone.meshRenderer->material, nullptr);  // out of range at enter: none yet
    w.brain.setVariable("status", 2);
    w.step();
    EXPECT_EQ(w.cone.meshRenderer->material, mats[2]);
    w.brain.setVariable("status", 7);
    w.step();
    EXPECT_EQ(w.cone.meshRenderer->material, mats[2]);
    w.brain.setVariable("status", -1);
    w.step();
    EXPECT_EQ(w.cone.meshRenderer->material, mats[2]);
    w.brain.setVariable("status", 4);
    w.step();
    EXPECT_EQ(w.cone.meshRenderer->material, mats[4]);
}

TEST(DynamicVisionConeFov, MaterialAtEnterFollowsStatus) {
    Cone w;
    auto idle = std::make_shared<Material>(Material{"Idle"});
    auto alert = std::make_shared<Material>(Material{"Alert"});
    w.cone.material.add(idle);
    w.cone.material.add(alert);
    w.cone.status = 1;
    w.cone.updateTypeSelect = updateType::PerFrame;  // no late update: only the enter's choice shows
    w.step();
    EXPECT_EQ(w.cone.meshRenderer->material, alert);
}

// The finishing frame disables the renderer and sends FINISHED once. Mesh and insideFov are left
// at their last values, so a reader of insideFov can still see true after the target has gone.
TEST(DynamicVisionConeFov, ForceFinishHidesTheConeAndFinishes) {
    Cone w;
    SceneObject& player = w.box("Player", Vec3(0, 0, 8), Vec3(1, 2, 1));
    w.targetVar(&player);
    w.cone.forceFinish.bind(w.var("hide", false));
    w.step();
    EXPECT_TRUE(w.inside());
    w.brain.setVariable("hide", true);
    w.step();
    EXPECT_TRUE(w.cone.finished());
    EXPECT_FALSE(w.cone.meshRenderer->enabled);
    EXPECT_EQ(w.events("FINISHED"), 1);
    player.setPosition(Vec3(0, 0, -8));
    w.step();
    EXPECT_TRUE(w.inside());  // no more casts
    EXPECT_EQ(w.mesh().vertexCount(), 361);
}

// Without an object the action logs once per enter, not once per frame, as the second step shows.
// It still writes false to insideFov and creates no child.
TEST(DynamicVisionConeFov, NoObjectAtEnterLogsAndReportsFalse) {
    Cone w;
    w.cone.gameObject.setNone();
    w.step(2);
    EXPECT_FALSE(w.inside());
    EXPECT_TRUE(w.cone.hits.empty());
    EXPECT_EQ(w.engine.log().count("DynamicVisionConeFov in state \"Run\" of machine \"Brain\" on Enemy: gameObject "
                                   "resolves to no object; no vision cone this time, insideFov is false"),
              1);
    for (auto& o : w.engine.allObjects()) EXPECT_NE(o->name(), "FOV");
}

TEST(DynamicVisionConeFov, DestroyedFatherStopsTheConeQuietly) {
    Cone w;
    SceneObject& seer = w.object("Seer");
    w.cone.gameObject.setObject(&seer);
    w.step();
    // The object that carries the cone goes away while the state is still running. The following
    // updates must cope with that and leave no records behind.
    seer.destroy();
    w.step(2);
    EXPECT_TRUE(w.cone.hits.empty());
    EXPECT_FALSE(w.inside());
}

// 90 degrees at 100000 rays per degree would be nine million rays, so the count is capped at
// kMaxRays. The error is logged once although two frames ran, and PerFrame mode avoids building a
// mesh of that size.
TEST(DynamicVisionConeFov, HugeRayCountIsCut) {
    Cone w(updateType::PerFrame);
    w.cone.quality = 100000;
    w.step(2);
    EXPECT_EQ(w.cone.hits.size(), size_t(DynamicVisionConeFov::kMaxRays));
    int errors = 0;
    for (auto& l : w.engine.log().lines()) errors += l.level == LogLevel::Error;
    EXPECT_EQ(errors, 1);
}

TEST(DynamicVisionConeFov, DebugDrawingShowsEveryRay) {
    Cone w;
    w.cone.raysGizmosEnabled = true;
    w.step();
    // Drawing only reads the records of the last cast: one sphere at each point and one line from
    // the child to it. It therefore has to follow a step.
    w.brain.drawDebug();
    DebugDraw& draw = w.engine.system<DebugDraw>();
    EXPECT_EQ(w.cone.sizeOfList, 360);
    ASSERT_EQ(draw.spheres().size(), 360u);
    ASSERT_EQ(draw.lines().size(), 360u);
    EXPECT_EQ(draw.spheres()[0].radius, 0.04f);
    EXPECT_TRUE(draw.spheres()[0].solid);
    EXPECT_EQ(draw.spheres()[0].color, colors::yellow);
    EXPECT_EQ(draw.lines()[359].to, w.cone.hits[359].point);
    EXPECT_EQ(draw.lines()[359].from, w.cone.go->position());

    // Empties the list first, so that the spheres of the earlier call cannot be mistaken for new
    // ones.
    draw.clear();
    w.cone.raysGizmosEnabled = false;
    w.brain.drawDebug();
    EXPECT_TRUE(draw.spheres().empty());
}

namespace {

// Stricter than ==: it tells 0.0 from -0.0, which == treats as equal, and it accepts identical NaN
// patterns.
bool sameBits(Vec3 a, Vec3 b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A room of boxes (some turned), pillars and a person with a body, around an enemy that turns and tilts.
struct Room : Cone {
    Room() {
        // Steps of 0.8 radians, about 46 degrees, spread the eight crates around the whole circle,
        // so the enemy meets some at every heading. Height, width and rotation vary to give the
        // rays different faces to strike.
        for (int k = 0; k < 8; ++k) {
            const float a = 0.8f * static_cast<float>(k);
            SceneObject& b = box("Crate", Vec3(6 * std::sin(a), 0.3f * static_cast<float>(k % 3), 6 * std::cos(a)),
                                 Vec3(1.0f + 0.2f * static_cast<float>(k), 2, 0.5f));
            if (k % 3 == 0) b.setEulerAngles(Vec3(0, 25.0f * static_cast<float>(k), 0));
        }
        box("Wall", Vec3(0, 0, 11), Vec3(30, 4, 0.2f));
        for (float x : {-3.0f, 2.5f}) object("Pillar", Vec3(x, 0, 4)).addComponent<CapsuleCollider>().radius = 0.3f;
        object("Ball", Vec3(1, 0.5f, 8)).addComponent<SphereCollider>();
        SceneObject& person = object("Person", Vec3(-1.5f, 0, 7));
        // The body makes some records go through the rigid body when the struck object is looked
        // up.
        person.addComponent<Rigidbody>();
        person.addComponent<CapsuleCollider>();
    }
};

}  // namespace

// Every record of the last cast against a single ray along that ray's direction, with the directions those of
// angleAxis(currentAngle, up) * forward, the angle accumulated ray by ray. Returns how many rays struck.
int expectSingleRaysRecords(Cone& w, float maxDistance = 15.0f) {
    // This holds only with the tag filter off, because the filter moves the points of untagged
    // hits to the far end and a plain raycast knows nothing of that.
    Physics& physics = w.engine.system<Physics>();
    const SceneObject& fov = *w.cone.go;
    const Vec3 origin = fov.position(), up = fov.up(), forward = fov.forward();
    const float step = 1.0f / static_cast<float>(w.cone.quality.value());
    // The integer division has to come before the conversion to float, or odd angles would start
    // half a degree off.
    float angle = static_cast<float>(-(w.cone.fovAngle.value() / 2));
    int struck = 0;
    Vec3 dir(0.0f);
    for (size_t k = 0; k < w.cone.hits.size(); ++k) {
        dir = angleAxis(angle, up) * forward;
        // Added after the direction is taken, as in the action. When the loop ends, `angle` is one
        // step past the last ray, for example 45 instead of 44.75, and currentAngle must equal
        // that.
        angle += step;
        RaycastHit single;
        const bool hit = physics.raycast(origin, dir, single, maxDistance, w.cone.rayLayerMask());
        if (!hit) single.point = origin + dir * maxDistance;
        struck += hit;
        const RaycastHit& got = w.cone.hits[k];
        EXPECT_EQ(got.collider.get(), single.collider.get()) << "ray " << k;
        EXPECT_TRUE(sameBits(got.point, single.point) && sameBits(got.normal, single.normal) &&
                    std::memcmp(&got.distance, &single.distance, sizeof(float)) == 0)
            << "ray " << k;
        // Stops at the first mismatch, which would otherwise be reported again for hundreds of
        // rays.
        if (testing::Test::HasFailure()) break;
    }
    EXPECT_TRUE(sameBits(w.cone.direction, dir));
    EXPECT_EQ(w.cone.currentAngle, angle);
    return struck;
}

// The fan is cast in one go; every record must be what a single ray along that ray's direction gives.
TEST(DynamicVisionConeFov, EveryRecordIsTheSingleRaysRecord) {
    Room w;
    w.cone.quality = 3;
    // The first step creates the child that the direct CastRays() calls below cast from.
    w.step();
    for (int turn = 0; turn < 12; ++turn) {
        SCOPED_TRACE(turn);
        // Every fourth turn also tilts the enemy by 10 degrees, so the fan's up axis is not always
        // the world's.
        w.owner.setEulerAngles(Vec3(turn % 4 == 3 ? 10.0f : 0.0f, 37.0f * static_cast<float>(turn), 0));
        w.cone.CastRays();
        ASSERT_EQ(w.cone.hits.size(), 270u);
        // Guards against a comparison made up of misses only, which would say little about the
        // records of struck colliders.
        EXPECT_GT(expectSingleRaysRecords(w), 0);
    }
}

// A cast whose inputs and world are those of the last one keeps its records; anything a ray could see that
// changes makes it cast again.
TEST(DynamicVisionConeFov, RecordsFollowEveryChange) {
    Room w;
    SceneObject& wall = w.box("Near wall", Vec3(0, 0, 3), Vec3(2, 2, 0.2f));
    SceneObject& trigger = w.box("Trigger", Vec3(-1, 0, 2), Vec3(1, 2, 0.2f));
    trigger.getComponent<BoxCollider>()->isTrigger = true;
    w.step();
    SCOPED_TRACE("start");
    expectSingleRaysRecords(w);
    // The changes build on each other and run in this order. Some must leave the records as they
    // were, such as setting a wall where it already is, and others must bring about a new cast.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"nothing", [] {}},
        {"a wall moves", [&] { wall.setPosition(Vec3(0.5f, 0, 2)); }},
        {"a wall is set where it is", [&] { wall.setPosition(wall.position()); }},
        {"a wall changes layer", [&] { wall.setLayer(2); }},
        {"the wall's collider grows",
         [&] {
             // The size is assigned directly to the field, so markChanged() has to follow to
             // announce the change.
             wall.getComponent<BoxCollider>()->size = Vec3(4, 2, 0.2f);
             wall.getComponent<BoxCollider>()->markChanged();
         }},
        {"triggers are no longer struck", [&] { w.engine.system<Physics>().queriesHitTriggers = false; }},
        {"the wall goes", [&] { wall.setActive(false); }},
        {"the enemy moves", [&] { w.owner.setPosition(Vec3(0.5f, 0, -1)); }},
        {"the length changes", [&] { w.cone.fovMaxDistance = 6.0f; }},
        {"the mask changes", [&] { w.cone.layerMask.add(0); }},
        {"the enemy turns", [&] { w.owner.setEulerAngles(Vec3(0, 30, 0)); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        change();
        w.step();
        expectSingleRaysRecords(w, w.cone.fovMaxDistance.value());
        // Later changes start from the state left by the earlier ones, so going on after a failure
        // would only repeat it.
        if (testing::Test::HasFailure()) return;
    }
}

// The cone computes its fan's vertices and normals itself: the vertices must be inverseTransformPoint() of the
// records bit for bit, the normals the mesh's own recalculateNormals() to within an ulp.
TEST(DynamicVisionConeFov, FanVerticesAndNormalsAreTheMeshsOwn) {
    Room w;
    // The counts go from 360 to 90, 270 and 630 rays, so the buffers both shrink and grow on one
    // and the same cone.
    for (int quality : {4, 1, 3, 7}) {
        w.cone.quality = quality;
        w.owner.setEulerAngles(Vec3(5, 20.0f * static_cast<float>(quality), 0));
        // Kept for the last quality because the scale stays in force afterwards. It is set after
        // the enter, so the child inherits it and its local space no longer has unit scale.
        if (quality == 7) w.owner.setLocalScale(Vec3(2, 1, 0.5f));  // the division by scale
        w.step();
        const Mesh& m = w.mesh();
        const SceneObject& fov = *w.cone.go;
        ASSERT_EQ(m.vertexCount(), static_cast<int>(w.cone.hits.size()) + 1);
        for (size_t k = 1; k < m.vertices().size(); ++k)
            ASSERT_TRUE(sameBits(m.vertices()[k], fov.inverseTransformPoint(w.cone.hits[k - 1].point)))
                << "quality " << quality << " vertex " << k;
        // A second mesh with the same vertices and triangles computes its normals the general way.
        // The tolerance of 1.2e-7 is about one float step at 1.0.
        Mesh reference;
        reference.setVertices(m.vertices());
        reference.setTriangles(m.triangles());
        reference.recalculateNormals();
        ASSERT_EQ(m.normals().size(), reference.normals().size());
        for (size_t k = 0; k < m.normals().size(); ++k)
            for (int a = 0; a < 3; ++a)
                ASSERT_NEAR(m.normals()[k][a], reference.normals()[k][a], 1.2e-7f)
                    << "quality " << quality << " vertex " << k;
    }
}

// A struck object seen through a body is found again after the collider is moved under another body.
TEST(DynamicVisionConeFov, StruckObjectFollowsReparenting) {
    Cone w;
    // A, B and the part all stand at the same place, so reparenting moves nothing. The record has
    // to change because of the hierarchy alone, and in the last step because of a new body alone.
    SceneObject& a = w.object("A", Vec3(0, 0, 8));
    a.addComponent<Rigidbody>();
    SceneObject& b = w.object("B", Vec3(0, 0, 8));
    SceneObject& part = w.object("Part", Vec3(0, 0, 8));
    part.addComponent<BoxCollider>();
    part.setParent(&a);
    w.step();
    EXPECT_EQ(w.cone.hits[180].transform(), &a);
    part.setParent(&b);
    w.step();
    EXPECT_EQ(w.cone.hits[180].transform(), &part);  // B has no body: the collider's own object
    b.addComponent<Rigidbody>();
    w.step();
    EXPECT_EQ(w.cone.hits[180].transform(), &b);
}
