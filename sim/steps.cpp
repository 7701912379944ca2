// The scenario's actions and checks: each kind's form check (before the first frame) and its effect or test
// (at its step's time). Object paths in steps are looked up when the step runs: an object that is missing
// then fails the check, or is reported for an action, and the run goes on.
#include <cmath>
#include <cstdio>

#include "platform/ads/ad_networks.h"
#include "platform/fsm/state_machine.h"
#include "platform/input/input.h"
#include "platform/input/ui.h"
#include "platform/render/audio_source.h"
#include "platform/render/mesh.h"
#include "platform/render/nav_agent.h"
#include "platform/services/services.h"
#include "sim/field_io.h"
#include "sim/runner.h"

namespace sim {

using platform::SceneObject;

namespace {

// ---- reading step forms ----

struct Form {
    const Json& j;
    JsonPath path;
    const StepCheck& check;

    [[noreturn]] void fail(const JsonPath& p, const std::string& m) const { check.fail(p, m); }
    const Form& object(std::initializer_list<std::string_view> allowed) const {
        if (!j.is_object()) fail(path, "expected an object, found " + kindName(j));
        for (auto it = j.begin(); it != j.end(); ++it)
            if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end())
                fail(path.key(it.key()), "unknown key \"" + it.key() + "\"");
        return *this;
    }
    const Json* get(const char* key, bool required) const {
        if (!j.contains(key)) {
            if (required) fail(path, std::string("needs \"") + key + "\"");
            return nullptr;
        }
        return &j[key];
    }
    void string(const char* key, bool required = true) const {
        if (auto* v = get(key, required); v && !v->is_string())
            fail(path.key(key), "expected a string, found " + kindName(*v));
    }
    void boolean(const char* key, bool required = true) const {
        if (auto* v = get(key, required); v && !v->is_boolean())
            fail(path.key(key), "expected true or false, found " + kindName(*v));
    }
    void number(const char* key, bool required = true) const {
        if (auto* v = get(key, required); v && !v->is_number())
            fail(path.key(key), "expected a number, found " + kindName(*v));
    }
    void integer(const char* key, bool required = true, int64_t min = INT32_MIN) const {
        if (auto* v = get(key, required); v && (!v->is_number_integer() || v->get<int64_t>() < min))
            fail(path.key(key), "expected an integer" + (min > INT32_MIN ? " from " + std::to_string(min) : "") +
                                    ", found " + v->dump());
    }
    void vec(const char* key, size_t n, bool required = true) const {
        auto* v = get(key, required);
        if (!v) return;
        bool ok = v->is_array() && v->size() == n;
        for (size_t i = 0; ok && i < n; ++i) ok = (*v)[i].is_number();
        if (!ok) fail(path.key(key), "expected " + std::string(n == 2 ? "[x, y]" : "[x, y, z]") + ", found " + v->dump());
    }
    void present(const char* key) const { get(key, true); }
};

platform::Vec2 vec2(const Json& j) { return {j[0].get<float>(), j[1].get<float>()}; }
platform::Vec3 vec3(const Json& j) { return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()}; }

template <class E>
std::optional<E> enumNamed(const Json& j) {
    if (!j.is_string()) return std::nullopt;
    for (auto& n : platform::EnumNames<E>::values)
        if (n.name == j.get<std::string>()) return static_cast<E>(n.value);
    return std::nullopt;
}

template <class E>
std::string enumList() {
    std::string s;
    for (auto& n : platform::EnumNames<E>::values) s += (s.empty() ? "\"" : ", \"") + std::string(n.name) + "\"";
    return s;
}

// Numbers as people write them; everything else as JSON.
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

Json vecJson(platform::Vec3 v) { return Json::array({v.x, v.y, v.z}); }

std::string noObject(const Json& path) { return "no object " + path.dump(); }

// ---- field paths ----

// Visits nothing: lets a walk only find its way.
class NullVisitor final : public platform::FieldVisitor {
public:
    void value(std::string_view, bool&) override {}
    void value(std::string_view, int&) override {}
    void value(std::string_view, float&) override {}
    void value(std::string_view, double&) override {}
    void value(std::string_view, std::string&) override {}
    void value(std::string_view, platform::Vec2&) override {}
    void value(std::string_view, platform::Vec3&) override {}
    void value(std::string_view, platform::Color&) override {}
    void value(std::string_view, platform::LayerMask&) override {}
    void value(std::string_view, platform::ResponseCurve&) override {}
    void enumeration(std::string_view, int&, std::span<const platform::EnumName>) override {}
    void objectRef(std::string_view, platform::Ref<SceneObject>&) override {}
    void componentRef(std::string_view, platform::ComponentRefAccess) override {}
    void record(std::string_view, const std::function<void(platform::FieldVisitor&)>&) override {}
    void list(std::string_view, platform::ListAccess&) override {}
};

std::string walkProblem(const FieldPathResult& r, std::string_view kind, const std::string& path) {
    switch (r.kind) {
        case FieldPathResult::Found: return {};
        case FieldPathResult::UnknownName:
            return std::string(kind) + " has no field \"" + path + "\"" + (r.at == path ? "" : " (\"" + r.at + "\" is unknown)");
        case FieldPathResult::IndexOutOfRange:
            return "\"" + r.at + "\" has " + std::to_string(r.size) + " element" + (r.size == 1 ? "" : "s");
        case FieldPathResult::NotAList: return "\"" + r.at + "\" is not a list";
    }
    return {};
}

