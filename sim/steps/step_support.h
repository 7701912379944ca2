#pragma once
// What the step families share: reading a step's form before the first frame, finding the objects,
// components and machines a step names when it runs, field paths on components, and values as failed
// checks print them. Object paths in steps are looked up when the step runs: an object that is missing
// then fails the check, or is reported for an action, and the run goes on.
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/engine.h"
#include "sim/field_io.h"
#include "sim/runner.h"

namespace platform {
class StateMachine;
}

namespace sim::steps {

// ---- reading step forms ----

// One object of a step (or a check's body) being checked: each reader fails the check with the key's path.
struct Form {
    const Json& j;
    JsonPath path;
    const StepCheck& check;

    [[noreturn]] void fail(const JsonPath& p, const std::string& m) const { check.fail(p, m); }
    // Fails unless an object with no keys other than `allowed`.
    const Form& object(std::initializer_list<std::string_view> allowed) const;
    void string(const char* key, bool required = true) const;
    void boolean(const char* key, bool required = true) const;
    void number(const char* key, bool required = true) const;
    void integer(const char* key, bool required = true, int64_t min = INT32_MIN) const;
    // [x, y] for n == 2, [x, y, z] for n == 3.
    void vec(const char* key, size_t n, bool required = true) const;
    void present(const char* key) const { get(key, true); }
    // An optional "tolerance": a number, 0 or more.
    void tolerance() const;

private:
    const Json* get(const char* key, bool required) const;
};

// { "object": ..., "value": <read by `value`> }, the form of most one-object checks.
void objectValueForm(const Json& j, const JsonPath& p, const StepCheck& c,
                     void (Form::*value)(const char*, bool) const);

platform::Vec2 vec2(const Json& j);
platform::Vec3 vec3(const Json& j);
Json vecJson(platform::Vec3 v);

// The value of an engine enum (one with EnumNames) that `j` names; absent when `j` names none.
template <class E>
std::optional<E> enumNamed(const Json& j) {
    if (!j.is_string()) return std::nullopt;
    for (auto& n : platform::EnumNames<E>::values)
        if (n.name == j.get<std::string>()) return static_cast<E>(n.value);
    return std::nullopt;
}

// "\"began\", \"moved\", ..." for error messages.
template <class E>
std::string enumList() {
    std::string s;
    for (auto& n : platform::EnumNames<E>::values) s += (s.empty() ? "\"" : ", \"") + std::string(n.name) + "\"";
    return s;
}

// " (did you mean \"Camera\"?)" for a component kind that names none.
std::string suggestKind(const Catalog& catalog, const std::string& kind);

// ---- checks' results ----

// What a failed check found instead; absent when the check holds.
using Found = std::optional<std::string>;
inline Found holds() { return std::nullopt; }
inline Found found(std::string s) { return s; }

// Numbers as people write them; everything else as JSON.
std::string show(const Json& j);
double toleranceOf(const Json& j, double fallback);

// ---- what steps name ----

// "no object \"Canvas/Stik\" (did you mean \"Canvas/Stick\"?)".
std::string noObject(const Json& path, const Runner& r);

// The component of kind `kind` on the object at `object` (when given, a path), or the first active one; null
// with `problem` saying why there is none.
platform::Component* stepComponent(const Json* object, const std::string& kind, Runner& r, std::string& problem);

// Checks on one object (`body["object"]`): find it, then test it.
template <class Test>
Found onObject(const Json& body, Runner& r, Test test) {
    platform::SceneObject* o = r.findObject(body["object"].get<std::string>());
    if (!o) return found(noObject(body["object"], r));
    return test(*o);
}

// The machine `j["fsm"]` on the object `j["object"]`; null with `problem` saying why there is none.
platform::StateMachine* machineOf(const Json& j, Runner& r, std::string& problem);

// ---- field paths on components ----

// Walks `path` through the fields of `c` (of kind `kind`), handing the field it ends at to `leaf`.
FieldPathResult walkComponentField(const platform::ComponentKind& kind, platform::Component& c,
                                   const std::vector<FieldPathPart>& path, platform::FieldVisitor& leaf);
// Why a walk did not find its field, "" when it did.
std::string walkProblem(const FieldPathResult& r, std::string_view kind, const std::string& path);
// A component kind and a field path that a step names (`f.j[kindKey]`, `f.j[pathKey]`): both must exist.
// With `valueKey`, the value there must also be of the field's kind (a bool for a bool field, ...).
void checkFieldPath(const Form& f, const char* kindKey, const char* pathKey, const char* valueKey = nullptr);

// The scratch engine in which field paths are tried on new components: one for all the steps of a scenario,
// so that what a component's making reads once per engine (the ad manager's settings file) is read once.
class ProbeWorld {
public:
    // A new component of that kind, alone in the engine, after its creation and enable hooks ran; null when
    // it did not survive them. Valid until the next call.
    platform::Component* probe(const platform::ComponentKind& kind);

private:
    std::unique_ptr<platform::Engine> engine_;  // made on first use
};

}  // namespace sim::steps
