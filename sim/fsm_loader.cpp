// State machines in scene files: variables (bare literals or typed), states with actions and transitions,
// global transitions. Actions are made through the action registry and get their parameters through
// their own parameter visitor, so a scene names exactly the parameters an action declares.
#include <algorithm>
#include <optional>

#include "platform/fsm/fsm.h"
#include "sim/field_io.h"
#include "sim/scene_loader.h"
#include "sim/suggest.h"

namespace sim {

using platform::FsmVariable;
using platform::ParamInfo;
using platform::StateMachine;

namespace {

// Stops at the first key outside the allowed set, so a misspelt key fails the load instead of
// being silently ignored. The match is exact and case-sensitive. Keys exist only on JSON objects,
// which is why each state is tested for being an object before it is passed here.
void checkKeys(const Json& j, const JsonPath& path, std::initializer_list<std::string_view> allowed,
               const SceneBuild& build, std::string_view what) {
    for (auto it = j.begin(); it != j.end(); ++it)
        if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end())
            build.fail(path.key(it.key()), "unknown " + std::string(what) + " \"" + it.key() + "\"");
}

// Literal values of each variable type. Returns an error text, empty when the value was taken.
struct Literals {
    // Only the object and material overloads need this, to look names up in the scene; the other
    // literals are judged by their JSON alone.
    const SceneBuild& build;

    // The value is written only after both checks pass, so a refused number leaves the target as
    // it was. Integers are accepted too: 3 reads as 3.0.
    std::string read(const Json& j, float& out) const {
        if (!j.is_number()) return "expected a number, found " + kindName(j);
        if (!fitsFloat(j)) return "the number " + j.dump() + kTooLarge;
        out = j.get<float>();
        return {};
    }
    // A number with a fraction is refused rather than truncated: 2.5 gives "expected an integer,
    // found 2.5". The range test has to come before the conversion, which would not report an
    // overflow.
    std::string read(const Json& j, int& out) const {
        if (!j.is_number_integer()) return "expected an integer, found " + (j.is_number() ? j.dump() : kindName(j));
        if (!fitsInt(j)) return "the integer " + j.dump() + " is outside the 32-bit range";
        out = j.get<int>();
        return {};
    }
    std::string read(const Json& j, bool& out) const {
        if (!j.is_boolean()) return "expected true or false, found " + kindName(j);
        out = j.get<bool>();
        return {};
    }
    std::string read(const Json& j, std::string& out) const {
        if (!j.is_string()) return "expected a string, found " + kindName(j);
        out = j.get<std::string>();
        return {};
    }
    // The array size is tested first, so the three index accesses that follow stay within bounds.
    std::string read(const Json& j, platform::Vec3& out) const {
        if (!j.is_array() || j.size() != 3 || !j[0].is_number() || !j[1].is_number() || !j[2].is_number())
            return "expected [x, y, z], found " + kindName(j);
        for (auto& c : j)
            if (!fitsFloat(c)) return "the number " + c.dump() + kTooLarge;
        out = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
        return {};
    }
    // Alpha may be left out and then becomes 1: [1, 0.5, 0] reads as {1, 0.5, 0, 1}. The range
    // test sits in the else branch so that it sees numbers only.
    std::string read(const Json& j, platform::Color& out) const {
        if (!j.is_array() || (j.size() != 4 && j.size() != 3)) return "expected [r, g, b, a], found " + kindName(j);
        for (auto& c : j)
            if (!c.is_number())
                return "expected [r, g, b, a], found " + kindName(c) + " inside";
            else if (!fitsFloat(c))
                return "the number " + c.dump() + kTooLarge;
        out = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j.size() == 4 ? j[3].get<float>() : 1.0f};
        return {};
    }
    // An object: its path in the scene, or { "object": path }; null is none.
    std::string read(const Json& j, platform::Ref<platform::SceneObject>& out) const {
        // Both spellings are reduced to one node before any test, so null and { "object": null }
        // mean the same, and a missing object gives the same message either way.
        const Json* p = &j;
        if (j.is_object() && j.size() == 1 && j.contains("object")) p = &j["object"];
        if (p->is_null()) {
            out.reset();
            return {};
        }
        if (!p->is_string()) return "expected an object path, found " + kindName(*p);
        platform::SceneObject* o = build.find(p->get<std::string>());
        if (!o) return "no object \"" + p->get<std::string>() + "\" in this scene";
        out = platform::Ref<platform::SceneObject>(o);
        return {};
    }
    // A material of the scene by name; null is none.
    std::string read(const Json& j, platform::MaterialRef& out) const {
        // Same two spellings as for an object. The result is assigned before it is tested, so an
        // unknown name leaves the target empty, not at its old value.
        const Json* p = &j;
        if (j.is_object() && j.size() == 1 && j.contains("material")) p = &j["material"];
        if (p->is_null()) {
            out.reset();
            return {};
        }
        if (!p->is_string()) return "expected a material name, found " + kindName(*p);
        out = build.material(p->get<std::string>());
        if (!out) return "no material \"" + p->get<std::string>() + "\" in this scene";
        return {};
    }
    // The element type picks the overload for each entry. The first bad entry ends the read with
    // its index in front: [1, 1.5] read as integers gives "[1]: expected an integer, found 1.5".
    // By then the old content is gone and the entries before the bad one are in the list, so
    // callers must not use the list after an error.
    template <class T>
    std::string read(const Json& j, std::vector<T>& out) const {
        if (!j.is_array()) return "expected a list, found " + kindName(j);
        out.clear();
        for (size_t i = 0; i < j.size(); ++i) {
            T v{};
            std::string err = read(j[i], v);
            if (!err.empty()) return "[" + std::to_string(i) + "]: " + err;
            out.push_back(std::move(v));
        }
        return {};
    }
};

