#pragma once
// Navigation: a navigation mesh built from the scene's static colliders when a scene with NavMeshSettings
// loads, and the crowd that walks the scene's NavAgents on it (paths, steering, avoidance between agents).
//
// The mesh comes from the Recast build of the colliders' solid shapes (boxes as boxes, spheres and capsules as
// their bounding boxes): ground the agent fits on (radius, height, slope, climb of the settings) becomes
// walkable polygons; walls, furniture and gaps narrower than the agent do not. Colliders that move do not
// shape it: triggers, colliders of a Rigidbody, of a NavAgent's object or a CharacterController.
//
// The mesh is built in tiles, on a few threads while a scene loads (the tiles touch nothing but the collected
// geometry; the result does not depend on how the work was shared).
//
// Agents are walked inside the physics step (before the components' physics-step hooks), at the fixed step,
// so a run is deterministic. A destination off the mesh is replaced by the nearest mesh point (one error line
// when it is farther than the agent's radius); one that no path reaches leaves the agent standing with
// pathStatus PathPartial; no mesh near it at all gives PathInvalid. An agent moved by anyone else (a step,
// a script) is placed again where it was put.
#include <memory>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/render/nav_agent.h"

namespace platform {

// The scene's navigation settings; the mesh is built while one is active, and dropped with it.
class NavMeshSettings : public Component {
    PLATFORM_COMPONENT(NavMeshSettings)
public:
    float agentRadius = 0.4f;
    float agentHeight = 2.0f;
    float maxSlope = 45.0f;    // degrees
    float maxClimb = 0.4f;     // highest ledge an agent steps up
    float cellSize = 0.1f;     // horizontal resolution of the build
    float cellHeight = 0.05f;  // vertical resolution
    LayerMask layers{-1};      // colliders on these layers shape the mesh
    int maxAgents = 128;

    template <class V>
    void fields(V& v) {
        v("agentRadius", agentRadius);
        v("agentHeight", agentHeight);
        v("maxSlope", maxSlope);
        v("maxClimb", maxClimb);
        v("cellSize", cellSize);
        v("cellHeight", cellHeight);
        v("layers", layers);
        v("maxAgents", maxAgents);
    }
    void onEnable() override;
    void onDisable() override;
};

class Navigation : public System {
public:
    explicit Navigation(Engine& engine);
    ~Navigation() override;

    // Builds the mesh from the colliders now (a request by NavMeshSettings is built at the next physics step).
    // False, with an error line, when nothing walkable was found or the settings cannot be used.
    bool build(const NavMeshSettings& settings);
    void clear();
    bool hasMesh() const;
    // Milliseconds the last build took, and its polygon count.
    double lastBuildMs() const { return buildMs_; }
    int polygonCount() const;

    // The nearest mesh point within `reach` (horizontally) of p; false when there is none.
    bool nearestPoint(Vec3 p, float reach, Vec3& out) const;
    // Whether a path on the mesh joins the mesh points nearest to `from` and `to` (within `reach`).
    bool pathExists(Vec3 from, Vec3 to, float reach = 2.0f) const;
    // The mesh as triangles (three points each), for pictures.
    void meshTriangles(std::vector<Vec3>& out) const;
    // The agent's path from where it stands to its target (its corners), for pictures; false when it has none.
    bool agentPath(const NavAgent& agent, std::vector<Vec3>& out) const;

    // Walks the agents one step of `dt` seconds (the physics step does this itself).
    void walk(float dt);

    void physicsStep() override;

    // Engine-internal: NavMeshSettings (de)activation.
    void request(NavMeshSettings& settings);
    void release(NavMeshSettings& settings);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Ref<NavMeshSettings> pending_;
    double buildMs_ = 0;
};

class ComponentRegistry;
// NavMeshSettings.
void registerNavComponents(ComponentRegistry& registry);

}  // namespace platform
