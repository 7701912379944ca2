// Scene objects and their components: scene loads, component operations, field values, transforms,
// activation, agents' velocities and pictures; and checks of what objects and components hold.
#include <cmath>
#include <filesystem>

#include "platform/ads/ad_networks.h"
#include "platform/input/ui.h"
#include "platform/render/audio_source.h"
#include "platform/render/mesh.h"
#include "platform/render/nav_agent.h"
#include "sim/steps/families.h"
#include "sim/suggest.h"

namespace sim::steps {

namespace {

using platform::SceneObject;

// ---- actions ----

// "Component.Operation" split at its last dot; absent unless both parts are there.
std::optional<std::pair<std::string, std::string>> splitCall(const Json& j) {
    if (!j.is_string()) return std::nullopt;
    const std::string& text = j.get_ref<const std::string&>();
    // The last dot divides the text, so "A.B.Run" gives "A.B" and "Run". Text with no dot, ".Run"
    // (dot at 0) and "A." (dot at size - 1) give nothing, so neither half is ever empty.
    size_t dot = text.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == text.size()) return std::nullopt;
    return std::pair{text.substr(0, dot), text.substr(dot + 1)};
}

// Serves both call and tap. The text must split, the component must be in the catalog, and the
// operation must belong to it. The code after each fail dereferences what was just tested, so it
// counts on fail not returning. Passing here is what lets runCall and runTap dereference the same
// lookups without testing them.
void checkCall(const Json& j, const JsonPath& p, const StepCheck& c) {
    auto call = splitCall(j);
    if (!call) c.fail(p, "expected \"Component.Operation\", found " + j.dump());
    const auto* kind = c.catalog.components.find(call->first);
    if (!kind) c.fail(p, "unknown component \"" + call->first + "\"" + suggestKind(c.catalog, call->first));
    if (!kind->findOperation(call->second)) {
        std::vector<std::string> ops;
        for (const auto& o : kind->operations) ops.push_back(o.name);
        c.fail(p, kind->name + " has no operation \"" + call->second + "\"" + didYouMean(call->second, ops));
    }
    // The object is named beside the call in the step, not inside its body, and may be left out.
    // Only its type is checked now; whether such an object exists is known when the step runs.
    if (c.step.step.contains("object") && !c.step.step["object"].is_string())
        c.fail(c.step.path.key("object"), "expected an object path");
}

void runCall(const Step& s, Runner& r) {
    auto [kind, operation] = *splitCall(s.body);
    std::string problem;
    platform::Component* c = stepComponent(s.step.contains("object") ? &s.step["object"] : nullptr, kind, r, problem);
    if (!c) return r.report(s, problem);
    r.catalog().components.find(kind)->findOperation(operation)->call(*c);
}

// A tap is a button press the player can make only when nothing covers the screen: a full-screen ad, or one
// of the initialisation loading screens (they lie on top of their scene's buttons).
std::optional<std::string> screenCover(Runner& r) {
    if (auto* ads = r.engine().findSystem<platform::ads::AdNetworks>(); ads && ads->onScreen())
        return "a full-screen " + std::string(ads->onScreenName()) + " ad";
    for (const char* name : {"loadingforinitialize", "loadingforinitialize_gamescene"})
        if (r.engine().find(name)) return "\"" + std::string(name) + "\"";
    return std::nullopt;
}

// A tap that finds its button covered, or not in the scene, is not made: a warning, not a failure, since the
// player cannot press what the screen does not offer.
void runTap(const Step& s, Runner& r) {
    // The cover is tested before the component is looked up, so a covered tap gives the cover as
    // its reason even if the button is missing as well.
    if (auto cover = screenCover(r)) return r.warn(s, "not tapped: " + *cover + " covers the screen");
    auto [kind, operation] = *splitCall(s.body);
    std::string problem;
    platform::Component* c = stepComponent(s.step.contains("object") ? &s.step["object"] : nullptr, kind, r, problem);
    if (!c) return r.warn(s, "not tapped: " + problem);
    r.catalog().components.find(kind)->findOperation(operation)->call(*c);
}

void checkLoad(const Json& j, const JsonPath& p, const StepCheck& c) {
    // With three scenes the accepted indices are 0, 1 and 2. The scene count is cast to int64_t so
    // that both sides of the comparison are signed.
    if (!j.is_number_integer() || j.get<int64_t>() < 0 ||
        j.get<int64_t>() >= static_cast<int64_t>(c.scenario.scenes.size()))
        c.fail(p, "expected a build index 0.." + std::to_string(c.scenario.scenes.size() - 1) + ", found " + j.dump());
}

void runLoad(const Step& s, Runner& r) { r.engine().loadScene(s.body.get<int>()); }

// The component a `field` check or `set` step names (`j["component"]`, on `j["object"]` when given).
platform::Component* fieldComponent(const Json& j, Runner& r, std::string& problem) {
    return stepComponent(j.contains("object") ? &j["object"] : nullptr, j["component"].get<std::string>(), r, problem);
}

// The body has two forms. One that sets a variable is handed over whole to checkVariableSet;
// otherwise it names a component field. checkFieldPath comes last because it reads the component
// and field names as strings without testing them.
void checkSet(const Json& j, const JsonPath& p, const StepCheck& c) {
    Form f{j, p, c};
    if (isVariableSet(j)) return checkVariableSet(f);
    f.object({"object", "component", "field", "value"});
    f.string("object", false);
    f.string("component");
    f.string("field");
    f.present("value");
    checkFieldPath(f, "component", "field", "value");
}

void runSet(const Step& s, Runner& r) {
    const Json& j = s.body;
    if (isVariableSet(j)) return runVariableSet(s, r);
    std::string problem;
    platform::Component* c = fieldComponent(j, r, problem);
    if (!c) return r.report(s, problem);
    const auto* kind = r.catalog().components.find(j["component"].get<std::string>());
    auto parts = parseFieldPath(j["field"].get<std::string>());
    JsonFieldReader reader(r.scenario().file, [&r](std::string_view p) { return r.findObject(p); });
    try {
        FieldPathResult res;
        // The reader hands its visitor to the callback, which walks along the path and applies it
        // to the field at the end. The callback also fills in res, so res means something only
        // once readValue has returned.
        reader.readValue(j["value"], s.path.key("set").key("value"),
                         [&](platform::FieldVisitor& leaf) { res = walkComponentField(*kind, *c, *parts, leaf); });
        // A path accepted earlier can still fail now: checkSet lets an index past the end of a
        // default list through, and the live list may be too short for it.
        if (res.kind != FieldPathResult::Found)
            r.report(s, walkProblem(res, kind->name, j["field"].get<std::string>()));
    } catch (const BadInput& e) {
        r.report(s, e.message());
    }
}

void checkTransform(const Json& j, const JsonPath& p, const StepCheck& c) {
    Form f{j, p, c};
    f.object({"object", "position", "rotation", "localPosition", "localRotation", "scale"});
    f.string("object");
    for (const char* k : {"position", "rotation", "localPosition", "localRotation", "scale"}) f.vec(k, 3, false);
}

void runTransform(const Step& s, Runner& r) {
    const Json& j = s.body;
    SceneObject* o = r.findObject(j["object"].get<std::string>());
    if (!o) return r.report(s, noObject(j["object"], r));
    // Local values go in first and world ones last, so when a step gives both localPosition and
    // position, the world position is the one that stands. The same goes for the two rotations.
    if (j.contains("localPosition")) o->setLocalPosition(vec3(j["localPosition"]));
    if (j.contains("localRotation")) o->setLocalEulerAngles(vec3(j["localRotation"]));
    if (j.contains("scale")) o->setLocalScale(vec3(j["scale"]));
    if (j.contains("position")) o->setPosition(vec3(j["position"]));
    if (j.contains("rotation")) o->setEulerAngles(vec3(j["rotation"]));
}

void checkActivate(const Json& j, const JsonPath& p, const StepCheck& c) { objectValueForm(j, p, c, &Form::boolean); }

void runActivate(const Step& s, Runner& r) {
    SceneObject* o = r.findObject(s.body["object"].get<std::string>());
    if (!o) return r.report(s, noObject(s.body["object"], r));
    o->setActive(s.body["value"].get<bool>());
}

void checkVelocity(const Json& j, const JsonPath& p, const StepCheck& c) {
    Form f{j, p, c};
    f.object({"object", "value"});
    f.string("object");
    f.vec("value", 3);
}

void runVelocity(const Step& s, Runner& r) {
    SceneObject* o = r.findObject(s.body["object"].get<std::string>());
    if (!o) return r.report(s, noObject(s.body["object"], r));
    auto* agent = o->getComponent<platform::NavAgent>();
    if (!agent) return r.report(s, "object " + s.body["object"].dump() + " has no NavAgent");
    agent->velocity = vec3(s.body["value"]);
}

void checkPicture(const Json& j, const JsonPath& p, const StepCheck& c) {
    // A value that is not a string becomes an empty name, which has no extension, so one message
    // covers both mistakes.
    const std::string name = j.is_string() ? j.get<std::string>() : std::string();
    auto ext = std::filesystem::path(name).extension();
    // The match is exact: "run.1.png" passes, while "run.PNG" is refused, and so is a bare ".png",
    // which the library treats as a name without an extension.
    if (ext != ".png" && ext != ".svg") c.fail(p, "expected a file name ending in .png or .svg, found " + j.dump());
    // A scenario names a file inside the output folder the user chose; it cannot reach outside it.
    const std::filesystem::path file(name);
    bool outside = file.is_absolute();
    // The test is on whole parts of the path: "a/../b.png" is refused although it would end up
    // inside, while "a..b.png" passes because its dots are within a name.
    for (const auto& part : file) outside = outside || part == "..";
    if (outside)
        c.fail(p, "a picture is written inside the output folder (--out): no \"..\", not absolute, found " + j.dump());
}

void runPicture(const Step& s, Runner& r) {
    std::string error;
    auto file = r.outputFile(s.body.get<std::string>());
    if (!r.writePicture(file, error)) r.report(s, file.string() + ": " + error);
}

// ---- checks ----

// The checks of one object's { "object", "value" } under `key`, the value read by `value`.
auto objectValueCheck(const char* key, void (Form::*value)(const char*, bool) const) {
    // The returned function receives the whole check entry and picks out its own key. It keeps the
    // key as a bare pointer, so callers must pass text that lives as long as the check kinds do,
    // such as a string literal.
    return [key, value](const Json& e, const JsonPath& p, const StepCheck& c) {
        objectValueForm(e[key], p.key(key), c, value);
    };
}

Found testActive(const Json& b, Runner& r, bool own) {
    return onObject(b, r, [&](SceneObject& o) -> Found {
        bool v = own ? o.activeSelf() : o.activeInHierarchy();
        return v == b["value"].get<bool>() ? holds() : found(v ? "true" : "false");
    });
}

// The path of the field sits under "name" here, where a set step has it under "field";
// checkFieldPath is told which keys to read. The object may be left out, as in a set step.
void checkFieldForm(const Json& e, const JsonPath& p, const StepCheck& c) {
    Form f{e["field"], p.key("field"), c};
    f.object({"object", "component", "name", "value", "tolerance"});
    f.string("object", false);
    f.string("component");
    f.string("name");
    f.present("value");
    f.tolerance();
    checkFieldPath(f, "component", "name", "value");
}

// The reverse of runSet: the same walk is made with a visitor that turns the field into JSON, and
// the result is compared with the expected value. A missing component or a path that ends early
// counts as the check not holding, with the reason given in place of a value.
Found testField(const Step& s, Runner& r) {
    const Json& j = s.body["field"];
    std::string problem;
    platform::Component* c = fieldComponent(j, r, problem);
    if (!c) return found(problem);
    const auto* kind = r.catalog().components.find(j["component"].get<std::string>());
    auto parts = parseFieldPath(j["name"].get<std::string>());
    FieldPathResult res;
    Json value = JsonFieldWriter::single(
        [&](platform::FieldVisitor& leaf) { res = walkComponentField(*kind, *c, *parts, leaf); });
    if (res.kind != FieldPathResult::Found) return found(walkProblem(res, kind->name, j["name"].get<std::string>()));
    return sameValue(j["value"], value, toleranceOf(j, 1e-4)) ? holds() : found(show(value));
}

Found testText(const Step& s, Runner& r) {
    const Json& b = s.body["text"];
    return onObject(b, r, [&](SceneObject& o) -> Found {
        platform::Text* t = platform::firstTextLabel(o);
        if (!t) return found("no text label");
        return t->text == b["value"].get<std::string>() ? holds() : found(Json(t->text).dump());
    });
}

Found testInteractable(const Step& s, Runner& r) {
    const Json& b = s.body["interactable"];
    return onObject(b, r, [&](SceneObject& o) -> Found {
        auto* button = o.getComponent<platform::Button>();
        if (!button) return found("no Button");
        return button->interactable == b["value"].get<bool>() ? holds()
                                                              : found(button->interactable ? "true" : "false");
    });
}

// "position", "euler" and "localPosition": a vector of the object within a tolerance (angles modulo 360).
void checkVectorForm(const char* key, const Json& e, const JsonPath& p, const StepCheck& c) {
    Form f{e[key], p.key(key), c};
    f.object({"object", "value", "tolerance"});
    f.string("object");
    f.vec("value", 3);
    f.tolerance();
}

Found testVector(std::string_view which, const Json& b, Runner& r) {
    return onObject(b, r, [&](SceneObject& o) -> Found {
        // Applies to each coordinate separately, not to the distance, so by default every axis may
        // be off by up to 0.001.
        const double tol = toleranceOf(b, 1e-3);
        platform::Vec3 v = which == "position" ? o.position() : which == "euler" ? o.eulerAngles() : o.localPosition();
        platform::Vec3 want = vec3(b["value"]);
        bool ok = true;
        for (int i = 0; i < 3; ++i) {
            double d = std::fabs(static_cast<double>(v[i]) - want[i]);
            // Brings an angle difference to 0..180. For 359.5 against -0.25, d is 359.75, and the
            // smaller of 359.75 and 0.25 is 0.25; for 725 against 0, fmod leaves 5. The two angles
            // may thus be whole turns apart.
            if (which == "euler") d = std::fmod(d, 360.0), d = std::min(d, 360.0 - d);
            // A NaN difference fails here too, since no comparison with NaN is true.
            ok = ok && d <= tol;
        }
        return ok ? holds() : found(show(vecJson(v)));
    });
}

Found testPlaying(const Step& s, Runner& r) {
    const Json& b = s.body["playing"];
    return onObject(b, r, [&](SceneObject& o) -> Found {
        auto* a = o.getComponent<platform::AudioSource>();
        // An object without an AudioSource does not count as silent: the check fails even when
        // false is expected.
        if (!a) return found("no AudioSource");
        return a->isPlaying() == b["value"].get<bool>() ? holds() : found(a->isPlaying() ? "true" : "false");
    });
}

void checkVolumeForm(const Json& e, const JsonPath& p, const StepCheck& c) {
    Form f{e["volume"], p.key("volume"), c};
    f.object({"object", "value", "tolerance"});
    f.string("object");
    f.number("value");
    f.tolerance();
}

Found testVolume(const Step& s, Runner& r) {
    const Json& b = s.body["volume"];
    return onObject(b, r, [&](SceneObject& o) -> Found {
        auto* a = o.getComponent<platform::AudioSource>();
        if (!a) return found("no AudioSource");
        // The bound is inclusive. With 0.5 expected and the default tolerance, 0.50005 holds and
        // 0.501 does not.
        return std::fabs(a->getVolume() - b["value"].get<double>()) <= toleranceOf(b, 1e-4)
                   ? holds()
                   : found(show(Json(a->getVolume())));
    });
}

// Both counts are optional and must be 0 or more. A check that gives neither only asks that the
// object has a MeshFilter, since testMesh skips a count that is not there.
void checkMeshForm(const Json& e, const JsonPath& p, const StepCheck& c) {
    Form f{e["mesh"], p.key("mesh"), c};
    f.object({"object", "vertices", "triangles"});
    f.string("object");
    f.integer("vertices", false, 0);
    f.integer("triangles", false, 0);
}

Found testMesh(const Step& s, Runner& r) {
    const Json& b = s.body["mesh"];
    return onObject(b, r, [&](SceneObject& o) -> Found {
        auto* mf = o.getComponent<platform::MeshFilter>();
        if (!mf) return found("no MeshFilter");
        int v = mf->mesh().vertexCount(), t = mf->mesh().triangleCount();
        bool ok = (!b.contains("vertices") || b["vertices"] == v) && (!b.contains("triangles") || b["triangles"] == t);
        return ok ? holds() : found(std::to_string(v) + " vertices, " + std::to_string(t) + " triangles");
    });
}

// The material a renderer draws with, by name: how a cone's switch from its idle to its seen material shows.
Found testMaterial(const Step& s, Runner& r) {
    const Json& b = s.body["material"];
    return onObject(b, r, [&](SceneObject& o) -> Found {
        auto* mr = o.getComponent<platform::MeshRenderer>();
        if (!mr) return found("no MeshRenderer");
        // No material becomes a JSON null, so a check with null as its value holds just when the
        // renderer has no material. Names are compared in full.
        const Json now = mr->material ? Json(mr->material->name) : Json();
        return now == b["value"] ? holds() : found(now.dump());
    });
}

void checkMaterialForm(const Json& e, const JsonPath& p, const StepCheck& c) {
    Form f{e["material"], p.key("material"), c};
    f.object({"object", "value"});
    f.string("object");
    f.present("value");
    // present has to come first: reading a missing key of a constant JSON object is undefined.
    // Null is let through because testMaterial uses it for a renderer with no material.
    if (!e["material"]["value"].is_string() && !e["material"]["value"].is_null())
        c.fail(f.path.key("value"), "expected a material name or null, found " + e["material"]["value"].dump());
}

void checkSceneForm(const Json& e, const JsonPath& p, const StepCheck& c) {
    if (!e["scene"].is_number_integer()) c.fail(p.key("scene"), "expected a build index, found " + e["scene"].dump());
}

Found testScene(const Step& s, Runner& r) {
    int now = r.engine().activeScene().buildIndex;
    return now == s.body["scene"].get<int>() ? holds() : found(std::to_string(now));
}

void checkCountForm(const Json& e, const JsonPath& p, const StepCheck& c) {
    Form f{e["count"], p.key("count"), c};
    f.object({"name", "under", "value"});
    f.string("name");
    f.string("under", false);
    f.integer("value", true, 0);
}

// Objects of that name among the direct children of `under`, or among all loaded objects.
Found testCount(const Step& s, Runner& r) {
    const Json& b = s.body["count"];
    const std::string name = b["name"].get<std::string>();
    int n = 0;
    if (b.contains("under")) {
        SceneObject* under = r.findObject(b["under"].get<std::string>());
        // A parent that cannot be found is not counted as 0; the check fails with that as its
        // reason, even if 0 was expected.
        if (!under) return found(noObject(b["under"], r));
        // The condition yields 0 or 1, which is added to n. Objects that are no longer alive are
        // left out even if still listed; whether an object is active plays no part here.
        for (auto* ch : under->children()) n += ch->alive() && ch->name() == name;
    } else {
        for (auto& o : r.engine().allObjects()) n += o->alive() && o->name() == name;
    }
    return n == b["value"].get<int>() ? holds() : found(std::to_string(n));
}

}  // namespace