// A component kind and a field path that a step names: both must exist. The path is tried on a new
// component of that kind (in a scratch engine, no hook runs); list indices past a default list's end
// cannot be judged now and are left to the step's time.
void checkFieldPath(const Form& f, const char* kindKey, const char* pathKey) {
    const std::string kindName_ = f.j[kindKey].get<std::string>();
    const platform::ComponentKind* kind = f.check.catalog.components.find(kindName_);
    if (!kind) f.fail(f.path.key(kindKey), "unknown component \"" + kindName_ + "\"");
    auto parts = parseFieldPath(f.j[pathKey].get<std::string>());
    if (!parts) f.fail(f.path.key(pathKey), "not a field path: " + f.j[pathKey].dump());
    std::string problem;
    // The probe is walked after its creation and enable hooks ran: some components only list fields (a
    // joystick's axes) once those hooks have made them.
    platform::Engine scratch;
    platform::Ref<platform::Component> probe;
    scratch.addScene(0, "check", [&](platform::Engine& e, const platform::SceneInfo&) {
        SceneObject& o = e.createObject("probe");
        probe = platform::Ref<platform::Component>(&kind->create(o));
    });
    scratch.loadScene(0);
    scratch.step();
    if (platform::Component* c = probe.get()) {
        NullVisitor leaf;
        FieldPathResult r = walkFieldPath(
            *parts, [&](platform::FieldVisitor& v) { if (kind->visitFields) kind->visitFields(*c, v); }, leaf);
        if (r.kind != FieldPathResult::IndexOutOfRange) problem = walkProblem(r, kindName_, f.j[pathKey].get<std::string>());
    }
    if (!problem.empty()) f.fail(f.path.key(pathKey), problem);
}

// The component a `field` check or `set` step names, or a message why there is none.
platform::Component* fieldComponent(const Json& j, Runner& r, std::string& problem) {
    SceneObject* on = nullptr;
    if (j.contains("object")) {
        on = r.findObject(j["object"].get<std::string>());
        if (!on) {
            problem = noObject(j["object"]);
            return nullptr;
        }
    }
    const std::string kind = j["component"].get<std::string>();
    platform::Component* c = r.findComponent(kind, on);
    if (!c) problem = on ? "object " + j["object"].dump() + " has no " + kind : "no active " + kind;
    return c;
}

platform::StateMachine* machineOf(const Json& j, Runner& r, std::string& problem) {
    SceneObject* o = r.findObject(j["object"].get<std::string>());
    if (!o) {
        problem = noObject(j["object"]);
        return nullptr;
    }
    auto* m = platform::StateMachine::find(*o, j["fsm"].get<std::string>());
    if (!m) problem = "object " + j["object"].dump() + " has no state machine " + j["fsm"].dump();
    return m;
}

Json variableJson(const platform::FsmVariable& v) {
    using platform::VarType;
    switch (v.type()) {
        case VarType::Float: return *v.as<float>();
        case VarType::Int: return *v.as<int>();
        case VarType::Bool: return *v.as<bool>();
        case VarType::String: return *v.as<std::string>();
        case VarType::Vector3: return vecJson(*v.as<platform::Vec3>());
        case VarType::Object: {
            auto* o = v.as<platform::Ref<SceneObject>>()->get();
            return o ? Json(objectPath(*o)) : Json();
        }
        case VarType::Material: {
            auto& m = *v.as<platform::MaterialRef>();
            return m ? Json(m->name) : Json();
        }
        case VarType::Color: {
            auto c = *v.as<platform::Color>();
            return Json::array({c.r, c.g, c.b, c.a});
        }
        case VarType::IntArray: return *v.as<std::vector<int>>();
        case VarType::MaterialArray: {
            Json a = Json::array();
            for (auto& m : *v.as<std::vector<platform::MaterialRef>>()) a.push_back(m ? Json(m->name) : Json());
            return a;
        }
    }
    return {};
}

// A new value for a variable, of the variable's type; materials are found among the materials the
// machines already hold.
std::optional<platform::FsmVariable::Value> variableValue(const platform::FsmVariable& v, const Json& j, Runner& r,
                                                         std::string& problem) {
    using platform::VarType;
    auto wrong = [&](const char* expected) {
        problem = "variable \"" + v.name() + "\" is " + std::string(platform::varTypeName(v.type())) + ": expected " +
                  expected + ", found " + j.dump();
        return std::nullopt;
    };
    switch (v.type()) {
        case VarType::Float:
            if (!j.is_number()) return wrong("a number");
            return j.get<float>();
        case VarType::Int:
            if (!j.is_number_integer()) return wrong("an integer");
            return j.get<int>();
        case VarType::Bool:
            if (!j.is_boolean()) return wrong("true or false");
            return j.get<bool>();
        case VarType::String:
            if (!j.is_string()) return wrong("a string");
            return j.get<std::string>();
        case VarType::Vector3:
            if (!j.is_array() || j.size() != 3 || !j[0].is_number() || !j[1].is_number() || !j[2].is_number())
                return wrong("[x, y, z]");
            return vec3(j);
        case VarType::Object: {
            if (j.is_null()) return platform::Ref<SceneObject>();
            if (!j.is_string()) return wrong("an object path or null");
            SceneObject* o = r.findObject(j.get<std::string>());
            if (!o) {
                problem = noObject(j);
                return std::nullopt;
            }
            return platform::Ref<SceneObject>(o);
        }
        case VarType::Color:
            if (!j.is_array() || j.size() != 4) return wrong("[r, g, b, a]");
            for (auto& c : j)
                if (!c.is_number()) return wrong("[r, g, b, a]");
            return platform::Color{j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j[3].get<float>()};
        case VarType::IntArray: {
            if (!j.is_array()) return wrong("a list of integers");
            std::vector<int> out;
            for (auto& e : j) {
                if (!e.is_number_integer()) return wrong("a list of integers");
                out.push_back(e.get<int>());
            }
            return out;
        }
        case VarType::Material: {
            if (j.is_null()) return platform::MaterialRef();
            if (!j.is_string()) return wrong("a material name or null");
            for (auto& o : r.engine().allObjects())
                for (auto& c : o->components())
                    if (auto* m = dynamic_cast<platform::StateMachine*>(c.get()))
                        for (auto& var : m->variables()) {
                            if (auto* mat = var->as<platform::MaterialRef>(); mat && *mat && (*mat)->name == j.get<std::string>())
                                return *mat;
                            if (auto* mats = var->as<std::vector<platform::MaterialRef>>())
                                for (auto& mat : *mats)
                                    if (mat && mat->name == j.get<std::string>()) return mat;
                        }
            problem = "no material " + j.dump() + " in the loaded machines";
            return std::nullopt;
        }
        case VarType::MaterialArray: return wrong("(material lists cannot be set by a step)");
    }
    return std::nullopt;
}

