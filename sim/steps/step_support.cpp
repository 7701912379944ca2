/*
 * Checks the JSON of scenario steps before they run, then supplies the running steps with values,
 * components and field access. Form's methods call fail on malformed input; vec3 and toleranceOf
 * convert without looking again, so the checks have to come first. The component and state machine
 * lookups return null and fill in problem, leaving the caller to report or warn. One walker
 * follows field paths both on live components and on a throwaway one made by ProbeWorld, which is
 * how checkFieldPath catches a wrong path or kind of value ahead of the step.
 */
#include "sim/steps/step_support.h"

#include <algorithm>
#include <cstdio>

#include "platform/fsm/state_machine.h"
#include "sim/suggest.h"

namespace sim::steps {

using platform::SceneObject;

// ---- Form ----

const Form& Form::object(std::initializer_list<std::string_view> allowed) const {
    if (!j.is_object()) fail(path, "expected an object, found " + kindName(j));
    // Unknown keys are refused so that a misspelt optional key is an error rather than silently
    // ignored.
    for (auto it = j.begin(); it != j.end(); ++it)
        if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end())
            fail(path.key(it.key()), "unknown key \"" + it.key() + "\"");
    return *this;
}

// An optional key that is absent gives a null pointer. A key present with a JSON null comes back
// as a value and then fails the type test in string, number and the like.
const Json* Form::get(const char* key, bool required) const {
    if (!j.contains(key)) {
        if (required) fail(path, std::string("needs \"") + key + "\"");
        return nullptr;
    }
    return &j[key];
}

void Form::string(const char* key, bool required) const {
    if (auto* v = get(key, required); v && !v->is_string())
        fail(path.key(key), "expected a string, found " + kindName(*v));
}

void Form::boolean(const char* key, bool required) const {
    if (auto* v = get(key, required); v && !v->is_boolean())
        fail(path.key(key), "expected true or false, found " + kindName(*v));
}

void Form::number(const char* key, bool required) const {
    if (auto* v = get(key, required); v && !v->is_number())
        fail(path.key(key), "expected a number, found " + kindName(*v));
    else if (v && !fitsFloat(*v))
        fail(path.key(key), "the number " + v->dump() + kTooLarge);
}

// The floor is named in the message only when it is above INT32_MIN: with min 0, a value of -1
// gives "expected an integer from 0, found -1". fitsInt comes first, so the int64_t read is made
// only on a value that has passed it.
void Form::integer(const char* key, bool required, int64_t min) const {
    if (auto* v = get(key, required); v && (!fitsInt(*v) || v->get<int64_t>() < min))
        fail(path.key(key),
             "expected an integer" + (min > INT32_MIN ? " from " + std::to_string(min) : "") + ", found " + v->dump());
}

void Form::tolerance() const {
    if (auto* v = get("tolerance", false); v && (!v->is_number() || v->get<double>() < 0))
        fail(path.key("tolerance"), "expected a tolerance, a number 0 or more, found " + v->dump());
}

void Form::vec(const char* key, size_t n, bool required) const {
    auto* v = get(key, required);
    if (!v) return;
    bool ok = v->is_array() && v->size() == n;
    for (size_t i = 0; ok && i < n; ++i) ok = fitsFloat((*v)[i]);
    if (!ok)
        fail(path.key(key), "expected " + std::string(n == 2 ? "[x, y]" : "[x, y, z]") +
                                " (finite numbers within about 3.4e38), found " + v->dump());
}

void objectValueForm(const Json& j, const JsonPath& p, const StepCheck& c,
                     void (Form::*value)(const char*, bool) const) {
    Form f{j, p, c};
    f.object({"object", "value"});
    f.string("object");
    (f.*value)("value", true);
}

std::string suggestKind(const Catalog& catalog, const std::string& kind) {
    std::vector<std::string> names;
    for (const auto& k : catalog.components.kinds()) names.push_back(k.name);
    return didYouMean(kind, names);
}

