/*
 * Turns a JSON scene file into live engine objects, or reports the first fault with the file and
 * the place in it. readSceneFile parses and checks the outer form; SceneBuild then walks the tree,
 * and its passes hand work on through objects_ and components_, which hold pointers into the
 * parsed JSON, so the SceneFile must outlive the build unchanged. Faults travel as BadInput
 * exceptions, while warnings collect in a list and let the build go on. validateScene and
 * sceneBuilder wrap the same build: the first rethrows the fault to its caller, the second logs
 * it.
 */
#include "sim/scene_loader.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "sim/field_io.h"
#include "sim/suggest.h"

namespace sim {

using platform::SceneObject;

namespace {

// Stops at the first key outside the allowed list, so a misspelt key is an error rather than a
// setting silently left out. The callers make sure that j is an object first.
void checkKeys(const Json& j, const JsonPath& path, std::initializer_list<std::string_view> allowed,
               const std::string& file, std::string_view what) {
    for (auto it = j.begin(); it != j.end(); ++it)
        if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end())
            throw BadInput(file, path.key(it.key()).str(),
                           "unknown " + std::string(what) + " key \"" + it.key() + "\"");
}

platform::Vec3 readVec3(const Json& j, const JsonPath& path, const std::string& file) {
    if (!j.is_array() || j.size() != 3 || !j[0].is_number() || !j[1].is_number() || !j[2].is_number())
        throw BadInput(file, path.str(), "expected [x, y, z], found " + kindName(j));
    // A double beyond the float range has no defined conversion to float, so the three parts are
    // bounded first: 3e38 passes and 1e39 is refused. Writing the test as "not (value <= max)"
    // also refuses NaN, which fails that comparison.
    for (size_t i = 0; i < 3; ++i)
        if (!(std::fabs(j[i].get<double>()) <= static_cast<double>(std::numeric_limits<float>::max())))
            throw BadInput(file, path.index(i).str(),
                           "the number " + j[i].dump() + " is too large (the limit is about 3.4e38)");
    return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
}

}  // namespace

// The root is known to be an object before any key is looked up. "materials" and "objects" may
// both be missing, so the build tests for them again; when present, their kind is settled here and
// the build relies on it.
SceneFile readSceneFile(const std::filesystem::path& path) {
    SceneFile s;
    s.root = readJsonFile(path);
    // Tidied as text, without touching the disk: a/./b/../c.json is named a/c.json in messages.
    s.file = path.lexically_normal().string();
    if (!s.root.is_object()) throw BadInput(s.file, "", "a scene file is an object with \"scene\" and \"objects\"");
    checkKeys(s.root, JsonPath(), {"scene", "materials", "objects"}, s.file, "scene");
    if (!s.root.contains("scene") || !s.root["scene"].is_string())
        throw BadInput(s.file, "scene", "expected the scene's name as a string");
    s.name = s.root["scene"].get<std::string>();
    if (s.root.contains("objects") && !s.root["objects"].is_array())
        throw BadInput(s.file, "objects", "expected a list of objects, found " + kindName(s.root["objects"]));
    if (s.root.contains("materials") && !s.root["materials"].is_object())
        throw BadInput(s.file, "materials", "expected an object of materials, found " + kindName(s.root["materials"]));
    return s;
}

// Keeps references to all three arguments and does no work yet; they must stay alive as long as
// the build.
SceneBuild::SceneBuild(platform::Engine& engine, const SceneFile& scene, const Catalog& catalog)
    : engine_(engine), scene_(scene), catalog_(catalog) {}

// Throws, so the code after a call may rely on the condition just tested. The state machine loader
// and the component extras are handed the build and can report through it in the same form.
void SceneBuild::fail(const JsonPath& path, const std::string& message) const {
    throw BadInput(scene_.file, path.str(), message);
}

void SceneBuild::warn(const JsonPath& path, const std::string& message) {
    warnings_.push_back(joinPlace(scene_.file, path.str(), "warning: " + message));
}

// Matches the first name against the live roots in the order they were made and leaves the rest of
// the path to that root's own find. If two roots are named "A" and the second alone has a "B",
// "A/B" still reaches it, because a failed search moves on to the next root. An empty path or one
// starting with "/" gives nullptr; "A/" gives the root "A".
SceneObject* SceneBuild::find(std::string_view path) const {
    size_t slash = path.find('/');
    std::string_view head = path.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (head.empty()) return nullptr;
    for (SceneObject* r : roots_) {
        if (r->name() != head || !r->alive()) continue;
        if (rest.empty()) return r;
        if (SceneObject* o = r->find(rest)) return o;
    }
    return nullptr;
}