// { "float": 1 } and friends: the typed forms of a variable's initial value.
template <class T>
std::optional<FsmVariable::Value> typed(const Literals& lit, const Json& v, const JsonPath& path,
                                        const SceneBuild& build) {
    // The returned optional is never empty, because a bad literal leaves through build.fail. That
    // is why variableValue dereferences the result without a test.
    T value{};
    std::string err = lit.read(v, value);
    if (!err.empty()) build.fail(path, err);
    return FsmVariable::Value(std::move(value));
}

// The JSON form decides the type of the variable, and with it which parameters can bind to it
// later: 1 makes an int, 1.0 a float, and { "float": 1 } a float from an integer literal. Anything
// that matches no form ends in build.fail, so no path falls off the end without a value.
FsmVariable::Value variableValue(const Json& j, const JsonPath& path, const SceneBuild& build) {
    Literals lit{build};
    if (j.is_boolean()) return j.get<bool>();
    // Checked ahead of both numeric branches, each against its own target type, because the
    // conversions below would not report a value that does not fit.
    if (j.is_number() && !(j.is_number_integer() ? fitsInt(j) : fitsFloat(j)))
        build.fail(path,
                   "the number " + j.dump() + (j.is_number_integer() ? " is outside the 32-bit range" : kTooLarge));
    if (j.is_number_integer()) return j.get<int>();
    if (j.is_number_float()) return j.get<float>();
    if (j.is_string()) return j.get<std::string>();
    // Three elements are taken as a vector, even when meant as a colour; a colour has to be
    // written as { "color": [...] }. A bare array of another length falls through to the final
    // error.
    if (j.is_array() && j.size() == 3) return *typed<platform::Vec3>(lit, j, path, build);
    // Exactly one key is required, since that key is the type. It is also added to the path, so a
    // bad value inside { "int": "x" } is reported at the "int" member and not at the variable.
    if (j.is_object() && j.size() == 1) {
        const std::string type = j.begin().key();
        const Json& v = j.begin().value();
        JsonPath p = path.key(type);
        if (type == "float") return *typed<float>(lit, v, p, build);
        if (type == "int") return *typed<int>(lit, v, p, build);
        if (type == "bool") return *typed<bool>(lit, v, p, build);
        if (type == "string") return *typed<std::string>(lit, v, p, build);
        if (type == "vector") return *typed<platform::Vec3>(lit, v, p, build);
        if (type == "object") return *typed<platform::Ref<platform::SceneObject>>(lit, v, p, build);
        if (type == "material") return *typed<platform::MaterialRef>(lit, v, p, build);
        if (type == "color") return *typed<platform::Color>(lit, v, p, build);
        if (type == "int[]") return *typed<std::vector<int>>(lit, v, p, build);
        if (type == "material[]") return *typed<std::vector<platform::MaterialRef>>(lit, v, p, build);
        build.fail(p, "unknown variable type \"" + type +
                          "\" (float, int, bool, string, vector, object, material, color, int[], material[])");
    }
    build.fail(path,
               "expected a bool, int, float, string, [x, y, z] or a typed value such as { \"float\": 1 }, found " +
                   kindName(j));
}

