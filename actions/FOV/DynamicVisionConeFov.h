#pragma once
// An enemy's sight: a horizontal fan of rays cast from a child "FOV" of the seeing object, one hit record per
// ray, a bool that says whether the target was the first thing a ray struck, and the fan drawn as a flat mesh
// whose material shows the machine's `status`.
//
// Hooks: preprocess asks the machine for physics-step or after-updates hooks by `updateTypeSelect`; enter
// makes a new "FOV" child with a mesh and a renderer (every enter makes another: earlier children stay with
// their last mesh); the cast runs in the hook that `updateTypeSelect` names; every after-updates hook the
// machine receives rebuilds the mesh and the material from the last cast, and honours `forceFinish`.
//
// Decisions of our own:
// - Tag filter (`useTag` with a non-empty `filterTag`): the cone sees only objects that carry filterTag.
//   The layer mask is applied first, by the cast itself; a ray whose struck object does not carry filterTag
//   then has its point moved to the far end, so the drawn cone runs on through that object. The record keeps
//   its collider, so the inside-the-cone decision still counts what the ray struck. With `useTag` off, or
//   filterTag none or empty, the filter is off.
// - A `gameObject` that resolves to no object at enter: an error line, no child, `insideFov` false; every
//   cast of that entry then records no ray and writes false.
// - A ray count above kMaxRays (fovAngle x quality) is cut to kMaxRays with an error line once per enter, so
//   that a mistyped quality cannot exhaust memory.
//
// Cost. The rays go to the physics as one fan (Physics::raycastFan), every record exactly what a single ray
// along its direction gives. A cast remembers what it was made from (the child's pose and axes, the ray
// count and angles, length, mask, the global trigger setting and the physics' change count): when none of
// it changed, the records are kept as they are (not with the tag filter on, as tags are not watched); when
// only the axes stayed, the directions are. The mesh is built by a FanMeshBuilder from the records' points:
// the vertices are made at every update from the points and the child's transform as they are then (whoever
// changed them), the texture coordinates and normals only when some vertex changed; the upload to the mesh
// runs at every update.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/fsm/fsm.h"
#include "platform/physics/physics.h"
#include "platform/render/fan_mesh.h"
#include "platform/render/mesh.h"

// When the rays are cast; stored as its integer.
enum class updateType { PerFrame = 0, PerPhysicsStep = 1, AfterUpdates = 2 };

template <>
struct platform::EnumNames<updateType> {
    static constexpr std::array<platform::EnumName, 3> values{
        {{"PerFrame", 0}, {"PerPhysicsStep", 1}, {"AfterUpdates", 2}}};
};

class DynamicVisionConeFov : public platform::StateAction {
    PLATFORM_ACTION(DynamicVisionConeFov)
public:
    static constexpr std::string_view kCategory = "FOV";
    static constexpr std::string_view kDescription =
        "Visually create a FOV mesh and set bool if target is inside gameobject FOV.";
    static constexpr int kMaxRays = 1 << 16;

    // ---- parameters, in editor order ----
    platform::OwnerOrObject gameObject;
    platform::IntVar quality;
    platform::IntVar fovAngle;
    platform::FloatVar fovMaxDistance;
    platform::IntVarArray layerMask;
    platform::BoolVar invertMask;
    platform::BoolVar useTag;
    platform::StringVar filterTag;
    platform::IntVar status;
    platform::MaterialVarArray material;
    platform::ObjectVar target;
    platform::StringVar tag;
    platform::BoolVar insideFov;
    updateType updateTypeSelect = updateType::PerFrame;
    platform::BoolVar forceFinish;
    platform::BoolVar raysGizmosEnabled;
    platform::ColorVar debugColor;