platform::MaterialRef SceneBuild::material(std::string_view name) const {
    for (auto& [n, m] : materials_)
        if (n == name) return m;
    return nullptr;
}

// Materials come first, so that material() can answer while the fields are read. The lists are
// filled and not cleared, so a build is run once. The last loop holds references into components_,
// which therefore must not grow while fields are being read.
void SceneBuild::run() {
    readMaterials();
    if (scene_.root.contains("objects")) {
        const Json& list = scene_.root["objects"];
        for (size_t i = 0; i < list.size(); ++i) createObject(list[i], JsonPath("objects").index(i), nullptr);
    }
    for (size_t i = 0; i < objects_.size(); ++i) createComponents(objects_[i]);
    for (auto& c : components_) readFields(c);
}

void SceneBuild::readMaterials() {
    if (!scene_.root.contains("materials")) return;
    const Json& m = scene_.root["materials"];
    for (auto it = m.begin(); it != m.end(); ++it) {
        JsonPath p = JsonPath("materials").key(it.key());
        auto mat = std::make_shared<platform::Material>();
        mat->name = it.key();
        if (!it->is_object()) fail(p, "expected { \"color\": [r, g, b, a] }, found " + kindName(*it));
        checkKeys(*it, p, {"color"}, scene_.file, "material");
        if (it->contains("color")) {
            // A colour names no objects, so the reader gets no look-up function. The lambda
            // presents the colour as one nameless field, which lets the reader for component
            // fields parse it straight into the material. Without "color" the material keeps its
            // default.
            JsonFieldReader reader(scene_.file, nullptr);
            reader.readValue((*it)["color"], p.key("color"), [&](platform::FieldVisitor& v) { v("", mat->color); });
        }
        materials_.emplace_back(it.key(), std::move(mat));
    }
}

// Checks the keys once per entry, then leaves the making to createCopy, which calls back here for
// the children; the two recurse down the tree together. The path stays that of the entry, so a
// fault in any copy points to the one place in the file that causes it.
void SceneBuild::createObject(const Json& j, const JsonPath& path, SceneObject* parent) {
    if (!j.is_object()) fail(path, "expected an object, found " + kindName(j));
    checkKeys(j, path,
              {"name", "tag", "layer", "active", "hidden", "position", "rotation", "scale", "rect", "components",
               "children", "copies"},
              scene_.file, "object");
    if (!j.contains("copies")) {
        createCopy(j, path, parent, platform::Vec3(0.0f));
        return;
    }
    // "copies": { "count": [nx, ny, nz], "step": [x, y, z] }: the object with its children, nx * ny * nz times
    // on a grid, copy (i, j, k) moved by (i * x, j * y, k * z) in its parent's space; x varies fastest.
    const Json& c = j["copies"];
    const JsonPath cp = path.key("copies");
    const char* form = "expected { \"count\": [nx, ny, nz], \"step\": [x, y, z] }, found ";
    if (!c.is_object() || !c.contains("count") || !c.contains("step")) fail(cp, form + kindName(c));
    checkKeys(c, cp, {"count", "step"}, scene_.file, "copies");
    const Json& count = c["count"];
    int n[3] = {0, 0, 0};
    if (!count.is_array() || count.size() != 3)
        fail(cp.key("count"), "expected [nx, ny, nz], found " + kindName(count));
    for (size_t a = 0; a < 3; ++a) {
        // The range is tested on the 64-bit value before it is narrowed to int below. A count of 0
        // is allowed and makes neither the object nor its children.
        if (!count[a].is_number_integer() || count[a].get<int64_t>() < 0 || count[a].get<int64_t>() > kMaxObjects)
            fail(cp.key("count").index(a),
                 "expected a number of copies 0.." + std::to_string(kMaxObjects) + ", found " + count[a].dump());
        n[a] = count[a].get<int>();
    }
    const platform::Vec3 step = readVec3(c["step"], cp.key("step"), scene_.file);
    // Refused before anything is made: as many copies of each enclosing copy are still to come.
    const double copies = static_cast<double>(n[0]) * n[1] * n[2];
    // Worked out in double, because three counts of 1000000 multiply to 1e18, far beyond int.
    if (static_cast<double>(made_) + enclosingCopies_ * copies > kMaxObjects)
        fail(cp.key("count"), "these copies make the scene larger than " + std::to_string(kMaxObjects) + " objects");
    // Nested "copies" see the product of the levels around them: 20 copies inside 10 make it 200.
    // The old value is put back afterwards, so that the next sibling does not inherit this grid.
    const double enclosing = enclosingCopies_;
    enclosingCopies_ *= copies;
    // With count [3, 1, 2] and step [2, 0, 5] the offsets are (0,0,0), (2,0,0), (4,0,0), (0,0,5),
    // (2,0,5), (4,0,5).
    for (int z = 0; z < n[2]; ++z)
        for (int y = 0; y < n[1]; ++y)
            for (int x = 0; x < n[0]; ++x)
                createCopy(j, path, parent,
                           step * platform::Vec3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)));
    enclosingCopies_ = enclosing;
}