// Applies a scene's parameter values to one action. Parameter visitors must not throw (the declarations
// hand parameters over from destructors), so the first fault is kept and raised after the visit.
class ParamBinder final : public platform::ParamVisitor {
public:
    // The JSON, the machine and the scene build are held by reference, so a binder must not
    // outlive them. The loader makes a new one for each action, which keeps the seen names and the
    // fault from carrying over.
    ParamBinder(const Json& json, const JsonPath& path, StateMachine& machine, const SceneBuild& build)
        : json_(json), path_(path), machine_(machine), lit_{build} {}

    // Names the action asked for, including those the scene leaves out. After the visit the loader
    // compares the JSON keys with this list and also takes its spelling suggestions from it.
    std::vector<std::string> seen;
    // A fault does not stop the visit: later parameters are still applied. The loader has to test
    // this before it adds the action to a state.
    std::optional<std::pair<JsonPath, std::string>> fault;

    void param(const ParamInfo& i, platform::FloatVar& p) override { var(i, p); }
    void param(const ParamInfo& i, platform::IntVar& p) override { var(i, p); }
    void param(const ParamInfo& i, platform::BoolVar& p) override { var(i, p); }
    void param(const ParamInfo& i, platform::StringVar& p) override { var(i, p); }
    void param(const ParamInfo& i, platform::Vector3Var& p) override { var(i, p); }
    void param(const ParamInfo& i, platform::ObjectVar& p) override { var(i, p); }
    void param(const ParamInfo& i, platform::MaterialVar& p) override { var(i, p); }
    void param(const ParamInfo& i, platform::ColorVar& p) override { var(i, p); }
    void param(const ParamInfo& i, platform::IntVarArray& p) override { array(i, p); }
    void param(const ParamInfo& i, platform::MaterialVarArray& p) override { array(i, p); }
    // Left out, the event keeps the action's reset value; null removes it. The name is not
    // compared with the machine's transitions here, so an event nobody handles loads without an
    // error.
    void param(const ParamInfo& i, platform::EventRef& p) override {
        JsonPath path;
        const Json* j = member(i, path);
        if (!j) return;
        if (j->is_null())
            p.clear();
        else if (j->is_string())
            p = j->get<std::string>();
        else
            error(path, "expected an event name, found " + kindName(*j));
    }
    void param(const ParamInfo& i, platform::OwnerOrObject& p) override {
        JsonPath path;
        const Json* j = member(i, path);
        // Left out, an owner-or-object means the machine's owner, whatever the action's reset value: a
        // component-bound action would otherwise look at nothing and silently do nothing.
        if (!j) return p.setOwner();
        // Unlike a left-out value, an explicit null means no object at all.
        if (j->is_null()) return p.setNone();
        // The only bare string accepted is "owner". A path such as "Canvas/Stick" must be written
        // { "object": "Canvas/Stick" }, otherwise it reaches the error at the end.
        if (j->is_string() && j->get<std::string>() == "owner") return p.setOwner();
        if (j->is_object() && j->size() == 1 && j->contains("object")) {
            platform::Ref<platform::SceneObject> o;
            std::string err = lit_.read((*j)["object"], o);
            if (!err.empty()) return error(path.key("object"), err);
            return p.setObject(o.get());
        }
        if (j->is_object() && j->size() == 1 && j->contains("var")) {
            // A null result means the lookup has already recorded its fault, so only a variable
            // that exists but has the wrong type is reported here.
            FsmVariable* v = variable((*j)["var"], path.key("var"));
            if (v && !p.bind(*v))
                error(path.key("var"), "variable \"" + v->name() + "\" is " +
                                           std::string(platform::varTypeName(v->type())) +
                                           ", this parameter needs an object");
            return;
        }
        error(path, "expected \"owner\", { \"object\": path }, { \"var\": name } or null, found " + j->dump());
    }
    void param(const ParamInfo& i, bool& p) override { plain(i, p); }
    void param(const ParamInfo& i, int& p) override { plain(i, p); }
    void param(const ParamInfo& i, float& p) override { plain(i, p); }
    void param(const ParamInfo& i, std::string& p) override { plain(i, p); }
    void param(const ParamInfo& i, platform::Vec3& p) override { plain(i, p); }
    void param(const ParamInfo& i, platform::Color& p) override { plain(i, p); }
    // Names are compared exactly, and what is stored is the number paired with the name, not its
    // position in the list. Null is an error here; leaving the parameter out is the way to keep
    // the reset value.
    void enumeration(const ParamInfo& i, int& value, std::span<const platform::EnumName> names) override {
        JsonPath path;
        const Json* j = member(i, path);
        if (!j) return;
        std::string allowed;
        for (auto& n : names) allowed += (allowed.empty() ? "\"" : ", \"") + std::string(n.name) + "\"";
        if (j->is_string())
            for (auto& n : names)
                if (n.name == j->get<std::string>()) {
                    value = n.value;
                    return;
                }
        error(path, "expected one of " + allowed + ", found " + j->dump());
    }

private:
    // The name is recorded before the lookup, so a parameter the scene omits still counts as
    // declared. The path is filled in only when the member exists; callers must not use it after a
    // nullptr.
    const Json* member(const ParamInfo& info, JsonPath& path) {
        std::string name(info.name);
        seen.push_back(name);
        auto it = json_.find(name);
        if (it == json_.end()) return nullptr;
        path = path_.key(name);
        return &*it;
    }
    // Later faults are dropped, so the message names the first parameter, in declaration order,
    // that went wrong.
    void error(const JsonPath& path, std::string message) {
        if (!fault) fault.emplace(path, std::move(message));
    }
    // Returns nullptr only after recording a fault, so callers can simply skip the binding. It
    // searches the variables the machine has at this moment, which is why they are loaded before
    // any action.
    FsmVariable* variable(const Json& name, const JsonPath& path) {
        if (!name.is_string()) {
            error(path, "expected a variable name, found " + kindName(name));
            return nullptr;
        }
        FsmVariable* v = machine_.variable(name.get<std::string>());
        if (!v) {
            std::vector<std::string> names;
            for (const auto& var : machine_.variables()) names.push_back(var->name());
            error(path, "machine \"" + machine_.name() + "\" has no variable \"" + name.get<std::string>() + "\"" +
                            didYouMean(name.get<std::string>(), names));
        }
        return v;
    }
    // The single-key test keeps an object with further members from passing as a reference; it is
    // then read as a literal and refused with its kind in the message.
    static bool isVarRef(const Json& j) { return j.is_object() && j.size() == 1 && j.contains("var"); }

