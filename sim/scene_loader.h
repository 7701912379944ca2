#pragma once
// Scene files: objects with their components, built through the component registry and each kind's one
// field list. A build runs in three passes so that references can name any object of the scene: every
// object first, then every component, then every field (and state machine).
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/engine.h"
#include "platform/render/material.h"
#include "sim/catalog.h"
#include "sim/json_file.h"

namespace sim {

struct SceneFile {
    std::string file;  // as messages name it
    std::string name;  // the scene's name
    Json root;
};

// Reads and checks the top-level form; the objects are checked by validateScene.
SceneFile readSceneFile(const std::filesystem::path& path);

// One build of one scene into an engine (inside that scene's builder).
class SceneBuild {
public:
    // A bound on the objects one scene file makes, so that copies of copies cannot exhaust memory.
    static constexpr int kMaxObjects = 1000000;

    SceneBuild(platform::Engine& engine, const SceneFile& scene, const Catalog& catalog);

    // Creates every object and component and reads every field. Throws BadInput on the first fault.
    void run();

    // The object at a path of names from one of this scene's roots, or nullptr.
    platform::SceneObject* find(std::string_view path) const;
    // The scene's material of that name, or null.
    platform::MaterialRef material(std::string_view name) const;
    const std::vector<platform::SceneObject*>& roots() const { return roots_; }
    const SceneFile& scene() const { return scene_; }
    const Catalog& catalog() const { return catalog_; }
    [[noreturn]] void fail(const JsonPath& path, const std::string& message) const;
    // Something legal but probably not meant: "file: place: warning: message", gathered for the caller.
    void warn(const JsonPath& path, const std::string& message);
    const std::vector<std::string>& warnings() const { return warnings_; }

private:
    struct ObjectEntry {
        platform::SceneObject* object;
        const Json* json;
        JsonPath path;
    };
    struct ComponentEntry {
        platform::Component* component;
        const platform::ComponentKind* kind;
        const Json* json;
        JsonPath path;
        bool rect = false;  // the object's "rect", read as its RectTransform's fields
    };

    void readMaterials();
    void createObject(const Json& json, const JsonPath& path, platform::SceneObject* parent);
    void createCopy(const Json& json, const JsonPath& path, platform::SceneObject* parent, platform::Vec3 offset);
    void createComponents(const ObjectEntry& entry);
    void readFields(const ComponentEntry& entry);

    platform::Engine& engine_;
    const SceneFile& scene_;
    const Catalog& catalog_;
    std::vector<std::pair<std::string, platform::MaterialRef>> materials_;
    std::vector<platform::SceneObject*> roots_;
    // The names made so far under each parent (null: the roots), to warn of a second one in one look-up.
    std::set<std::pair<const platform::SceneObject*, std::string>> siblingNames_;
    std::vector<ObjectEntry> objects_;
    std::vector<ComponentEntry> components_;
    int made_ = 0;                // objects made so far, copies included
    double enclosingCopies_ = 1;  // copies of the enclosing objects still being made, counting this one
    std::vector<std::string> warnings_;
};

// Builds the scene in a scratch engine and throws it away: every fault a real load would meet, before the
// first frame. No hook of any component runs.
// Warnings go to `warnings` when given.
void validateScene(const SceneFile& scene, const Catalog& catalog, std::vector<std::string>* warnings = nullptr);

// A builder for Engine::addScene. A fault at load time (the file was validated, so only a kind that
// refuses its data at run time) is logged as an error line; the objects built so far stay.
platform::SceneBuilder sceneBuilder(const SceneFile& scene, const Catalog& catalog);

// Every event name the scene's machines declare: transition events, global ones, event parameters of
// actions, and the built-in "FINISHED" (fsm_loader.cpp). For warnings about names nothing declares.
std::vector<std::string> declaredEvents(const SceneFile& scene, const Catalog& catalog);

// State machines in scene files (fsm_loader.cpp).
void loadStateMachine(platform::Component& machine, const Json& json, const JsonPath& path, SceneBuild& build);

}  // namespace sim
