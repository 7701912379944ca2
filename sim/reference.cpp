/*
 * Turns the catalog's component kinds and actions, plus the step and check kinds, into plain lists
 * or Markdown. A lookup by name and the full reference use the same component and action
 * functions, so an entry reads the same in both. Component defaults are read from life: a
 * component is created in a throwaway engine and a field visitor turns what it holds into table
 * rows. Action parameters come from the catalog's action registry. Text that could break a table
 * row is escaped as the row is written, not when it is collected.
 */
#include "sim/reference.h"

#include <memory>

#include "platform/core/engine.h"
#include "platform/fsm/action_registry.h"
#include "platform/input/input.h"
#include "sim/field_io.h"
#include "sim/runner.h"

namespace sim {

namespace {

// One table row in raw text: `name` is already the full dotted path, and escaping waits until
// describeComponent writes the table.
struct FieldRow {
    std::string name, type, defaultValue;
};

// Fits text into one Markdown table cell: a bare bar would start a new column and a newline would
// end the row. "a|b" comes out as "a\|b", and a two-line text as one line with a space.
std::string cell(std::string text) {
    std::string out;
    for (char c : text) {
        if (c == '|')
            out += "\\|";
        else if (c == '\n')
            out += ' ';
        else
            out += c;
    }
    return out;
}

// Empty text stays empty instead of becoming a pair of backticks, so a field with no printable
// default, such as a curve, leaves its cell blank.
std::string code(const std::string& text) { return text.empty() ? "" : "`" + text + "`"; }

// Lists a component's fields as rows: nested records and list elements as dotted names ("slots[].isLoaded").
class FieldLister final : public platform::FieldVisitor {
public:
    std::vector<FieldRow> rows;
    // What precedes each field name at the current depth: empty at the top, otherwise ending in a
    // dot. record extends it and puts it back; list gives its element a lister with a prefix of
    // its own.
    std::string prefix;