// ---- actions ----

std::vector<ActionKind> makeActions() {
    std::vector<ActionKind> a;

    a.push_back({"call", {"object"},
                 [](const Json& j, const JsonPath& p, const StepCheck& c) {
                     const std::string& text = j.is_string() ? j.get_ref<const std::string&>() : std::string();
                     size_t dot = text.rfind('.');
                     if (!j.is_string() || dot == std::string::npos || dot == 0 || dot + 1 == text.size())
                         c.fail(p, "expected \"Component.Operation\", found " + j.dump());
                     const auto* kind = c.catalog.components.find(text.substr(0, dot));
                     if (!kind) c.fail(p, "unknown component \"" + text.substr(0, dot) + "\"");
                     if (!kind->findOperation(text.substr(dot + 1)))
                         c.fail(p, kind->name + " has no operation \"" + text.substr(dot + 1) + "\"");
                     if (c.step.step.contains("object") && !c.step.step["object"].is_string())
                         c.fail(c.step.path.key("object"), "expected an object path");
                 },
                 [](const Step& s, Runner& r) {
                     const std::string& text = s.body.get_ref<const std::string&>();
                     size_t dot = text.rfind('.');
                     const std::string kind = text.substr(0, dot);
                     SceneObject* on = nullptr;
                     if (s.step.contains("object")) {
                         on = r.findObject(s.step["object"].get<std::string>());
                         if (!on) return r.report(s, noObject(s.step["object"]));
                     }
                     platform::Component* c = r.findComponent(kind, on);
                     if (!c) return r.report(s, on ? "object " + s.step["object"].dump() + " has no " + kind : "no active " + kind);
                     r.catalog().components.find(kind)->findOperation(text.substr(dot + 1))->call(*c);
                 }});

    a.push_back({"load", {},
                 [](const Json& j, const JsonPath& p, const StepCheck& c) {
                     if (!j.is_number_integer() || j.get<int64_t>() < 0 ||
                         j.get<int64_t>() >= static_cast<int64_t>(c.scenario.scenes.size()))
                         c.fail(p, "expected a build index 0.." + std::to_string(c.scenario.scenes.size() - 1) +
                                       ", found " + j.dump());
                 },
                 [](const Step& s, Runner& r) { r.engine().loadScene(s.body.get<int>()); }});

    a.push_back({"touches", {},
                 [](const Json& j, const JsonPath& p, const StepCheck& c) {
                     if (!j.is_array()) c.fail(p, "expected a list of touches, found " + kindName(j));
                     for (size_t i = 0; i < j.size(); ++i) {
                         Form f{j[i], p.index(i), c};
                         f.object({"id", "phase", "pos", "delta"});
                         f.integer("id");
                         f.vec("pos", 2);
                         f.vec("delta", 2, false);
                         f.present("phase");
                         if (!enumNamed<platform::TouchPhase>(j[i]["phase"]))
                             c.fail(f.path.key("phase"), "expected one of " + enumList<platform::TouchPhase>() +
                                                             ", found " + j[i]["phase"].dump());
                     }
                 },
                 [](const Step& s, Runner& r) {
                     std::vector<platform::TouchInput> list;
                     for (auto& t : s.body) {
                         platform::TouchInput in;
                         in.fingerId = t["id"].get<int>();
                         in.phase = *enumNamed<platform::TouchPhase>(t["phase"]);
                         in.position = vec2(t["pos"]);
                         if (t.contains("delta")) in.delta = vec2(t["delta"]);
                         list.push_back(in);
                     }
                     r.engine().system<platform::Input>().setTouches(list);
                 }});

    a.push_back({"drag", {},
                 [](const Json& j, const JsonPath& p, const StepCheck& c) {
                     Form f{j, p, c};
                     f.object({"id", "from", "to", "frames", "hold"});
                     f.integer("id", false);
                     f.vec("from", 2);
                     f.vec("to", 2);
                     f.integer("frames", false, 1);
                     f.boolean("hold", false);
                 },
                 [](const Step& s, Runner& r) {
                     Runner::Drag d;
                     d.finger = s.body.value("id", 0);
                     d.from = vec2(s.body["from"]);
                     d.to = vec2(s.body["to"]);
                     d.frames = s.body.value("frames", 10);
                     d.hold = s.body.value("hold", false);
                     r.addDrag(d);
                 }});

    a.push_back({"mouse", {},
                 [](const Json& j, const JsonPath& p, const StepCheck& c) {
                     Form f{j, p, c};
                     f.object({"pos", "button"});
                     f.vec("pos", 2, false);
                     if (j.contains("button") && !enumNamed<platform::ButtonState>(j["button"]))
                         c.fail(p.key("button"), "expected one of " + enumList<platform::ButtonState>() + ", found " +
                                                     j["button"].dump());
                 },
                 [](const Step& s, Runner& r) {
                     auto& in = r.engine().system<platform::Input>();
                     if (s.body.contains("pos")) in.setMousePosition(vec2(s.body["pos"]));
                     if (s.body.contains("button")) in.setMouseButton(*enumNamed<platform::ButtonState>(s.body["button"]));
                 }});

    // "Escape" taps the key; { "Escape": "held" } gives each named key that state.
    a.push_back({"key", {},
                 [](const Json& j, const JsonPath& p, const StepCheck& c) {
                     if (j.is_string()) return;
                     if (!j.is_object()) c.fail(p, "expected a key name, found " + kindName(j));
                     for (auto it = j.begin(); it != j.end(); ++it)
                         if (!enumNamed<platform::ButtonState>(*it))
                             c.fail(p.key(it.key()), "expected one of " + enumList<platform::ButtonState>() + ", found " +
                                                         it->dump());
                 },
                 [](const Step& s, Runner& r) {
                     auto& in = r.engine().system<platform::Input>();
                     if (s.body.is_string()) return in.pressKey(s.body.get<std::string>());
                     for (auto it = s.body.begin(); it != s.body.end(); ++it)
                         in.setKey(it.key(), *enumNamed<platform::ButtonState>(*it));
                 }});

    a.push_back({"axis", {},
                 [](const Json& j, const JsonPath& p, const StepCheck& c) {
                     if (!j.is_object() || j.empty()) c.fail(p, "expected { \"Horizontal\": 0.5, ... }, found " + j.dump());
                     for (auto it = j.begin(); it != j.end(); ++it)
                         if (!it->is_number()) c.fail(p.key(it.key()), "expected a number, found " + it->dump());
                 },
                 [](const Step& s, Runner& r) {
                     auto& in = r.engine().system<platform::Input>();
                     for (auto it = s.body.begin(); it != s.body.end(); ++it) in.setAxis(it.key(), it->get<float>());
                 }});

    a.push_back({"button", {},
                 [](const Json& j, const JsonPath& p, const StepCheck& c) {
                     if (!j.is_object() || j.empty()) c.fail(p, "expected { \"Jump\": \"down\", ... }, found " + j.dump());
                     for (auto it = j.begin(); it != j.end(); ++it)
                         if (!enumNamed<platform::ButtonState>(*it))
                             c.fail(p.key(it.key()), "expected one of " + enumList<platform::ButtonState>() + ", found " +
                                                         it->dump());
                 },
                 [](const Step& s, Runner& r) {
                     auto& in = r.engine().system<platform::Input>();
                     for (auto it = s.body.begin(); it != s.body.end(); ++it)
                         in.setButton(it.key(), *enumNamed<platform::ButtonState>(*it));
                 }});

    a.push_back({"network", {},
                 [](const Json& j, const JsonPath& p, const StepCheck& c) {
                     if (!j.is_string() || !platform::parseReachability(j.get<std::string>()))
                         c.fail(p, "expected \"wifi\", \"carrier\" or \"none\", found " + j.dump());
                 },
                 [](const Step& s, Runner& r) {
                     r.engine().system<platform::Services>().device().setReachability(
                         *platform::parseReachability(s.body.get<std::string>()));
                 }});

    a.push_back({"app", {},
                 [](const Json& j, const JsonPath& p, const StepCheck& c) {
                     if (j != "background" && j != "foreground")
                         c.fail(p, "expected \"background\" or \"foreground\", found " + j.dump());
                 },
                 [](const Step& s, Runner& r) {
                     r.engine().system<platform::ads::AdNetworks>().setAppState(
                         s.body == "background" ? platform::ads::AppState::Background : platform::ads::AppState::Foreground);
                 }});

    a.push_back({"timeScale", {},
                 [](const Json& j, const JsonPath& p, const StepCheck& c) {
                     if (!j.is_number() || j.get<double>() < 0) c.fail(p, "expected a time scale 0 or more, found " + j.dump());
                 },
                 [](const Step& s, Runner& r) { r.engine().time().timeScale = s.body.get<double>(); }});

    a.push_back({"clock", {},
                 [](const Json& j, const JsonPath& p, const StepCheck& c) {
                     if (!j.is_string() || (!platform::parseClockOffset(j.get<std::string>()) &&
                                            !platform::parseDateTime(j.get<std::string>())))
                         c.fail(p, "expected \"+4h\" (d, h, m, s) or \"yyyy-MM-dd HH:mm:ss\", found " + j.dump());
                 },
                 [](const Step& s, Runner& r) {
                     auto& clock = r.engine().system<platform::Services>().device().clock();
                     const std::string text = s.body.get<std::string>();
                     if (auto offset = platform::parseClockOffset(text))
                         clock.set(clock.now().addSeconds(*offset));
                     else
                         clock.set(*platform::parseDateTime(text));
                 }});

    a.push_back({"closeAd", {},
                 [](const Json& j, const JsonPath& p, const StepCheck& c) {
                     if (j != true) c.fail(p, "expected true, found " + j.dump());
                 },
                 [](const Step& s, Runner& r) {
                     if (!r.engine().system<platform::ads::AdNetworks>().closeFullScreenAd())
                         r.report(s, "no full-screen ad on screen");
                 }});

    a.push_back({"set", {},
                 [](const Json& j, const JsonPath& p, const StepCheck& c) {
                     Form f{j, p, c};
                     if (j.is_object() && j.contains("fsm")) {
                         f.object({"object", "fsm", "var", "value"});
                         f.string("object");
                         f.string("fsm");
                         f.string("var");
                         f.present("value");
                     } else {
                         f.object({"object", "component", "field", "value"});
                         f.string("object", false);
                         f.string("component");
                         f.string("field");
                         f.present("value");
                         checkFieldPath(f, "component", "field");
                     }
                 },
                 [](const Step& s, Runner& r) {
                     const Json& j = s.body;
                     std::string problem;
                     if (j.contains("fsm")) {
                         auto* m = machineOf(j, r, problem);
                         if (!m) return r.report(s, problem);
                         auto* v = m->variable(j["var"].get<std::string>());
                         if (!v) return r.report(s, "machine " + j["fsm"].dump() + " has no variable " + j["var"].dump());
                         auto value = variableValue(*v, j["value"], r, problem);
                         if (!value) return r.report(s, problem);
                         v->assign(std::move(*value));
                         return;
                     }
                     platform::Component* c = fieldComponent(j, r, problem);
                     if (!c) return r.report(s, problem);
                     const auto* kind = r.catalog().components.find(j["component"].get<std::string>());
                     auto parts = parseFieldPath(j["field"].get<std::string>());
                     JsonFieldReader reader(r.scenario().file, [&r](std::string_view p) { return r.findObject(p); });
                     try {
                         FieldPathResult res;
                         reader.readValue(j["value"], s.path.key("set").key("value"), [&](platform::FieldVisitor& leaf) {
                             res = walkFieldPath(
                                 *parts, [&](platform::FieldVisitor& v) { if (kind->visitFields) kind->visitFields(*c, v); }, leaf);
                         });
                         if (res.kind != FieldPathResult::Found) r.report(s, walkProblem(res, kind->name, j["field"].get<std::string>()));
                     } catch (const BadInput& e) {
                         r.report(s, e.message());
                     }
                 }});

    a.push_back({"event", {},
                 [](const Json& j, const JsonPath& p, const StepCheck& c) {
                     Form f{j, p, c};
                     f.object({"object", "fsm", "name"});
                     f.string("object");
                     f.string("fsm");
                     f.string("name");
                 },
                 [](const Step& s, Runner& r) {
                     std::string problem;
                     auto* m = machineOf(s.body, r, problem);
                     if (!m) return r.report(s, problem);
                     m->sendEvent(s.body["name"].get<std::string>());
                 }});

    a.push_back({"transform", {},
                 [](const Json& j, const JsonPath& p, const StepCheck& c) {
                     Form f{j, p, c};
                     f.object({"object", "position", "rotation", "localPosition", "localRotation", "scale"});
                     f.string("object");
                     for (const char* k : {"position", "rotation", "localPosition", "localRotation", "scale"})
                         f.vec(k, 3, false);
                 },
                 [](const Step& s, Runner& r) {
                     const Json& j = s.body;
                     SceneObject* o = r.findObject(j["object"].get<std::string>());
                     if (!o) return r.report(s, noObject(j["object"]));
                     if (j.contains("localPosition")) o->setLocalPosition(vec3(j["localPosition"]));
                     if (j.contains("localRotation")) o->setLocalEulerAngles(vec3(j["localRotation"]));
                     if (j.contains("scale")) o->setLocalScale(vec3(j["scale"]));
                     if (j.contains("position")) o->setPosition(vec3(j["position"]));
                     if (j.contains("rotation")) o->setEulerAngles(vec3(j["rotation"]));
                 }});

    a.push_back({"activate", {},
                 [](const Json& j, const JsonPath& p, const StepCheck& c) {
                     Form f{j, p, c};
                     f.object({"object", "value"});
                     f.string("object");
                     f.boolean("value");
                 },
                 [](const Step& s, Runner& r) {
                     SceneObject* o = r.findObject(s.body["object"].get<std::string>());
                     if (!o) return r.report(s, noObject(s.body["object"]));
                     o->setActive(s.body["value"].get<bool>());
                 }});

    a.push_back({"velocity", {},
                 [](const Json& j, const JsonPath& p, const StepCheck& c) {
                     Form f{j, p, c};
                     f.object({"object", "value"});
                     f.string("object");
                     f.vec("value", 3);
                 },
                 [](const Step& s, Runner& r) {
                     SceneObject* o = r.findObject(s.body["object"].get<std::string>());
                     if (!o) return r.report(s, noObject(s.body["object"]));
                     auto* agent = o->getComponent<platform::NavAgent>();
                     if (!agent) return r.report(s, "object " + s.body["object"].dump() + " has no NavAgent");
                     agent->velocity = vec3(s.body["value"]);
                 }});

    a.push_back({"picture", {},
                 [](const Json& j, const JsonPath& p, const StepCheck& c) {
                     const std::string name = j.is_string() ? j.get<std::string>() : std::string();
                     auto ext = std::filesystem::path(name).extension();
                     if (ext != ".png" && ext != ".svg") c.fail(p, "expected a file name ending in .png or .svg, found " + j.dump());
                 },
                 [](const Step& s, Runner& r) {
                     std::string error;
                     auto file = r.resolve(s.body.get<std::string>());
                     if (!r.writePicture(file, error)) r.report(s, file.string() + ": " + error);
                 }});
    return a;
}

