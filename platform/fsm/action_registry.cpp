/*
 * Keeps a list of action types keyed by name, creates actions from it, and describes an action's
 * parameters as text. Describing by name creates a temporary action, resets it and has it pass its
 * parameters to a Describer, whose overload for each parameter type names the kind and formats the
 * value. The text helpers are shared by plain parameters and by those that may be bound to a
 * variable.
 */
#include "platform/fsm/action_registry.h"

#include <cstdio>

#include "platform/fsm/state_machine.h"
#include "platform/fsm/stock_actions.h"

namespace platform {

namespace {

// %g keeps six significant digits, so 0.1f reads as 0.1 and 1234567 as 1.23457e+06: text for
// reading, not for restoring an exact value.
std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}
std::string text(const std::string& s) { return "\"" + s + "\""; }
std::string text(const Vec3& v) { return "(" + number(v.x) + ", " + number(v.y) + ", " + number(v.z) + ")"; }
std::string text(const Color& c) {
    return "(" + number(c.r) + ", " + number(c.g) + ", " + number(c.b) + ", " + number(c.a) + ")";
}
// The float, int and bool overloads must be declared before the templates below, since
// argument-dependent lookup finds nothing for built-in types.
std::string text(float v) { return number(v); }
std::string text(int v) { return std::to_string(v); }
std::string text(bool v) { return v ? "true" : "false"; }
// A Ref turns false once its target is destroyed, so a dead object reads as null just like one
// never set.
std::string text(const Ref<SceneObject>& o) { return o ? text(o->name()) : "null"; }
std::string text(const MaterialRef& m) { return m ? text(m->name) : "null"; }

// A bound parameter shows its variable's name instead of the value: bound to speed it gives
// {"var": "speed"}.
template <class T>
std::string varText(const Var<T>& p) {
    if (p.isNone()) return "none";
    if (p.isBound()) return "{\"var\": " + text(p.variable()->name()) + "}";
    return text(p.value());
}

// Elements are formatted one by one, so literals and bound entries can mix, as in [1, {"var":
// "n"}, none].
template <class T>
std::string arrayText(const VarArray<T>& p) {
    if (p.isBound()) return "{\"var\": " + text(p.variable()->name()) + "}";
    std::string s = "[";
    for (size_t i = 0; i < p.elements().size(); ++i) s += (i ? ", " : "") + varText(p.elements()[i]);
    return s + "]";
}

// Lists each parameter with its kind and its current value as text.
class Describer final : public ParamVisitor {
public:
    std::vector<ParamDescription> out;

    void param(const ParamInfo& i, FloatVar& p) override { add(i, "float variable", varText(p)); }
    void param(const ParamInfo& i, IntVar& p) override { add(i, "int variable", varText(p)); }
    void param(const ParamInfo& i, BoolVar& p) override { add(i, "bool variable", varText(p)); }
    void param(const ParamInfo& i, StringVar& p) override { add(i, "string variable", varText(p)); }
    void param(const ParamInfo& i, Vector3Var& p) override { add(i, "vector variable", varText(p)); }
    void param(const ParamInfo& i, ObjectVar& p) override { add(i, "object variable", varText(p)); }
    void param(const ParamInfo& i, MaterialVar& p) override { add(i, "material variable", varText(p)); }
    void param(const ParamInfo& i, ColorVar& p) override { add(i, "color variable", varText(p)); }
    void param(const ParamInfo& i, IntVarArray& p) override { add(i, "int variable list", arrayText(p)); }
    void param(const ParamInfo& i, MaterialVarArray& p) override { add(i, "material variable list", arrayText(p)); }
    // The unquoted none marks an unset event; an event actually named none appears in quotes.
    void param(const ParamInfo& i, EventRef& p) override { add(i, "event", p.isSet() ? text(p.name()) : "none"); }
    void param(const ParamInfo& i, OwnerOrObject& p) override {
        std::string v;
        switch (p.choice()) {
            case OwnerOrObject::Choice::Owner: v = "owner"; break;
            case OwnerOrObject::Choice::Object:
                v = p.chosenObject() ? "{\"object\": " + text(p.chosenObject()->name()) + "}" : "null";
                break;
            case OwnerOrObject::Choice::Variable: v = "{\"var\": " + text(p.variable()->name()) + "}"; break;
            case OwnerOrObject::Choice::None: v = "none"; break;
        }
        add(i, "owner or object", v);
    }
    void param(const ParamInfo& i, bool& p) override { add(i, "bool", text(p)); }
    void param(const ParamInfo& i, int& p) override { add(i, "int", text(p)); }
    void param(const ParamInfo& i, float& p) override { add(i, "float", text(p)); }
    void param(const ParamInfo& i, std::string& p) override { add(i, "string", text(p)); }
    void param(const ParamInfo& i, Vec3& p) override { add(i, "vector", text(p)); }
    void param(const ParamInfo& i, Color& p) override { add(i, "color", text(p)); }
    // Falls back to the number when no name matches; if several names share the value, the last
    // one wins.
    void enumeration(const ParamInfo& i, int& v, std::span<const EnumName> names) override {
        std::string s = std::to_string(v);
        for (auto& n : names)
            if (n.value == v) s = std::string(n.name);
        add(i, "enumeration", s);
    }

private:
    void add(const ParamInfo& i, std::string kind, std::string value) {
        ParamDescription d;
        d.name = std::string(i.name);
        d.kind = std::move(kind);
        // This is the value at the time of the visit, so it is the reset value only if the caller
        // reset the action first.
        d.resetValue = std::move(value);
        d.title = std::string(i.title);
        d.section = std::string(i.section);
        d.tooltip = std::string(i.tooltip);
        d.required = i.required;
        out.push_back(std::move(d));
    }
};

}  // namespace

// Names stay unique: adding a known name replaces that entry in place and keeps its position.
void ActionRegistry::add(ActionType type) {
    for (auto& t : types_)
        if (t.name == type.name) {
            t = std::move(type);
            return;
        }
    types_.push_back(std::move(type));
}

// The result points into types_, so a later add of the same name overwrites what it points at.
const ActionType* ActionRegistry::find(std::string_view name) const {
    for (auto& t : types_)
        if (t.name == name) return &t;
    return nullptr;
}

// Returns null both for an unknown name and for a type that has no create function.
std::unique_ptr<StateAction> ActionRegistry::create(std::string_view name) const {
    const ActionType* t = find(name);
    return t && t->create ? t->create() : nullptr;
}

std::vector<ParamDescription> ActionRegistry::describeParams(std::string_view name) const {
    auto action = create(name);
    if (!action) return {};
    action->reset();
    // The qualifier is needed because the member of the same name hides the free function here.
    return platform::describeParams(*action);
}

// Describes the action as it stands, without resetting it.
std::vector<ParamDescription> describeParams(StateAction& action) {
    Describer d;
    action.visitParams(d);
    // A member of a local is not moved implicitly, so without std::move the list would be copied.
    return std::move(d.out);
}

void registerFsmComponents(ComponentRegistry& registry) { registry.add<StateMachine>(); }

}  // namespace platform