    // A string is never taken for a variable name: "speed" given to a string parameter is the text
    // itself, while { "var": "speed" } binds the variable. Binding fails when the types differ,
    // and the message then names both.
    template <class T>
    void bindOrConstant(platform::Var<T>& p, const Json& j, const JsonPath& path) {
        if (j.is_null()) return p.setNone();
        if (isVarRef(j)) {
            FsmVariable* v = variable(j["var"], path.key("var"));
            if (v && !p.bind(*v))
                error(path.key("var"), "variable \"" + v->name() + "\" is " +
                                           std::string(platform::varTypeName(v->type())) + ", this parameter needs " +
                                           std::string(platform::varTypeName(p.kType)));
            return;
        }
        // Read into a temporary first, so the parameter is touched only when the literal is good.
        T value{};
        std::string err = lit_.read(j, value);
        if (!err.empty()) return error(path, err);
        p.setConstant(std::move(value));
    }
    template <class T>
    void var(const ParamInfo& i, platform::Var<T>& p) {
        JsonPath path;
        if (const Json* j = member(i, path)) bindOrConstant(p, *j, path);
    }
    // The whole array can be bound to one array variable, or be listed entry by entry. In a list
    // each entry takes any form a single parameter takes, so [1, { "var": "n" }] mixes a constant
    // and a bound variable.
    template <class T>
    void array(const ParamInfo& i, platform::VarArray<T>& p) {
        JsonPath path;
        const Json* j = member(i, path);
        if (!j) return;
        if (isVarRef(*j)) {
            FsmVariable* v = variable((*j)["var"], path.key("var"));
            if (v && !p.bind(*v))
                error(path.key("var"), "variable \"" + v->name() + "\" is " +
                                           std::string(platform::varTypeName(v->type())) + ", this parameter needs " +
                                           std::string(platform::varTypeName(p.kArrayType)));
            return;
        }
        if (j->is_null()) return p.clear();
        // A layer list may be written as a layer mask is: { "layers": [0, 8] }.
        const Json* list = j;
        JsonPath lp = path;
        if (j->is_object() && j->size() == 1 && j->contains("layers")) list = &(*j)["layers"], lp = path.key("layers");
        if (!list->is_array()) return error(path, "expected a list or { \"var\": name }, found " + kindName(*j));
        // The entries set by the action's reset must go first, or the scene's list would be
        // appended to them. With { "layers": [0, 8] } the second entry is reported at index 1
        // under "layers".
        p.clear();
        for (size_t k = 0; k < list->size(); ++k) bindOrConstant(p.add(), (*list)[k], lp.index(k));
    }
    // These parameters are plain members that cannot be bound, so { "var": name } is refused like
    // any other wrong literal. The value is read straight into the action.
    template <class T>
    void plain(const ParamInfo& i, T& p) {
        JsonPath path;
        const Json* j = member(i, path);
        if (!j) return;
        std::string err = lit_.read(*j, p);
        if (!err.empty()) error(path, err);
    }