// ---- checks ----

std::optional<platform::ads::AdFormat> fullScreenFormat(std::string_view name) {
    auto f = platform::ads::parseAdFormat(name);
    return f && platform::ads::isFullScreen(*f) ? f : std::nullopt;
}

// "\"interstitial\", \"rewarded\", \"appOpen\"".
std::string fullScreenFormatList() {
    std::string s;
    for (const auto& info : platform::ads::kAdFormats)
        if (info.fullScreen) s += (s.empty() ? "\"" : ", \"") + std::string(info.name) + "\"";
    return s;
}

using Found = std::optional<std::string>;
Found holds() { return std::nullopt; }
Found found(std::string s) { return s; }

double toleranceOf(const Json& j, double fallback) {
    return j.contains("tolerance") ? j["tolerance"].get<double>() : fallback;
}

void objectValueForm(const Json& j, const JsonPath& p, const StepCheck& c, void (Form::*value)(const char*, bool) const) {
    Form f{j, p, c};
    f.object({"object", "value"});
    f.string("object");
    (f.*value)("value", true);
}

// Checks on one object: find it, then test it.
template <class Test>
Found onObject(const Json& body, Runner& r, Test test) {
    SceneObject* o = r.findObject(body["object"].get<std::string>());
    if (!o) return found(noObject(body["object"]));
    return test(*o);
}