    void value(std::string_view n, bool& v) override { add(n, "bool", Json(v).dump()); }
    void value(std::string_view n, int& v) override { add(n, "int", Json(v).dump()); }
    void value(std::string_view n, float& v) override { add(n, "float", platform::numberText(v)); }
    void value(std::string_view n, double& v) override { add(n, "float", platform::numberText(v)); }
    // Dumped as JSON, so the default shows its quotes and escapes and the text "12" cannot be
    // taken for the number 12.
    void value(std::string_view n, std::string& v) override { add(n, "string", Json(v).dump()); }
    void value(std::string_view n, platform::Vec2& v) override { add(n, "[x, y]", numbers({v.x, v.y})); }
    void value(std::string_view n, platform::Vec3& v) override { add(n, "[x, y, z]", numbers({v.x, v.y, v.z})); }
    void value(std::string_view n, platform::Color& v) override {
        add(n, "colour [r, g, b, a]", numbers({v.r, v.g, v.b, v.a}));
    }
    void value(std::string_view n, platform::LayerMask& v) override {
        add(n, "layer mask: { \"layers\": [...] } or an int", std::to_string(v.value));
    }
    void value(std::string_view n, platform::ResponseCurve&) override {
        add(n, "curve { \"keys\": [[time, value, inTangent, outTangent], ...] }", "");
    }
    // `current` starts as the number and is replaced by the quoted name that has this value, so a
    // value without a name still shows as its number. The type text spells out the choices: one of
    // "A", "B".
    void enumeration(std::string_view n, int& v, std::span<const platform::EnumName> names) override {
        std::string type = "one of", current = std::to_string(v);
        for (size_t i = 0; i < names.size(); ++i) {
            type += std::string(i ? ", " : " ") + "\"" + std::string(names[i].name) + "\"";
            if (names[i].value == v) current = "\"" + std::string(names[i].name) + "\"";
        }
        add(n, type, current);
    }
    void objectRef(std::string_view n, platform::Ref<platform::SceneObject>& v) override {
        add(n, "object path", v ? Json(objectPath(*v)).dump() : "null");
    }
    void componentRef(std::string_view n, platform::ComponentRefAccess a) override {
        add(n, "object path (its " + std::string(a.kind) + ")", a.get() ? "(set)" : "null");
    }
    // `visit` calls back into this same lister, so the nested fields land in `rows` in visiting
    // order. A field "x" of a record "pos" becomes "pos.x", and deeper records stack their
    // prefixes. Restoring `saved` matters for the sibling fields that follow.
    void record(std::string_view n, const std::function<void(platform::FieldVisitor&)>& visit) override {
        const std::string saved = prefix;
        prefix = full(n) + ".";
        visit(*this);
        prefix = saved;
    }
    void list(std::string_view n, platform::ListAccess& access) override {
        // An element is made for a moment to see what it holds, and the list is put back as it was.
        const size_t size = access.size();
        // The size is read before growing, so index `size` is the added element. Visiting that one
        // shows what a new element holds, not what the existing ones were set to.
        access.resize(size + 1);
        // The element gets its own lister because its rows must be looked at before it is decided
        // whether they join this one's.
        FieldLister element;
        element.prefix = full(n) + "[].";
        access.visitElement(size, element);
        access.resize(size);
        // A single row named by the bare prefix means that the element visited itself under no
        // name, as a plain value does. Its row is then folded into the list's own: an empty list
        // of ints named "ids" gives "ids", "list of int", "[]", and no "ids[]." row.
        if (element.rows.size() == 1 && element.rows[0].name == full(n) + "[].") {
            add(n, "list of " + element.rows[0].type, size == 0 ? "[]" : "(" + std::to_string(size) + " elements)");
            return;
        }
        add(n, "list of records", size == 0 ? "[]" : "(" + std::to_string(size) + " elements)");
        for (auto& r : element.rows) rows.push_back(std::move(r));
    }

private:
    std::string full(std::string_view n) const { return prefix + std::string(n); }
    void add(std::string_view n, std::string type, std::string value) {
        rows.push_back({full(n), std::move(type), std::move(value)});
    }
    // A size above 1 means that something already follows the bracket, so the first number gets no
    // comma before it.
    static std::string numbers(std::initializer_list<float> v) {
        std::string s = "[";
        for (float f : v) s += (s.size() > 1 ? ", " : "") + platform::numberText(f);
        return s + "]";
    }
};

// A kind's fields as a new component has them, read in a scratch engine in which no hook runs.
std::vector<FieldRow> fieldRows(const platform::ComponentKind& kind) {
    std::vector<FieldRow> rows;
    // A kind without a field visitor has nothing to list, and is answered before the cost of an
    // engine.
    if (!kind.visitFields) return rows;
    platform::Engine scratch;
    // A component needs an object and an object needs a scene, so the work is done inside a scene
    // builder. The builder fills `rows` by reference, which is why the scene is loaded and stepped
    // before `rows` is returned.
    scratch.addScene(0, "reference", [&](platform::Engine& engine, const platform::SceneInfo&) {
        platform::SceneObject& o = engine.createObject("Object");
        FieldLister lister;
        kind.visitFields(kind.create(o), lister);
        rows = std::move(lister.rows);
        // The object goes away inside the builder itself, before the scene can start running it.
        // The rows are plain strings and do not depend on it.
        engine.destroyImmediate(o);
    });
    scratch.loadScene(0);
    scratch.step();
    return rows;
}

std::string describeComponent(const Catalog& catalog, const platform::ComponentKind& kind) {
    std::string out = "### " + kind.name + "\n\nComponent.";
    if (!kind.operations.empty()) {
        out += " Operations a `call` step can press:";
        for (size_t i = 0; i < kind.operations.size(); ++i)
            out += std::string(i ? ", " : " ") + "`" + kind.name + "." + kind.operations[i].name + "`";
        out += ".";
    }
    out += "\n\n";
    // Returns before any field is read: this kind's layout is explained in prose elsewhere, and a
    // field table would not show it.
    if (kind.name == "StateMachine")
        return out +
               "Its `name`, `variables`, `start`, `states` and `global` transitions are described in "
               "docs/formats.md; its actions are listed under Actions.\n";
    std::vector<FieldRow> rows = fieldRows(kind);
    // Extras are keys that the catalog adds to a kind beside its visited fields. They go in before
    // the empty test, so a kind that has only extras still gets a table.
    for (const ComponentExtra& x : catalog.extras)
        if (x.kind == kind.name) rows.push_back({x.key, x.type, "null"});
    if (rows.empty()) return out + "No fields.\n";
    out += "| field | type | default |\n|---|---|---|\n";
    // The default is escaped first and wrapped in backticks second, so a bar inside the code span
    // is escaped too.
    for (const FieldRow& r : rows)
        out += "| " + code(r.name) + " | " + cell(r.type) + " | " + code(cell(r.defaultValue)) + " |\n";
    return out;
}

// Category and description are added only when present. The description stands outside the table
// and so is not escaped, while the parameter texts go through cell.
std::string describeAction(const Catalog& catalog, const platform::ActionType& type) {
    std::string out = "### " + type.name + "\n\nAction";
    if (!type.category.empty()) out += ", category " + type.category;
    out += ".";
    if (!type.description.empty()) out += " " + type.description;
    out += "\n\n";
    const auto params = catalog.actions.describeParams(type.name);
    if (params.empty()) return out + "No parameters.\n";
    out += "| parameter | kind | left out | title | tooltip |\n|---|---|---|---|---|\n";
    for (const auto& p : params) {
        // Scene files give a left-out owner-or-object the owner, whatever the action resets it to.
        const std::string left = p.kind == "owner or object" ? "owner" : p.resetValue;
        out += "| " + code(p.name) + (p.required ? " (required)" : "") + " | " + cell(p.kind) + " | " +
               code(cell(left)) + " | " + cell(p.title) + " | " + cell(p.tooltip) + " |\n";
    }
    return out;
}

// The names the input steps take, as the engine knows them.
std::string inputNames(std::string_view step) {
    // The span only refers to the engine's own table of names. Any step other than these three
    // returns an empty string, so callers append the result without asking which step it is.
    std::span<const std::string_view> names;
    if (step == "key")
        names = platform::Input::keyNames();
    else if (step == "axis")
        names = platform::Input::engineAxisNames();
    else if (step == "button")
        names = platform::Input::engineButtonNames();
    else
        return "";
    std::string s = " Names:";
    for (size_t i = 0; i < names.size(); ++i) s += std::string(i ? ", " : " ") + "`" + std::string(names[i]) + "`";
    return s + ".";
}

// No keys give an empty string: a blank cell in the reference table, while describeName leaves out
// the whole sentence.
std::string keyList(const std::vector<std::string_view>& keys) {
    std::string s;
    for (size_t i = 0; i < keys.size(); ++i) s += std::string(i ? ", " : "") + "`" + std::string(keys[i]) + "`";
    return s;
}

}  // namespace

std::string listNames(const Catalog& catalog) {
    std::string out = "Components:\n";
    for (const auto& k : catalog.components.kinds()) out += "  " + k.name + "\n";
    out += "Actions:\n";
    for (const auto& t : catalog.actions.types()) out += "  " + t.name + "\n";
    out += "Steps:\n";
    for (const auto& a : actionKinds()) out += "  " + std::string(a.name) + "\n";
    out += "Checks (inside \"expect\"):\n";
    for (const auto& c : checkKinds()) out += "  " + std::string(c.name) + "\n";
    return out;
}

// The four lookups are independent, not alternatives: a name that is both an action and a step
// gets both entries, in this order, with a blank line between them. The result is absent only when
// all four find nothing.
std::optional<std::string> describeName(const Catalog& catalog, std::string_view name) {
    std::string out;
    if (const auto* k = catalog.components.find(name)) out += describeComponent(catalog, *k);
    if (const auto* t = catalog.actions.find(name)) out += (out.empty() ? "" : "\n") + describeAction(catalog, *t);
    if (const auto* a = findActionKind(name)) {
        out += (out.empty() ? "" : "\n") + std::string("### ") + std::string(a->name) + "\n\nStep: `{ \"" +
               std::string(a->name) + "\": ... }`.";
        if (!a->extraKeys.empty()) out += " Other keys it takes: " + keyList(a->extraKeys) + ".";
        out += inputNames(a->name);
        out += "\n";
    }
    if (const auto* c = findCheckKind(name)) {
        out += (out.empty() ? "" : "\n") + std::string("### ") + std::string(c->name) +
               "\n\nCheck: `{ \"expect\": { \"" + std::string(c->name) + "\": ... } }`.";
        if (!c->extraKeys.empty()) out += " Other keys it takes: " + keyList(c->extraKeys) + ".";
        out += "\n";
    }
    if (out.empty()) return std::nullopt;
    return out;
}

// Follows the same four tables as describeName. A name found in two of them is listed twice.
std::vector<std::string> describableNames(const Catalog& catalog) {
    std::vector<std::string> names;
    for (const auto& k : catalog.components.kinds()) names.push_back(k.name);
    for (const auto& t : catalog.actions.types()) names.push_back(t.name);
    for (const auto& a : actionKinds()) names.emplace_back(a.name);
    for (const auto& c : checkKinds()) names.emplace_back(c.name);
    return names;
}

// Each component and action entry ends in a newline and gets one more here, which leaves the blank
// line before the next heading. Any change to the wording or order changes the printed text, so
// docs/reference.md has to be generated again with it.
std::string referenceText(const Catalog& catalog) {
    std::string out =
        "# Reference: what scene and scenario files can name\n\n"
        "Generated by `escape-sim --reference` from the descriptions the loader itself uses; a test fails when\n"
        "this file differs from what the program prints. How the files are put together is in docs/formats.md.\n"
        "One entry alone: `escape-sim --describe NAME`; every name: `escape-sim --list`.\n\n"
        "Defaults are the values a new component has, or an action after its reset: a field or parameter left\n"
        "out of a file keeps them (an owner-or-object parameter left out means the machine's owner).\n\n"
        "## Components\n\n";
    for (const auto& k : catalog.components.kinds()) out += describeComponent(catalog, k) + "\n";
    out += "## Actions\n\n";
    for (const auto& t : catalog.actions.types()) out += describeAction(catalog, t) + "\n";
    out += "## Steps\n\nEach step has one time key (`frame`, `at` or `after`) and one of these.\n\n";
    out += "| step | other keys |\n|---|---|\n";
    // The input names share the cell with the other keys, so a `key` step's row carries the
    // engine's key names after its list of keys.
    for (const auto& a : actionKinds())
        out += "| `" + std::string(a.name) + "` | " + keyList(a.extraKeys) + inputNames(a.name) + " |\n";
    out += "\n## Checks\n\nInside `\"expect\"`.\n\n| check | other keys |\n|---|---|\n";
    for (const auto& c : checkKinds()) out += "| `" + std::string(c.name) + "` | " + keyList(c.extraKeys) + " |\n";
    return out;
}

}  // namespace sim