// ---- values ----

platform::Vec2 vec2(const Json& j) { return {j[0].get<float>(), j[1].get<float>()}; }
platform::Vec3 vec3(const Json& j) { return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()}; }
Json vecJson(platform::Vec3 v) { return Json::array({v.x, v.y, v.z}); }

// Six significant digits hide what float to double conversion adds: a stored 0.1f would dump as
// 0.10000000149011612 but shows as 0.1. Lists go element by element through the same function;
// other values are dumped as JSON, so strings keep their quotes.
std::string show(const Json& j) {
    if (j.is_number_float()) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.6g", j.get<double>());
        return buf;
    }
    if (j.is_array()) {
        std::string s = "[";
        for (size_t i = 0; i < j.size(); ++i) s += (i ? ", " : "") + show(j[i]);
        return s + "]";
    }
    return j.dump();
}

double toleranceOf(const Json& j, double fallback) {
    return j.contains("tolerance") ? j["tolerance"].get<double>() : fallback;
}

// ---- what steps name ----

std::string noObject(const Json& path, const Runner& r) {
    return "no object " + path.dump() + (path.is_string() ? r.suggestObject(path.get<std::string>()) : std::string());
}

// A null object pointer means the step named none, and the search is by kind alone. problem is
// written only on failure, so callers test the returned pointer.
platform::Component* stepComponent(const Json* object, const std::string& kind, Runner& r, std::string& problem) {
    SceneObject* on = nullptr;
    if (object) {
        on = r.findObject(object->get<std::string>());
        if (!on) {
            problem = noObject(*object, r);
            return nullptr;
        }
    }
    platform::Component* c = r.findComponent(kind, on);
    if (!c) problem = on ? "object " + object->dump() + " has no " + kind : "no active " + kind;
    return c;
}

platform::StateMachine* machineOf(const Json& j, Runner& r, std::string& problem) {
    SceneObject* o = r.findObject(j["object"].get<std::string>());
    if (!o) {
        problem = noObject(j["object"], r);
        return nullptr;
    }
    auto* m = platform::StateMachine::find(*o, j["fsm"].get<std::string>());
    if (!m) problem = "object " + j["object"].dump() + " has no state machine " + j["fsm"].dump();
    return m;
}

// ---- field paths ----

FieldPathResult walkComponentField(const platform::ComponentKind& kind, platform::Component& c,
                                   const std::vector<FieldPathPart>& path, platform::FieldVisitor& leaf) {
    return walkFieldPath(
        path,
        [&](platform::FieldVisitor& v) {
            if (kind.visitFields) kind.visitFields(c, v);
        },
        leaf);
}

// Found gives an empty text, which checkFieldPath takes to mean that nothing is wrong. For an
// unknown name, r.at is added only if it differs from the whole path.
std::string walkProblem(const FieldPathResult& r, std::string_view kind, const std::string& path) {
    switch (r.kind) {
        case FieldPathResult::Found: return {};
        case FieldPathResult::UnknownName:
            return std::string(kind) + " has no field \"" + path + "\"" +
                   (r.at == path ? "" : " (\"" + r.at + "\" is unknown)");
        case FieldPathResult::IndexOutOfRange:
            return "\"" + r.at + "\" has " + std::to_string(r.size) + " element" + (r.size == 1 ? "" : "s");
        case FieldPathResult::NotAList: return "\"" + r.at + "\" is not a list";
    }
    return {};
}