    const Json& json_;
    JsonPath path_;
    StateMachine& machine_;
    Literals lit_;
};

std::vector<std::string> stateNames(const StateMachine& machine) {
    std::vector<std::string> names;
    for (auto& s : machine.states()) names.push_back(s->name());
    return names;
}

// Targets are checked against the states already in the machine, so this may run only after all of
// them are added. The callback decides where a transition goes, which lets one reader serve both a
// state's own transitions and the global ones.
void readTransitions(const Json& j, const JsonPath& path, const SceneBuild& build, StateMachine& machine,
                     const std::function<void(std::string, std::string)>& add) {
    if (!j.is_object()) build.fail(path, "expected { \"EVENT\": \"State\", ... }, found " + kindName(j));
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (!it->is_string()) build.fail(path.key(it.key()), "expected a state name, found " + kindName(*it));
        const std::string target = it->get<std::string>();
        bool known = false;
        for (auto& s : machine.states()) known = known || s->name() == target;
        if (!known)
            build.fail(path.key(it.key()), "no state \"" + target + "\" in machine \"" + machine.name() + "\"" +
                                               didYouMean(target, stateNames(machine)));
        add(it.key(), target);
    }
}

}  // namespace

// The order of the sections matters. The name comes first because later messages quote it,
// variables come before the actions that bind to them, and state names come before the transitions
// and the start state that refer to them. A failure part way leaves the machine half filled.
void loadStateMachine(platform::Component& component, const Json& j, const JsonPath& path, SceneBuild& build) {
    auto* machine = dynamic_cast<StateMachine*>(&component);
    if (!machine) build.fail(path, "not a state machine");
    checkKeys(j, path, {"type", "name", "variables", "start", "states", "global"}, build, "state-machine key");
    if (j.contains("name")) {
        if (!j["name"].is_string()) build.fail(path.key("name"), "expected a string, found " + kindName(j["name"]));
        machine->setName(j["name"].get<std::string>());
    }
    if (j.contains("variables")) {
        const Json& vars = j["variables"];
        JsonPath vp = path.key("variables");
        if (!vars.is_object()) build.fail(vp, "expected { \"name\": value, ... }, found " + kindName(vars));
        for (auto it = vars.begin(); it != vars.end(); ++it)
            machine->addVariable(it.key(), variableValue(*it, vp.key(it.key()), build));
    }
    // Stands in for a missing "states" list. It is a named local because the reference below is
    // used until the end of the function.
    const Json empty = Json::array();
    const Json& states = j.contains("states") ? j["states"] : empty;
    JsonPath sp = path.key("states");
    if (!states.is_array()) build.fail(sp, "expected a list of states, found " + kindName(states));
    // States first, so that transitions may name states further down the list.
    for (size_t i = 0; i < states.size(); ++i) {
        const Json& s = states[i];
        if (!s.is_object()) build.fail(sp.index(i), "expected a state object, found " + kindName(s));
        checkKeys(s, sp.index(i), {"name", "actions", "transitions"}, build, "state key");
        if (!s.contains("name") || !s["name"].is_string())
            build.fail(sp.index(i).key("name"), "every state needs a name");
        // Transitions, the start state and the second pass all find states by name, so a duplicate
        // could not be told apart from the first.
        if (machine->findState(s["name"].get<std::string>()))
            build.fail(sp.index(i).key("name"), "a second state \"" + s["name"].get<std::string>() + "\"");
        machine->addState(s["name"].get<std::string>());
    }
    const platform::ActionRegistry& actions = build.catalog().actions;
    for (size_t i = 0; i < states.size(); ++i) {
        const Json& s = states[i];
        JsonPath p = sp.index(i);
        // Dereferenced without a test because the first pass added a state for each entry and
        // checked that its name is a string.
        platform::State& state = *machine->findState(s["name"].get<std::string>());
        if (s.contains("actions")) {
            const Json& list = s["actions"];
            if (!list.is_array()) build.fail(p.key("actions"), "expected a list of actions, found " + kindName(list));
            for (size_t k = 0; k < list.size(); ++k) {
                const Json& a = list[k];
                JsonPath ap = p.key("actions").index(k);
                if (!a.is_object() || !a.contains("type") || !a["type"].is_string())
                    build.fail(ap, "every action is an object with a \"type\"");
                const std::string type = a["type"].get<std::string>();
                auto action = actions.create(type);
                if (!action) {
                    std::vector<std::string> names;
                    for (const auto& t : actions.types()) names.push_back(t.name);
                    build.fail(ap.key("type"), "unknown action \"" + type + "\"" + didYouMean(type, names));
                }
                // Must come before the visit: it gives each parameter its default, which the
                // scene's values then replace. In the other order it would wipe them.
                action->reset();
                ParamBinder binder(a, ap, *machine, build);
                action->visitParams(binder);
                if (binder.fault) build.fail(binder.fault->first, binder.fault->second);
                // Possible only after the visit, when the list of declared names is complete.
                // "type" is skipped because it was used above to choose the action.
                for (auto it = a.begin(); it != a.end(); ++it)
                    if (it.key() != "type" &&
                        std::find(binder.seen.begin(), binder.seen.end(), it.key()) == binder.seen.end())
                        build.fail(ap.key(it.key()), "unknown parameter \"" + it.key() + "\" of action " + type +
                                                         didYouMean(it.key(), binder.seen));
                // Ownership passes to the state only once all values and keys have been accepted,
                // in the order of the JSON list.
                state.addAction(std::move(action));
            }
        }
        if (s.contains("transitions"))
            readTransitions(s["transitions"], p.key("transitions"), build, *machine,
                            [&](std::string e, std::string t) { state.addTransition(std::move(e), std::move(t)); });
    }
    if (j.contains("global"))
        readTransitions(j["global"], path.key("global"), build, *machine, [&](std::string e, std::string t) {
            machine->addGlobalTransition(std::move(e), std::move(t));
        });
    // Without this key no start state is set here. The value is printed as JSON, so a wrong name
    // appears in quotes and a number such as 3 appears bare, the latter without a suggestion.
    if (j.contains("start")) {
        if (!j["start"].is_string() || !machine->findState(j["start"].get<std::string>()))
            build.fail(
                path.key("start"),
                "no state " + j["start"].dump() + " in machine \"" + machine->name() + "\"" +
                    (j["start"].is_string() ? didYouMean(j["start"].get<std::string>(), stateNames(*machine)) : ""));
        machine->setStartState(j["start"].get<std::string>());
    }
}

