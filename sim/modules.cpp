// Every module's component kinds and actions, in one place: adding a module is one line here.
#include "Touch Controls/register.h"
#include "actions/register.h"
#include "ads/register.h"
#include "camera/register.h"
#include "front_ends/register.h"
#include "platform/fsm/action_registry.h"
#include "platform/input/ui.h"
#include "platform/nav/navigation.h"
#include "platform/physics/colliders.h"
#include "platform/render/mesh.h"
#include "platform/render/nav_agent.h"
#include "platform/render/render_components.h"
#include "sim/catalog.h"
#include "sim/scene_loader.h"

namespace sim {

namespace {

// A renderer's material is an asset of the scene, named in its "material" key.
void registerRunnerExtras(Catalog& c) {
    // An entry names a component kind, a key, the function that applies the key's value, and a
    // description. The function casts without a check, so it must be called only with a component
    // of the kind named beside it.
    c.extras.push_back({"MeshRenderer", "material",
                        [](platform::Component& comp, const Json& j, const JsonPath& path, SceneBuild& build) {
                            auto& r = static_cast<platform::MeshRenderer&>(comp);
                            if (j.is_null()) return r.material.reset();
                            // The lines below count on fail() not returning: get<std::string>()
                            // needs a string.
                            if (!j.is_string()) build.fail(path, "expected a material name, found " + kindName(j));
                            r.material = build.material(j.get<std::string>());
                            if (!r.material) build.fail(path, "no material " + j.dump() + " in this scene");
                        },
                        "material name (of the scene's \"materials\"), or null"});
    // A navigation agent given a destination walks there (its velocity follows).
    c.extras.push_back(
        {"NavAgent", "destination",
         [](platform::Component& comp, const Json& j, const JsonPath& path, SceneBuild& build) {
             // The order matters: the array's type and size are tested before its elements are
             // touched, and each element must fit a float before it is converted.
             if (!j.is_array() || j.size() != 3 || !fitsFloat(j[0]) || !fitsFloat(j[1]) || !fitsFloat(j[2]))
                 build.fail(path, "expected [x, y, z] (finite numbers within about 3.4e38), found " + j.dump());
             static_cast<platform::NavAgent&>(comp).setDestination(
                 {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()});
         },
         "[x, y, z]: walks there at its speed"});
}

}  // namespace

// Fills the one catalog that the listings, the descriptions and the scenario reader share, so a
// kind or action missing here is unknown to all three. Kinds go to `components` and actions to
// `actions`; a module that has both, such as the touch controls, takes both.
void registerAll(Catalog& c) {
    platform::registerPhysicsComponents(c.components);
    platform::registerRenderComponents(c.components);
    platform::registerInputComponents(c.components);
    platform::registerFsmComponents(c.components);
    platform::registerNavComponents(c.components);
    platform::registerStockActions(c.actions);
    // The game's modules.
    registerTouchControls(c.components, c.actions);
    registerCameraComponents(c.components);
    registerGameActions(c.actions);
    registerAdComponents(c.components);
    registerFrontEnds(c.components);
    registerRunnerExtras(c);
}

}  // namespace sim