// The path is tried on a new component of that kind, in a scratch engine of its own; list indices past
// a default list's end cannot be judged now and are left to the step's time.
namespace {

// The kind of JSON a field with this current value takes, for messages.
std::string kindOfField(const Json& current) {
    // Types outside the list give an empty text, but fitsField accepts any value for those, so no
    // message is made from it.
    switch (current.type()) {
        case Json::value_t::boolean: return "true or false";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return "a number";
        case Json::value_t::array: return "a list";
        case Json::value_t::string: return "a string";
        default: return "";
    }
}

bool fitsField(const Json& current, const Json& value) {
    switch (current.type()) {
        case Json::value_t::boolean: return value.is_boolean();
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return value.is_number();
        // Vectors and colours have a fixed length; other lists may grow or shrink.
        case Json::value_t::array: return value.is_array();
        // A string, or a reference (a path) that may also be null.
        case Json::value_t::string: return value.is_string() || value.is_null();
        // A null current value means the probe gave nothing to compare with, so any value passes
        // until the step's time.
        default: return true;
    }
}

}  // namespace

// The keys named by kindKey and pathKey must already be known to hold strings. valueKey may be
// null for callers with a path but no value.
void checkFieldPath(const Form& f, const char* kindKey, const char* pathKey, const char* valueKey) {
    const std::string kindName_ = f.j[kindKey].get<std::string>();
    const platform::ComponentKind* kind = f.check.catalog.components.find(kindName_);
    if (!kind)
        f.fail(f.path.key(kindKey),
               "unknown component \"" + kindName_ + "\"" + suggestKind(f.check.catalog, kindName_));
    auto parts = parseFieldPath(f.j[pathKey].get<std::string>());
    if (!parts) f.fail(f.path.key(pathKey), "not a field path: " + f.j[pathKey].dump());
    std::string problem;
    // The probe is walked after its creation and enable hooks ran: some components only list fields (a
    // joystick's axes) once those hooks have made them.
    ProbeWorld own;
    Json current;
    // Probes shared through the check are used when there are any; own makes no engine until it is
    // asked to probe.
    if (platform::Component* c = (f.check.probes ? *f.check.probes : own).probe(*kind)) {
        FieldPathResult r;
        current = JsonFieldWriter::single(
            [&](platform::FieldVisitor& leaf) { r = walkComponentField(*kind, *c, *parts, leaf); });
        // A list that is empty on a new component may be longer in the running scene, so an index
        // such as 3 is not judged here.
        if (r.kind != FieldPathResult::IndexOutOfRange)
            problem = walkProblem(r, kindName_, f.j[pathKey].get<std::string>());
        if (r.kind != FieldPathResult::Found) current = Json();
    }
    if (!problem.empty()) f.fail(f.path.key(pathKey), problem);
    // A value of the wrong kind is bad input, not a check that fails at its time.
    if (valueKey && f.j.contains(valueKey) && !fitsField(current, f.j[valueKey]))
        f.fail(f.path.key(valueKey),
               f.j[pathKey].get<std::string>() + " takes " + kindOfField(current) + ", found " + f.j[valueKey].dump());
}

platform::Component* ProbeWorld::probe(const platform::ComponentKind& kind) {
    if (!engine_) engine_ = std::make_unique<platform::Engine>();
    platform::Engine& e = *engine_;
    // What the previous probe left goes first, objects it kept across loads included.
    std::vector<platform::Ref<SceneObject>> roots;
    // Roots are collected first because destroying objects changes the list being walked. A Ref is
    // held rather than a pointer, so a root that went with an earlier one is seen as null and
    // skipped.
    for (const auto& o : e.allObjects())
        if (!o->parent()) roots.emplace_back(o.get());
    for (const auto& r : roots)
        if (SceneObject* o = r.get()) e.destroyImmediate(*o);
    platform::Ref<platform::Component> made;
    e.addScene(0, "check", [&](platform::Engine& in, const platform::SceneInfo&) {
        made = platform::Ref<platform::Component>(&kind.create(in.createObject("probe")));
    });
    // The scene function captures made by reference, so the scene has to be loaded before this
    // method returns. The step after it lets the new component's hooks run.
    e.loadScene(0);
    e.step();
    // Null if the component did not outlast its own start. Otherwise the pointer holds until the
    // next call, which destroys these objects.
    return made.get();
}

}  // namespace sim::steps