std::vector<CheckKind> makeChecks() {
    std::vector<CheckKind> k;

    auto levelOk = [](const Json& e, const platform::LogLine& l) {
        if (!e.contains("level")) return true;
        return e["level"] == (l.level == platform::LogLevel::Error ? "error" : "info");
    };
    auto logForm = [](const Json& e, const JsonPath& p, const StepCheck& c, const char* key) {
        if (!e[key].is_string()) c.fail(p.key(key), "expected the line's text, found " + kindName(e[key]));
        if (e.contains("level") && e["level"] != "info" && e["level"] != "error")
            c.fail(p.key("level"), "expected \"info\" or \"error\", found " + e["level"].dump());
    };

    k.push_back({"log", {"level"},
                 [logForm](const Json& e, const JsonPath& p, const StepCheck& c) { logForm(e, p, c, "log"); },
                 [levelOk](const Step& s, Runner& r) -> Found {
                     const auto& lines = r.engine().log().lines();
                     const std::string& text = s.body["log"].get_ref<const std::string&>();
                     for (size_t i = r.logCursor; i < lines.size(); ++i)
                         if (lines[i].text == text && levelOk(s.body, lines[i])) {
                             r.logCursor = i + 1;
                             return holds();
                         }
                     for (size_t i = 0; i < r.logCursor && i < lines.size(); ++i)
                         if (lines[i].text == text && levelOk(s.body, lines[i])) {
                             char buf[64];
                             std::snprintf(buf, sizeof buf, "%.3fs f%lld", lines[i].realTime,
                                           static_cast<long long>(lines[i].frame));
                             return found(std::string("logged only before the line the previous log check matched (at ") +
                                          buf + ")");
                         }
                     for (auto& l : lines)
                         if (l.text == text)
                             return found(std::string("logged at level ") +
                                          (l.level == platform::LogLevel::Error ? "error" : "info"));
                     return found("not logged");
                 }});

    k.push_back({"logged", {"count", "level"},
                 [logForm](const Json& e, const JsonPath& p, const StepCheck& c) {
                     logForm(e, p, c, "logged");
                     Form{e, p, c}.integer("count", false, 0);
                 },
                 [levelOk](const Step& s, Runner& r) -> Found {
                     int n = 0;
                     for (auto& l : r.engine().log().lines())
                         if (l.text == s.body["logged"].get_ref<const std::string&>() && levelOk(s.body, l)) ++n;
                     bool ok = s.body.contains("count") ? n == s.body["count"].get<int>() : n > 0;
                     return ok ? holds() : found("logged " + std::to_string(n) + " time" + (n == 1 ? "" : "s"));
                 }});

    for (const char* key : {"active", "activeInHierarchy"}) {
        const bool own = std::string_view(key) == "active";
        k.push_back({key, {},
                     [key](const Json& e, const JsonPath& p, const StepCheck& c) {
                         objectValueForm(e[key], p.key(key), c, &Form::boolean);
                     },
                     [key, own](const Step& s, Runner& r) -> Found {
                         const Json& b = s.body[key];
                         return onObject(b, r, [&](SceneObject& o) -> Found {
                             bool v = own ? o.activeSelf() : o.activeInHierarchy();
                             return v == b["value"].get<bool>() ? holds() : found(v ? "true" : "false");
                         });
                     }});
    }

    k.push_back({"field", {},
                 [](const Json& e, const JsonPath& p, const StepCheck& c) {
                     Form f{e["field"], p.key("field"), c};
                     f.object({"object", "component", "name", "value", "tolerance"});
                     f.string("object", false);
                     f.string("component");
                     f.string("name");
                     f.present("value");
                     f.number("tolerance", false);
                     checkFieldPath(f, "component", "name");
                 },
                 [](const Step& s, Runner& r) -> Found {
                     const Json& j = s.body["field"];
                     std::string problem;
                     platform::Component* c = fieldComponent(j, r, problem);
                     if (!c) return found(problem);
                     const auto* kind = r.catalog().components.find(j["component"].get<std::string>());
                     auto parts = parseFieldPath(j["name"].get<std::string>());
                     FieldPathResult res;
                     Json value = JsonFieldWriter::single([&](platform::FieldVisitor& leaf) {
                         res = walkFieldPath(
                             *parts, [&](platform::FieldVisitor& v) { if (kind->visitFields) kind->visitFields(*c, v); }, leaf);
                     });
                     if (res.kind != FieldPathResult::Found) return found(walkProblem(res, kind->name, j["name"].get<std::string>()));
                     return sameValue(j["value"], value, toleranceOf(j, 1e-4)) ? holds() : found(show(value));
                 }});

    k.push_back({"text", {},
                 [](const Json& e, const JsonPath& p, const StepCheck& c) {
                     objectValueForm(e["text"], p.key("text"), c, &Form::string);
                 },
                 [](const Step& s, Runner& r) -> Found {
                     const Json& b = s.body["text"];
                     return onObject(b, r, [&](SceneObject& o) -> Found {
                         platform::Text* t = platform::firstTextLabel(o);
                         if (!t) return found("no text label");
                         return t->text == b["value"].get<std::string>() ? holds() : found(Json(t->text).dump());
                     });
                 }});

    k.push_back({"interactable", {},
                 [](const Json& e, const JsonPath& p, const StepCheck& c) {
                     objectValueForm(e["interactable"], p.key("interactable"), c, &Form::boolean);
                 },
                 [](const Step& s, Runner& r) -> Found {
                     const Json& b = s.body["interactable"];
                     return onObject(b, r, [&](SceneObject& o) -> Found {
                         auto* button = o.getComponent<platform::Button>();
                         if (!button) return found("no Button");
                         return button->interactable == b["value"].get<bool>() ? holds()
                                                                               : found(button->interactable ? "true" : "false");
                     });
                 }});

    k.push_back({"fsm", {},
                 [](const Json& e, const JsonPath& p, const StepCheck& c) {
                     const Json& j = e["fsm"];
                     Form f{j, p.key("fsm"), c};
                     f.object({"object", "fsm", "state", "var", "value", "tolerance", "received", "count"});
                     f.string("object");
                     f.string("fsm");
                     int forms = j.contains("state") + j.contains("var") + j.contains("received");
                     if (forms != 1) c.fail(f.path, "needs one of \"state\", \"var\" (with \"value\") or \"received\"");
                     f.string("state", false);
                     f.string("var", false);
                     f.string("received", false);
                     if (j.contains("var")) f.present("value");
                     f.number("tolerance", false);
                     f.integer("count", false, 0);
                 },
                 [](const Step& s, Runner& r) -> Found {
                     const Json& j = s.body["fsm"];
                     std::string problem;
                     auto* m = machineOf(j, r, problem);
                     if (!m) return found(problem);
                     if (j.contains("state")) {
                         std::string_view now = m->activeStateName();
                         return now == j["state"].get<std::string>() ? holds()
                                                                      : found(now.empty() ? "not started" : "in state \"" + std::string(now) + "\"");
                     }
                     if (j.contains("var")) {
                         auto* v = m->variable(j["var"].get<std::string>());
                         if (!v) return found("no variable " + j["var"].dump());
                         Json value = variableJson(*v);
                         return sameValue(j["value"], value, toleranceOf(j, 1e-4)) ? holds() : found(show(value));
                     }
                     int n = m->receivedCount(j["received"].get<std::string>());
                     bool ok = j.contains("count") ? n == j["count"].get<int>() : n > 0;
                     return ok ? holds() : found("received " + std::to_string(n) + " time" + (n == 1 ? "" : "s"));
                 }});

    k.push_back({"store", {},
                 [](const Json& e, const JsonPath& p, const StepCheck& c) {
                     const Json& j = e["store"];
                     Form f{j, p.key("store"), c};
                     f.object({"key", "value", "absent"});
                     f.string("key");
                     f.boolean("absent", false);
                     if (j.contains("value") == j.contains("absent")) c.fail(f.path, "needs \"value\" or \"absent\"");
                     if (j.contains("value") && !j["value"].is_string() && !j["value"].is_number_integer())
                         c.fail(f.path.key("value"), "expected an integer or a string, found " + j["value"].dump());
                 },
                 [](const Step& s, Runner& r) -> Found {
                     const Json& j = s.body["store"];
                     auto v = r.engine().system<platform::Services>().store().get(j["key"].get<std::string>());
                     Json now;
                     if (v) now = std::holds_alternative<int32_t>(*v) ? Json(std::get<int32_t>(*v)) : Json(std::get<std::string>(*v));
                     if (j.contains("absent")) {
                         bool absent = !v;
                         return absent == j["absent"].get<bool>() ? holds() : found(v ? "holds " + now.dump() : "absent");
                     }
                     if (!v) return found("absent");
                     return now == j["value"] ? holds() : found(now.dump());
                 }});

    for (const char* key : {"position", "euler", "localPosition"}) {
        k.push_back({key, {},
                     [key](const Json& e, const JsonPath& p, const StepCheck& c) {
                         Form f{e[key], p.key(key), c};
                         f.object({"object", "value", "tolerance"});
                         f.string("object");
                         f.vec("value", 3);
                         f.number("tolerance", false);
                     },
                     [key](const Step& s, Runner& r) -> Found {
                         const Json& b = s.body[key];
                         return onObject(b, r, [&](SceneObject& o) -> Found {
                             const std::string_view which = key;
                             const double tol = toleranceOf(b, 1e-3);
                             platform::Vec3 v = which == "position" ? o.position()
                                                : which == "euler"  ? o.eulerAngles()
                                                                    : o.localPosition();
                             platform::Vec3 want = vec3(b["value"]);
                             bool ok = true;
                             for (int i = 0; i < 3; ++i) {
                                 double d = std::fabs(static_cast<double>(v[i]) - want[i]);
                                 if (which == "euler") d = std::fmod(d, 360.0), d = std::min(d, 360.0 - d);
                                 ok = ok && d <= tol;
                             }
                             return ok ? holds() : found(show(vecJson(v)));
                         });
                     }});
    }

    k.push_back({"playing", {},
                 [](const Json& e, const JsonPath& p, const StepCheck& c) {
                     objectValueForm(e["playing"], p.key("playing"), c, &Form::boolean);
                 },
                 [](const Step& s, Runner& r) -> Found {
                     const Json& b = s.body["playing"];
                     return onObject(b, r, [&](SceneObject& o) -> Found {
                         auto* a = o.getComponent<platform::AudioSource>();
                         if (!a) return found("no AudioSource");
                         return a->isPlaying() == b["value"].get<bool>() ? holds() : found(a->isPlaying() ? "true" : "false");
                     });
                 }});

    k.push_back({"volume", {},
                 [](const Json& e, const JsonPath& p, const StepCheck& c) {
                     Form f{e["volume"], p.key("volume"), c};
                     f.object({"object", "value", "tolerance"});
                     f.string("object");
                     f.number("value");
                     f.number("tolerance", false);
                 },
                 [](const Step& s, Runner& r) -> Found {
                     const Json& b = s.body["volume"];
                     return onObject(b, r, [&](SceneObject& o) -> Found {
                         auto* a = o.getComponent<platform::AudioSource>();
                         if (!a) return found("no AudioSource");
                         return std::fabs(a->getVolume() - b["value"].get<double>()) <= toleranceOf(b, 1e-4)
                                    ? holds()
                                    : found(show(Json(a->getVolume())));
                     });
                 }});

    k.push_back({"opened", {},
                 [](const Json& e, const JsonPath& p, const StepCheck& c) {
                     if (!e["opened"].is_string()) c.fail(p.key("opened"), "expected an address, found " + kindName(e["opened"]));
                 },
                 [](const Step& s, Runner& r) -> Found {
                     std::string_view last = r.engine().system<platform::Services>().device().lastOpenedURL();
                     if (last == s.body["opened"].get<std::string>()) return holds();
                     return found(last.empty() ? "nothing opened" : Json(std::string(last)).dump());
                 }});

    k.push_back({"onScreen", {},
                 [](const Json& e, const JsonPath& p, const StepCheck& c) {
                     const Json& v = e["onScreen"];
                     if (!v.is_string() || (v != "none" && !fullScreenFormat(v.get<std::string>())))
                         c.fail(p.key("onScreen"), "expected " + fullScreenFormatList() + " or \"none\", found " + v.dump());
                 },
                 [](const Step& s, Runner& r) -> Found {
                     std::string_view now = r.engine().system<platform::ads::AdNetworks>().onScreenName();
                     return now == s.body["onScreen"].get<std::string>() ? holds() : found(Json(std::string(now)).dump());
                 }});

    k.push_back({"banner", {},
                 [](const Json& e, const JsonPath& p, const StepCheck& c) {
                     Form f{e["banner"], p.key("banner"), c};
                     f.object({"network", "visible"});
                     f.string("network");
                     f.boolean("visible");
                     if (!platform::ads::parseNetwork(e["banner"]["network"].get<std::string>()))
                         c.fail(f.path.key("network"), "expected \"admob\" or \"mediation\", found " + e["banner"]["network"].dump());
                 },
                 [](const Step& s, Runner& r) -> Found {
                     const Json& b = s.body["banner"];
                     auto& ads = r.engine().system<platform::ads::AdNetworks>();
                     auto n = *platform::ads::parseNetwork(b["network"].get<std::string>());
                     bool visible = ads.bannerVisible(n);
                     if (visible == b["visible"].get<bool>()) return holds();
                     return found(visible ? "shown" : ads.bannerExists(n) ? "exists, not shown" : "no banner view");
                 }});

    k.push_back({"mesh", {},
                 [](const Json& e, const JsonPath& p, const StepCheck& c) {
                     Form f{e["mesh"], p.key("mesh"), c};
                     f.object({"object", "vertices", "triangles"});
                     f.string("object");
                     f.integer("vertices", false, 0);
                     f.integer("triangles", false, 0);
                 },
                 [](const Step& s, Runner& r) -> Found {
                     const Json& b = s.body["mesh"];
                     return onObject(b, r, [&](SceneObject& o) -> Found {
                         auto* mf = o.getComponent<platform::MeshFilter>();
                         if (!mf) return found("no MeshFilter");
                         int v = mf->mesh().vertexCount(), t = mf->mesh().triangleCount();
                         bool ok = (!b.contains("vertices") || b["vertices"] == v) && (!b.contains("triangles") || b["triangles"] == t);
                         return ok ? holds() : found(std::to_string(v) + " vertices, " + std::to_string(t) + " triangles");
                     });
                 }});

    k.push_back({"scene", {},
                 [](const Json& e, const JsonPath& p, const StepCheck& c) {
                     if (!e["scene"].is_number_integer()) c.fail(p.key("scene"), "expected a build index, found " + e["scene"].dump());
                 },
                 [](const Step& s, Runner& r) -> Found {
                     int now = r.engine().activeScene().buildIndex;
                     return now == s.body["scene"].get<int>() ? holds() : found(std::to_string(now));
                 }});

    k.push_back({"frameRate", {},
                 [](const Json& e, const JsonPath& p, const StepCheck& c) {
                     if (!e["frameRate"].is_number_integer()) c.fail(p.key("frameRate"), "expected an integer, found " + e["frameRate"].dump());
                 },
                 [](const Step& s, Runner& r) -> Found {
                     int now = r.engine().time().targetFrameRate;
                     return now == s.body["frameRate"].get<int>() ? holds() : found(std::to_string(now));
                 }});

    // Objects of that name among the direct children of `under`, or among all loaded objects.
    k.push_back({"count", {},
                 [](const Json& e, const JsonPath& p, const StepCheck& c) {
                     Form f{e["count"], p.key("count"), c};
                     f.object({"name", "under", "value"});
                     f.string("name");
                     f.string("under", false);
                     f.integer("value", true, 0);
                 },
                 [](const Step& s, Runner& r) -> Found {
                     const Json& b = s.body["count"];
                     const std::string name = b["name"].get<std::string>();
                     int n = 0;
                     if (b.contains("under")) {
                         SceneObject* under = r.findObject(b["under"].get<std::string>());
                         if (!under) return found(noObject(b["under"]));
                         for (auto* ch : under->children()) n += ch->alive() && ch->name() == name;
                     } else {
                         for (auto& o : r.engine().allObjects()) n += o->alive() && o->name() == name;
                     }
                     return n == b["value"].get<int>() ? holds() : found(std::to_string(n));
                 }});
    return k;
}

}  // namespace

const std::vector<ActionKind>& actionKinds() {
    static const std::vector<ActionKind> kinds = makeActions();
    return kinds;
}

const std::vector<CheckKind>& checkKinds() {
    static const std::vector<CheckKind> kinds = makeChecks();
    return kinds;
}

const ActionKind* findActionKind(std::string_view name) {
    for (auto& k : actionKinds())
        if (k.name == name) return &k;
    return nullptr;
}

const CheckKind* findCheckKind(std::string_view name) {
    for (auto& k : checkKinds())
        if (k.name == name) return &k;
    return nullptr;
}

}  // namespace sim