void SceneBuild::createCopy(const Json& j, const JsonPath& path, SceneObject* parent, platform::Vec3 offset) {
    // Counted here as well, since this is the one place where objects are made, whether or not
    // they come from a grid.
    if (++made_ > kMaxObjects)
        fail(path, "the scene makes more than " + std::to_string(kMaxObjects) + " objects (with its copies)");
    if (!j.contains("name") || !j["name"].is_string()) fail(path.key("name"), "every object needs a name (a string)");
    const std::string name = j["name"].get<std::string>();
    // Paths are names joined by "/": an empty name or one with a "/" could never be reached.
    if (name.empty()) fail(path.key("name"), "an object's name may not be empty");
    if (name.find('/') != std::string::npos)
        fail(path.key("name"), "an object's name may not contain \"/\" (paths join names with it): \"" + name + "\"");
    if (j.contains("rect") && j.contains("position"))
        fail(path.key("position"), "an object has a \"rect\" (a UI element) or a \"position\", not both");
    // The set is keyed by parent and name, so equal names under different parents draw no warning.
    if (!siblingNames_.emplace(parent, name).second)
        warn(path.key("name"),
             "another object beside it is also named \"" + name + "\"; paths to that name reach the first one");
    SceneObject& o = engine_.createObject(name, parent);
    if (!parent) roots_.push_back(&o);
    if (j.contains("tag")) {
        if (!j["tag"].is_string()) fail(path.key("tag"), "expected a string, found " + kindName(j["tag"]));
        o.setTag(j["tag"].get<std::string>());
    }
    // Layers run 0..31; the test precedes the narrowing to int, and 32, -1 or 2.5 is refused.
    if (j.contains("layer")) {
        const Json& l = j["layer"];
        if (!l.is_number_integer() || l.get<int64_t>() < 0 || l.get<int64_t>() > 31)
            fail(path.key("layer"), "expected a layer number 0..31, found " + l.dump());
        o.setLayer(l.get<int>());
    }
    for (const char* flag : {"active", "hidden"})
        if (j.contains(flag) && !j[flag].is_boolean())
            fail(path.key(flag), "expected true or false, found " + kindName(j[flag]));
    if (j.contains("hidden")) o.setHidden(j["hidden"].get<bool>());
    // The offset adds to the entry's own position: with position (1, 0, 0) and step (2, 0, 0) the
    // third copy stands at (5, 0, 0). Without a position, a zero offset leaves the object where
    // the engine put it.
    if (j.contains("position"))
        o.setLocalPosition(readVec3(j["position"], path.key("position"), scene_.file) + offset);
    else if (offset != platform::Vec3(0.0f))
        o.setLocalPosition(offset);
    if (j.contains("rotation")) o.setLocalEulerAngles(readVec3(j["rotation"], path.key("rotation"), scene_.file));
    if (j.contains("scale")) o.setLocalScale(readVec3(j["scale"], path.key("scale"), scene_.file));
    // Only the outer kind of "rect" and "components" is settled in this pass; createComponents
    // relies on it and does not test again.
    if (j.contains("rect") && !j["rect"].is_object())
        fail(path.key("rect"),
             "expected { \"anchor\", \"pivot\", \"anchoredPosition\", \"size\" }, found " + kindName(j["rect"]));
    if (j.contains("components") && !j["components"].is_array())
        fail(path.key("components"), "expected a list of components, found " + kindName(j["components"]));
    // Hooks wait until the scene is complete, so switching off here runs none.
    if (j.contains("active")) o.setActive(j["active"].get<bool>());
    // A parent is entered before its children, which fixes the order in which components are made.
    // Copies of one entry share the same JSON pointer but have their own object.
    objects_.push_back({&o, &j, path});
    if (j.contains("children")) {
        const Json& ch = j["children"];
        if (!ch.is_array()) fail(path.key("children"), "expected a list of objects, found " + kindName(ch));
        for (size_t i = 0; i < ch.size(); ++i) createObject(ch[i], path.key("children").index(i), &o);
    }
}