namespace {

// Works on the raw JSON without building a machine, so it can run whether or not the scene loads.
// Parts of the wrong shape are passed over in silence; reporting them is left to loadStateMachine.
void machineEvents(const Json& machine, const Catalog& catalog, std::vector<std::string>& out) {
    auto keys = [&](const Json& transitions) {
        if (transitions.is_object())
            for (auto it = transitions.begin(); it != transitions.end(); ++it) out.push_back(it.key());
    };
    if (machine.contains("global")) keys(machine["global"]);
    if (!machine.contains("states") || !machine["states"].is_array()) return;
    for (const Json& state : machine["states"]) {
        if (!state.is_object()) continue;
        if (state.contains("transitions")) keys(state["transitions"]);
        if (!state.contains("actions") || !state["actions"].is_array()) continue;
        for (const Json& action : state["actions"]) {
            if (!action.is_object() || !action.contains("type") || !action["type"].is_string()) continue;
            for (const auto& p : catalog.actions.describeParams(action["type"].get<std::string>())) {
                if (p.kind != "event") continue;
                // An event written in the scene takes precedence over the action's default. The
                // default is held as quoted text, so "HIT" has five characters and the substring
                // drops the first and the last. A size above 2 rules out an empty pair of quotes,
                // which would add a nameless event.
                if (action.contains(p.name) && action[p.name].is_string())
                    out.push_back(action[p.name].get<std::string>());
                else if (p.resetValue.size() > 2 && p.resetValue.front() == '"')
                    out.push_back(p.resetValue.substr(1, p.resetValue.size() - 2));
            }
        }
    }
}

// Adds an object's own machines before those of its children and recurses to any depth. Machines
// are recognised by the component type "StateMachine".
void objectEvents(const Json& object, const Catalog& catalog, std::vector<std::string>& out) {
    if (!object.is_object()) return;
    if (object.contains("components") && object["components"].is_array())
        for (const Json& c : object["components"])
            if (c.is_object() && c.value("type", "") == "StateMachine") machineEvents(c, catalog, out);
    if (object.contains("children") && object["children"].is_array())
        for (const Json& child : object["children"]) objectEvents(child, catalog, out);
}

}  // namespace

// FINISHED is listed even when the scene never mentions it. Names are gathered in the order of the
// walk and are not made unique, so an event used by two states appears twice.
std::vector<std::string> declaredEvents(const SceneFile& scene, const Catalog& catalog) {
    std::vector<std::string> out{"FINISHED"};
    if (scene.root.contains("objects") && scene.root["objects"].is_array())
        for (const Json& o : scene.root["objects"]) objectEvents(o, catalog, out);
    return out;
}

}  // namespace sim