    template <class V>
    void params(V& p) {
        p("gameObject", gameObject);
        p("quality", quality).section("Setup");
        p("fovAngle", fovAngle);
        p("fovMaxDistance", fovMaxDistance);
        p("layerMask", layerMask).section("General Filter").tooltip("Pick only from these layers. 0 is off");
        p("invertMask", invertMask).tooltip("Invert the mask, so you pick from all layers except those defined above.");
        p("useTag", useTag);
        p("filterTag", filterTag).tooltip("Filter by tag. First mask then tag.");
        p("status", status)
            .section("status")
            .tooltip(
                "Set the status by int. This int = material index. The status int is linked to the amount "
                "of materials used. Change the int in Game Mode to change the material. For example: 0 = "
                "Idle, 2 = Suspicious 4 = Alert. etc...");
        p("material", material).tooltip("Set the material you will use");
        p("target", target)
            .section("Optional Target Setup")
            .tooltip("Your agent - player or npc - If empty tag filter will be active");
        p("tag", tag).title("or by Tag").tooltip("Your agent - player or npc by tag if target object is empty");
        p("insideFov", insideFov).section("Output").tooltip("Will set bool to true or false");
        p("updateTypeSelect", updateTypeSelect).section("Update Setup").tooltip("When to cast the ray");
        p("forceFinish", forceFinish);
        p("raysGizmosEnabled", raysGizmosEnabled).section("Debug");
        p("debugColor", debugColor).tooltip("The color to use for the draw debug.");
    }

    // ---- working state ----
    // One record per ray of the last cast, in ray order (left edge to right edge); its storage is kept.
    std::vector<platform::RaycastHit> hits;
    platform::Ref<platform::SceneObject> father;
    platform::Ref<platform::SceneObject> go;
    int numRays = 0;
    float currentAngle = 0;
    platform::Vec3 direction{0.0f, 0.0f, 1.0f};
    platform::RaycastHit hit;

    // Mesh side. The mesh is shared with the child's MeshFilter, so it never dangles.
    std::shared_ptr<platform::Mesh> mesh;
    platform::Ref<platform::MeshRenderer> meshRenderer;
    std::vector<platform::Vec3> newVertices;
    std::vector<platform::Vec2> newUV;
    std::vector<int> newTriangles;
    int i = 0;
    int v = 0;
    int sizeOfList = 0;

    // ---- hooks ----
    void reset() override;
    void preprocess() override;
    void enter() override;
    void update() override;
    void fixedUpdate() override;
    void lateUpdate() override;
    void drawDebug() override;

    // ---- own operations ----
    void CastRays();
    void Output();
    void UpdateMesh();
    void UpdateMeshMaterial();

    // The mask the rays use, from the current `layerMask` and `invertMask`.
    int32_t rayLayerMask() const;
    // What the last cast was made of, for casting the same fan elsewhere (benchmarks set other kernels
    // against it): its origin, length, mask and ray directions.
    platform::Vec3 castOrigin() const { return last_.origin; }
    float castDistance() const { return last_.maxDistance; }
    int32_t castMask() const { return last_.mask; }
    std::span<const platform::Vec3> castDirections() const { return directions_; }

private:
    // The tag filter is on (useTag with a filterTag that is set and not empty).
    bool filterOn() const;
    // With the filter on: the ray's struck object does not carry filterTag.
    bool filteredOut(const platform::RaycastHit& record) const;
    // The rays' angles depend only on fovAngle and quality: their rotations' half-angle cosines and sines are
    // kept until those change.
    void prepareAngles(float start, float step, size_t count);

    // What the last cast was made from (see CastRays).
    struct CastInputs {
        platform::Vec3 origin{0.0f}, forward{0.0f}, up{0.0f};
        float maxDistance = 0;
        int32_t mask = 0;
        size_t count = 0;
        uint64_t angles = 0;            // anglesSerial_
        uint64_t world = ~uint64_t(0);  // Physics::changeCount()
        bool hitTriggers = false;
    };

    bool rayCountReported_ = false;
    CastInputs last_;
    bool lastFiltered_ = false;
    const platform::RaycastHit* lastHits_ = nullptr;  // hits' storage when the fan last filled it
    uint64_t anglesSerial_ = 0;                       // grows whenever the angle tables are made anew
    std::vector<platform::Vec3> directions_;
    std::vector<float> angleCos_, angleSin_;
    std::vector<uint8_t> struck_;  // per ray of the last cast, whether it struck
    platform::FanMeshBuilder meshBuilder_;
    float angleStart_ = 0, angleStep_ = 0, endAngle_ = 0;
};