// Each entry holds the step's key, the other keys allowed beside it, its check and its run. Only
// call and tap list "object", because their body is a plain string; the other actions that need an
// object have it inside the body.
void addObjectActions(std::vector<ActionKind>& a) {
    a.push_back({"call", {"object"}, checkCall, runCall});
    a.push_back({"tap", {"object"}, checkCall, runTap});
    a.push_back({"load", {}, checkLoad, runLoad});
    a.push_back({"set", {}, checkSet, runSet});
    a.push_back({"transform", {}, checkTransform, runTransform});
    a.push_back({"activate", {}, checkActivate, runActivate});
    a.push_back({"velocity", {}, checkVelocity, runVelocity});
    a.push_back({"picture", {}, checkPicture, runPicture});
}

void addObjectChecks(std::vector<CheckKind>& k) {
    for (const char* key : {"active", "activeInHierarchy"}) {
        const bool own = std::string_view(key) == "active";
        // The lambda copies the pointer, not a reference to the loop's variable, and it points at
        // a literal, so it stays valid after the loop has ended.
        k.push_back({key, {}, objectValueCheck(key, &Form::boolean), [key, own](const Step& s, Runner& r) {
                         return testActive(s.body[key], r, own);
                     }});
    }
    k.push_back({"field", {}, checkFieldForm, testField});
    k.push_back({"text", {}, objectValueCheck("text", &Form::string), testText});
    k.push_back({"interactable", {}, objectValueCheck("interactable", &Form::boolean), testInteractable});
    for (const char* key : {"position", "euler", "localPosition"})
        k.push_back({key,
                     {},
                     [key](const Json& e, const JsonPath& p, const StepCheck& c) { checkVectorForm(key, e, p, c); },
                     [key](const Step& s, Runner& r) { return testVector(key, s.body[key], r); }});
    k.push_back({"playing", {}, objectValueCheck("playing", &Form::boolean), testPlaying});
    k.push_back({"volume", {}, checkVolumeForm, testVolume});
    k.push_back({"mesh", {}, checkMeshForm, testMesh});
    k.push_back({"material", {}, checkMaterialForm, testMaterial});
    k.push_back({"scene", {}, checkSceneForm, testScene});
    k.push_back({"count", {}, checkCountForm, testCount});
}

}  // namespace sim::steps
