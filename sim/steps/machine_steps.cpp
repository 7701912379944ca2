// State machines and the log: events sent to a machine, variables set and read, states and received events
// checked, and the lines the game logged.
#include <cstdio>

#include "platform/fsm/state_machine.h"
#include "sim/steps/families.h"
#include "sim/suggest.h"

namespace sim::steps {

namespace {

using platform::SceneObject;
using platform::VarType;

// Called once a lookup by name has failed, to offer the machine's own variable names as candidates
// for the message.
std::string variableSuggestion(const platform::StateMachine& m, const std::string& name) {
    std::vector<std::string> names;
    for (const auto& v : m.variables()) names.push_back(v->name());
    return didYouMean(name, names);
}

// Turns a variable into JSON so that testFsm can compare it with the expected value and print it.
// Each case asks for exactly the type that type() announced and dereferences the result untested,
// so a new variable type needs a case with the matching as<>.
Json variableJson(const platform::FsmVariable& v) {
    switch (v.type()) {
        case VarType::Float: return *v.as<float>();
        case VarType::Int: return *v.as<int>();
        case VarType::Bool: return *v.as<bool>();
        case VarType::String: return *v.as<std::string>();
        case VarType::Vector3: return vecJson(*v.as<platform::Vec3>());
        case VarType::Object: {
            // An object is shown by its path, and a reference that points at nothing becomes null.
            // An expected null therefore checks for an empty reference.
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
            // Empty slots are kept as null instead of being skipped, so the positions and the
            // length still match the variable's list.
            for (auto& m : *v.as<std::vector<platform::MaterialRef>>()) a.push_back(m ? Json(m->name) : Json());
            return a;
        }
    }
    return {};
}

// A material of that name among the materials the loaded machines hold.
std::optional<platform::MaterialRef> machineMaterial(Runner& r, const std::string& name) {
    // Walks objects, components and variables in the engine's order and returns the first material
    // with that name, so among several of the same name the earliest one met is used. A material
    // that no machine variable holds is not found, even if something else in the scene uses it.
    for (auto& o : r.engine().allObjects())
        for (auto& c : o->components())
            if (auto* m = dynamic_cast<platform::StateMachine*>(c.get()))
                for (auto& var : m->variables()) {
                    // Here as<> serves as the type test, giving null for a variable of another
                    // type. The second test skips a variable that holds no material before its
                    // name is read.
                    if (auto* mat = var->as<platform::MaterialRef>(); mat && *mat && (*mat)->name == name) return *mat;
                    if (auto* mats = var->as<std::vector<platform::MaterialRef>>())
                        for (auto& mat : *mats)
                            if (mat && mat->name == name) return mat;
                }
    return std::nullopt;
}

// A new value for a variable, of the variable's type; materials are found among the materials the
// machines already hold.
std::optional<platform::FsmVariable::Value> variableValue(const platform::FsmVariable& v, const Json& j, Runner& r,
                                                          std::string& problem) {
    // Fills in the problem text and returns nullopt, which converts to the function's result, so a
    // case can refuse the value and leave in one statement.
    auto wrong = [&](const char* expected) {
        problem = "variable \"" + v.name() + "\" is " + std::string(platform::varTypeName(v.type())) + ": expected " +
                  expected + ", found " + j.dump();
        return std::nullopt;
    };
    switch (v.type()) {
        case VarType::Float:
            // The range is tested before the conversion because JSON numbers can be larger than a
            // float: 1e39 is a valid number but has no finite float value.
            if (!fitsFloat(j)) return wrong("a number (within about 3.4e38)");
            return j.get<float>();
        case VarType::Int:
            // Keeps a number such as 3000000000 from being narrowed, as the largest 32-bit integer
            // is 2147483647.
            if (!fitsInt(j)) return wrong("a 32-bit integer");
            return j.get<int>();
        case VarType::Bool:
            if (!j.is_boolean()) return wrong("true or false");
            return j.get<bool>();
        case VarType::String:
            if (!j.is_string()) return wrong("a string");
            return j.get<std::string>();
        case VarType::Vector3:
            // The order matters: indexing is valid only once the value is known to be a list of
            // exactly three elements, and the || stops at the first failed test.
            if (!j.is_array() || j.size() != 3 || !fitsFloat(j[0]) || !fitsFloat(j[1]) || !fitsFloat(j[2]))
                return wrong("[x, y, z]");
            return vec3(j);
        case VarType::Object: {
            // Null is a value in its own right here and clears the reference. A string must lead
            // to an object that exists now; if it does not, the problem comes from noObject, since
            // the type was right and only the path failed.
            if (j.is_null()) return platform::Ref<SceneObject>();
            if (!j.is_string()) return wrong("an object path or null");
            SceneObject* o = r.findObject(j.get<std::string>());
            if (!o) {
                problem = noObject(j, r);
                return std::nullopt;
            }
            return platform::Ref<SceneObject>(o);
        }
        case VarType::Color:
            // The length is checked before the elements, so that the four reads below stay inside
            // the list.
            if (!j.is_array() || j.size() != 4) return wrong("[r, g, b, a]");
            for (auto& c : j)
                if (!fitsFloat(c)) return wrong("[r, g, b, a]");
            return platform::Color{j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j[3].get<float>()};
        case VarType::IntArray: {
            if (!j.is_array()) return wrong("a list of integers");
            std::vector<int> out;
            // Elements are checked while they are copied, and one bad element refuses the whole
            // list. An empty list passes and empties the variable.
            for (auto& e : j) {
                if (!fitsInt(e)) return wrong("a list of 32-bit integers");
                out.push_back(e.get<int>());
            }
            return out;
        }
        case VarType::Material: {
            // Null clears the material, as it does for an object reference. A name is looked up by
            // machineMaterial, so a step can only hand on a material that some machine already
            // holds.
            if (j.is_null()) return platform::MaterialRef();
            if (!j.is_string()) return wrong("a material name or null");
            if (auto m = machineMaterial(r, j.get<std::string>())) return *m;
            problem = "no material " + j.dump() + " in the loaded machines";
            return std::nullopt;
        }
        // Refused whatever the value is, although variableJson can read such a list for a check.
        case VarType::MaterialArray: return wrong("(material lists cannot be set by a step)");
    }
    return std::nullopt;
}

void checkEvent(const Json& j, const JsonPath& p, const StepCheck& c) {
    Form f{j, p, c};
    f.object({"object", "fsm", "name"});
    f.string("object");
    f.string("fsm");
    f.string("name");
}

// Sends the event even if nothing listens for it: that case gives a warning, whereas a machine
// that cannot be found is reported and ends the step.
void runEvent(const Step& s, Runner& r) {
    std::string problem;
    auto* m = machineOf(s.body, r, problem);
    if (!m) return r.report(s, problem);
    const std::string name = s.body["name"].get<std::string>();
    // Legal, but nothing will happen: the machine is recorded as receiving it and stays where it is.
    bool handled = false;
    // Looks for the event among the global transitions and then among those of the active state,
    // which is null before the machine has started. This has to happen before sendEvent, because
    // the event may change the active state.
    for (const auto& t : m->globalTransitions()) handled = handled || t.event == name;
    if (const platform::State* st = m->activeState())
        for (const auto& t : st->transitions()) handled = handled || t.event == name;
    if (!handled) {
        // The candidate names are the events that could act now, so an event used only in another
        // state is not suggested. They are gathered just for the warning, not on the normal path.
        std::vector<std::string> events;
        for (const auto& t : m->globalTransitions()) events.push_back(t.event);
        if (const platform::State* st = m->activeState())
            for (const auto& t : st->transitions()) events.push_back(t.event);
        const std::string_view state = m->activeStateName();
        r.warn(s, "machine " + s.body["fsm"].dump() + " has no transition for \"" + name + "\" in " +
                      (state.empty() ? std::string("no state (not started)") : "state \"" + std::string(state) + "\"") +
                      didYouMean(name, events));
    }
    m->sendEvent(name);
}

// ---- checks ----

bool levelMatches(const Json& e, const platform::LogLine& l) {
    // Without "level" a line of either kind matches. With it, a line that is not an error counts
    // as "info".
    if (!e.contains("level")) return true;
    return e["level"] == (l.level == platform::LogLevel::Error ? "error" : "info");
}

// The line's text at `key`, and an optional "level".
void checkLineForm(const Json& e, const JsonPath& p, const StepCheck& c, const char* key) {
    // Shared by the "log" and "logged" checks, which differ in the key that holds the text.
    if (!e[key].is_string()) c.fail(p.key(key), "expected the line's text, found " + kindName(e[key]));
    if (e.contains("level") && e["level"] != "info" && e["level"] != "error")
        c.fail(p.key("level"), "expected \"info\" or \"error\", found " + e["level"].dump());
}

void checkLogForm(const Json& e, const JsonPath& p, const StepCheck& c) { checkLineForm(e, p, c, "log"); }

// Matches from the line after the one the previous `log` check matched, so that a run of them checks order.
Found testLog(const Step& s, Runner& r) {
    // The cursor is the index after the last match. With the lines A, B, A, checks for A, B and A
    // match at 0, 1 and 2 and leave the cursor at 3; a fourth check for A fails. A check that
    // fails leaves the cursor where it was, so the next one starts from the same place.
    const auto& lines = r.engine().log().lines();
    const std::string& text = s.body["log"].get_ref<const std::string&>();
    for (size_t i = r.logCursor; i < lines.size(); ++i)
        if (lines[i].text == text && levelMatches(s.body, lines[i])) {
            r.logCursor = i + 1;
            return holds();
        }
    // Looks back over the lines already passed, to tell a line logged too early from one not
    // logged at all. The second bound keeps the index inside the log if it holds fewer lines than
    // the cursor says.
    for (size_t i = 0; i < r.logCursor && i < lines.size(); ++i)
        if (lines[i].text == text && levelMatches(s.body, lines[i])) {
            char buf[64];
            // A line logged at 1.5 seconds in frame 90 is written as "1.500s f90". The cast makes
            // the frame number fit %lld whatever its integer type is.
            std::snprintf(buf, sizeof buf, "%.3fs f%lld", lines[i].realTime, static_cast<long long>(lines[i].frame));
            return found(std::string("logged only before the line the previous log check matched (at ") + buf + ")");
        }
    // The two loops above have covered the whole log, so a line with the same text here can only
    // have failed on its level.
    for (auto& l : lines)
        if (l.text == text)
            return found(std::string("logged at level ") + (l.level == platform::LogLevel::Error ? "error" : "info"));
    // The text was not logged at all, so the nearest logged line is offered, as a small difference
    // in wording is easy to miss.
    std::vector<std::string> logged;
    for (auto& l : lines) logged.push_back(l.text);
    const std::string near = closestName(text, logged);
    return found(near.empty() ? "not logged" : "not logged; the closest line logged is " + Json(near).dump());
}

void checkLoggedForm(const Json& e, const JsonPath& p, const StepCheck& c) {
    checkLineForm(e, p, c, "logged");
    Form{e, p, c}.integer("count", false, 0);
}

// Counts over the whole log from its first line and neither reads nor moves the cursor, so it can
// stand between "log" checks without upsetting their order.
Found testLogged(const Step& s, Runner& r) {
    int n = 0;
    for (auto& l : r.engine().log().lines())
        if (l.text == s.body["logged"].get_ref<const std::string&>() && levelMatches(s.body, l)) ++n;
    // Without "count" one line is enough, and with it the number must be exact. "count": 0
    // therefore checks that the line was not logged.
    bool ok = s.body.contains("count") ? n == s.body["count"].get<int>() : n > 0;
    return ok ? holds() : found("logged " + std::to_string(n) + " time" + (n == 1 ? "" : "s"));
}

void checkFsmForm(const Json& e, const JsonPath& p, const StepCheck& c) {
    const Json& j = e["fsm"];
    Form f{j, p.key("fsm"), c};
    f.object({"object", "fsm", "state", "var", "value", "tolerance", "received", "count"});
    f.string("object");
    f.string("fsm");
    // Each contains gives 0 or 1, so the sum is the number of forms used: "state" together with
    // "var" makes 2 and is refused, as is 0.
    int forms = j.contains("state") + j.contains("var") + j.contains("received");
    if (forms != 1) c.fail(f.path, "needs one of \"state\", \"var\" (with \"value\") or \"received\"");
    f.string("state", false);
    f.string("var", false);
    f.string("received", false);
    // The value is checked only for being there, because its type depends on the variable and the
    // machine is not looked up until testFsm runs.
    if (j.contains("var")) f.present("value");
    f.tolerance();
    f.integer("count", false, 0);
}

// Tries the three forms in turn, and checkFsmForm has made sure that one of them is there. A
// machine that cannot be found makes the check fail with that problem as its finding.
Found testFsm(const Step& s, Runner& r) {
    const Json& j = s.body["fsm"];
    std::string problem;
    auto* m = machineOf(j, r, problem);
    if (!m) return found(problem);
    if (j.contains("state")) {
        std::string_view now = m->activeStateName();
        if (now == j["state"].get<std::string>()) return holds();
        std::string text = now.empty() ? "not started" : "in state \"" + std::string(now) + "\"";
        // Asked only after a mismatch, to separate a machine that is in another state from a state
        // name it does not have at all. Only the second case adds a suggestion.
        if (!m->findState(j["state"].get<std::string>())) {
            std::vector<std::string> states;
            for (auto& st : m->states()) states.push_back(st->name());
            text += "; it has no state " + j["state"].dump() + didYouMean(j["state"].get<std::string>(), states);
        }
        return found(text);
    }
    if (j.contains("var")) {
        auto* v = m->variable(j["var"].get<std::string>());
        if (!v) return found("no variable " + j["var"].dump() + variableSuggestion(*m, j["var"].get<std::string>()));
        Json value = variableJson(*v);
        // A tolerance is needed because a float widened to JSON's double is not the number as
        // written: 0.1 comes back as about 0.10000000149. The default is 1e-4 when the step gives
        // none.
        return sameValue(j["value"], value, toleranceOf(j, 1e-4)) ? holds() : found(show(value));
    }
    int n = m->receivedCount(j["received"].get<std::string>());
    // Follows the same rule as testLogged: an exact number when "count" is given, otherwise at
    // least one.
    bool ok = j.contains("count") ? n == j["count"].get<int>() : n > 0;
    return ok ? holds() : found("received " + std::to_string(n) + " time" + (n == 1 ? "" : "s"));
}

}  // namespace

// The "fsm" key alone selects this form, so a body that has it but lacks "var" is still judged by
// checkVariableSet.
bool isVariableSet(const Json& body) { return body.is_object() && body.contains("fsm"); }

void checkVariableSet(const Form& f) {
    f.object({"object", "fsm", "var", "value"});
    f.string("object");
    f.string("fsm");
    f.string("var");
    // Only its presence can be checked this early. Whether it suits the variable is decided by
    // variableValue while the step runs, once the machine and the variable's type are known.
    f.present("value");
}

// Finds the machine, then the variable, then converts the value; a failure at one of these stages
// is reported and returns before assign, so the variable keeps its old value.
void runVariableSet(const Step& s, Runner& r) {
    const Json& j = s.body;
    std::string problem;
    auto* m = machineOf(j, r, problem);
    if (!m) return r.report(s, problem);
    auto* v = m->variable(j["var"].get<std::string>());
    if (!v)
        return r.report(s, "machine " + j["fsm"].dump() + " has no variable " + j["var"].dump() +
                               variableSuggestion(*m, j["var"].get<std::string>()));
    auto value = variableValue(*v, j["value"], r, problem);
    if (!value) return r.report(s, problem);
    // The value was built for this variable's own type, so an assignment from a step does not
    // change what kind of variable it is.
    v->assign(std::move(*value));
}

void addMachineActions(std::vector<ActionKind>& a) { a.push_back({"event", {}, checkEvent, runEvent}); }

// The second member lists the keys that a check reads beside its own name. "fsm" lists none
// because its options sit inside its own object.
void addLogAndMachineChecks(std::vector<CheckKind>& k) {
    k.push_back({"log", {"level"}, checkLogForm, testLog});
    k.push_back({"logged", {"count", "level"}, checkLoggedForm, testLogged});
    k.push_back({"fsm", {}, checkFsmForm, testFsm});
}

}  // namespace sim::steps
