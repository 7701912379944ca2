#pragma once
// Typed variables of a state machine. A machine owns its variables for its whole life and never removes or
// retypes one, so actions may keep plain pointers into a variable's storage (see Var<T> in params.h).
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/render/material.h"

namespace platform {

// Order matches the alternatives of FsmVariable::Value.
enum class VarType { Float, Int, Bool, String, Vector3, Object, Material, Color, IntArray, MaterialArray };

// "float", "int", "bool", "string", "vector", "object", "material", "color", "int[]", "material[]".
std::string_view varTypeName(VarType type);

class FsmVariable {
public:
    using Value = std::variant<float, int, bool, std::string, Vec3, Ref<SceneObject>, MaterialRef, Color,
                               std::vector<int>, std::vector<MaterialRef>>;

    FsmVariable(std::string name, Value initial) : name_(std::move(name)), value_(std::move(initial)) {}
    FsmVariable(const FsmVariable&) = delete;
    FsmVariable& operator=(const FsmVariable&) = delete;

    const std::string& name() const { return name_; }
    VarType type() const { return static_cast<VarType>(value_.index()); }

    // Typed storage, or nullptr when the variable holds another type. The pointer stays valid for the
    // machine's life.
    template <class T>
    T* as() {
        return std::get_if<T>(&value_);
    }
    template <class T>
    const T* as() const {
        return std::get_if<T>(&value_);
    }

    const Value& value() const { return value_; }
    // False (and nothing changes) when `v` is of another type: a variable keeps its type.
    bool assign(Value v) {
        if (v.index() != value_.index()) return false;
        value_ = std::move(v);
        return true;
    }

    // Readable form for checks and messages: 1.5, 3, true, text, (1, 2, 3), object name or "null",
    // material name or "null", (r, g, b, a), [1, 2].
    std::string toString() const;

    // The default value of each type (what a none parameter reads).
    static Value defaultOf(VarType type);

private:
    std::string name_;
    Value value_;
};

}  // namespace platform