// Makes the components of one object and queues them with their JSON; no field is read yet. The
// rectangle is queued first, so its fields are read before those of the object's listed
// components.
void SceneBuild::createComponents(const ObjectEntry& e) {
    const Json& j = *e.json;
    if (j.contains("rect")) {
        const platform::ComponentKind* kind = catalog_.components.find("RectTransform");
        if (!kind) fail(e.path.key("rect"), "UI rectangles are not available in this build");
        // Reuses a rectangle the object already has, so that "rect" does not add a second one.
        platform::Component* c = e.object->getComponent("RectTransform");
        if (!c) c = &kind->create(*e.object);
        components_.push_back({c, kind, &j["rect"], e.path.key("rect"), true});
    }
    if (!j.contains("components")) return;
    const Json& list = j["components"];
    for (size_t i = 0; i < list.size(); ++i) {
        JsonPath p = e.path.key("components").index(i);
        const Json& cj = list[i];
        if (!cj.is_object()) fail(p, "expected a component object, found " + kindName(cj));
        if (!cj.contains("type") || !cj["type"].is_string()) fail(p.key("type"), "every component needs a \"type\"");
        const std::string type = cj["type"].get<std::string>();
        const platform::ComponentKind* kind = catalog_.components.find(type);
        if (!kind) {
            // The list of names is put together on the failing path alone, for the suggestion in
            // the message.
            std::vector<std::string> names;
            for (const auto& k : catalog_.components.kinds()) names.push_back(k.name);
            fail(p.key("type"), "unknown component \"" + type + "\"" + didYouMean(type, names));
        }
        components_.push_back({&kind->create(*e.object), kind, &cj, p, false});
    }
}

// Fills one component from its JSON. State machines go to their own loader; for the others the
// extras run first, then the plain fields, then the kind's own check, which judges the finished
// values.
void SceneBuild::readFields(const ComponentEntry& e) {
    if (e.kind->name == "StateMachine" && !e.rect) {
        loadStateMachine(*e.component, *e.json, e.path, *this);
        return;
    }
    // Collects the keys already dealt with, so that they can be named to readRecord. A "rect" has
    // no "type" and no extras, so its list stays empty.
    std::vector<std::string> ignored;
    if (!e.rect) {
        ignored.push_back("type");
        for (auto it = e.json->begin(); it != e.json->end(); ++it)
            if (const ComponentExtra* x = catalog_.findExtra(e.kind->name, it.key())) {
                x->apply(*e.component, *it, e.path.key(it.key()), *this);
                ignored.push_back(it.key());
            }
    }
    // Object paths can be resolved here because the first pass has made every object.
    JsonFieldReader reader(scene_.file, [this](std::string_view p) { return find(p); });
    auto visit = [&](platform::FieldVisitor& v) {
        if (e.kind->visitFields) e.kind->visitFields(*e.component, v);
    };
    reader.readRecord(*e.json, e.path, visit, ignored);
    if (e.kind->checkFields)
        if (auto problem = e.kind->checkFields(*e.component))
            fail(e.path.key(problem->field), problem->field + " " + problem->message);
}

// The fault is caught inside the builder, carried out in a local and thrown again once the engine
// calls are over. Warnings are copied before that, so the caller has those gathered up to the
// fault even when this throws.
void validateScene(const SceneFile& scene, const Catalog& catalog, std::vector<std::string>* warnings) {
    platform::Engine scratch;
    std::optional<BadInput> fault;
    scratch.addScene(0, scene.name, [&](platform::Engine& engine, const platform::SceneInfo&) {
        SceneBuild build(engine, scene, catalog);
        try {
            build.run();
        } catch (const BadInput& e) {
            fault = e;
        }
        if (warnings) warnings->insert(warnings->end(), build.warnings().begin(), build.warnings().end());
        // Nothing of the check may come alive: no hook runs for objects destroyed inside the build.
        std::vector<platform::Ref<SceneObject>> roots;
        // The roots are gathered before any is destroyed, so the engine's list does not change
        // while it is being walked.
        for (auto& o : engine.allObjects())
            if (!o->parent()) roots.emplace_back(o.get());
        engine.destroyImmediate(roots);
    });
    scratch.loadScene(0);
    scratch.step();
    if (fault) throw *fault;
}

// The returned function captures both arguments by reference, so the scene and the catalog must
// outlive the last load that uses it. Each call makes a fresh SceneBuild with empty lists.
// Warnings are not reported on this path.
platform::SceneBuilder sceneBuilder(const SceneFile& scene, const Catalog& catalog) {
    return [&scene, &catalog](platform::Engine& engine, const platform::SceneInfo&) {
        SceneBuild build(engine, scene, catalog);
        try {
            build.run();
        } catch (const BadInput& e) {
            engine.log().error(e.what());
        }
    };
}

}  // namespace sim
