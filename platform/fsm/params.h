#pragma once
// Action parameters. A variable parameter is none (not set), bound to a variable of the action's machine, or
// holds a constant of its own. Reading a none gives the type's default; writing into a none does nothing.
// A bound parameter keeps a pointer into the machine's storage, so reads and writes in per-frame hooks cost
// no look-up.
//
// Each action names its parameters once, in editor order:
//
//     template <class V> void params(V& v) {
//         v("quality", quality).section("Setup");
//         v("layerMask", layerMask).section("General Filter").tooltip("Pick only from these layers. 0 is off");
//         v("AxisName", AxisName).required();
//     }
//
// V is a ParamVisitor; each `v(...)` hands the parameter to the visitor at the end of its statement, with
// the editor texts chained onto it. Visitors must not throw.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/fields.h"
#include "platform/fsm/variables.h"

namespace platform {

namespace detail {
template <class T>
struct VarTypeOf;
template <>
struct VarTypeOf<float> {
    static constexpr VarType value = VarType::Float;
};
template <>
struct VarTypeOf<int> {
    static constexpr VarType value = VarType::Int;
};
template <>
struct VarTypeOf<bool> {
    static constexpr VarType value = VarType::Bool;
};
template <>
struct VarTypeOf<std::string> {
    static constexpr VarType value = VarType::String;
};
template <>
struct VarTypeOf<Vec3> {
    static constexpr VarType value = VarType::Vector3;
};
template <>
struct VarTypeOf<Ref<SceneObject>> {
    static constexpr VarType value = VarType::Object;
};
template <>
struct VarTypeOf<MaterialRef> {
    static constexpr VarType value = VarType::Material;
};
template <>
struct VarTypeOf<Color> {
    static constexpr VarType value = VarType::Color;
};
template <>
struct VarTypeOf<std::vector<int>> {
    static constexpr VarType value = VarType::IntArray;
};
template <>
struct VarTypeOf<std::vector<MaterialRef>> {
    static constexpr VarType value = VarType::MaterialArray;
};

template <class T>
const T& defaultValue() {
    static const T v{};
    return v;
}
}  // namespace detail

// One typed variable parameter.
template <class T>
class Var {
public:
    using ValueType = T;
    static constexpr VarType kType = detail::VarTypeOf<T>::value;

    Var() = default;  // none
    explicit Var(T constant) : mode_(Mode::Constant), constant_(std::move(constant)) {}
    // Assigning a value makes the parameter a constant (what reset() does for "reset value 4").
    Var& operator=(T constant) {
        setConstant(std::move(constant));
        return *this;
    }

    const T& value() const {
        if (mode_ == Mode::Bound) return *bound_;
        if (mode_ == Mode::Constant) return constant_;
        return detail::defaultValue<T>();
    }
    // No effect on a none parameter; a constant takes the value, a bound parameter writes its variable.
    void set(const T& v) {
        if (mode_ == Mode::Bound)
            *bound_ = v;
        else if (mode_ == Mode::Constant)
            constant_ = v;
    }

    bool isNone() const { return mode_ == Mode::None; }
    bool isBound() const { return mode_ == Mode::Bound; }
    bool isConstant() const { return mode_ == Mode::Constant; }

    void setNone() {
        mode_ = Mode::None;
        bound_ = nullptr;
        var_ = nullptr;
        constant_ = T{};
    }
    void setConstant(T v) {
        mode_ = Mode::Constant;
        bound_ = nullptr;
        var_ = nullptr;
        constant_ = std::move(v);
    }
    // False (and nothing changes) when the variable is of another type. The variable must belong to the
    // machine that runs the action (it outlives the action).
    bool bind(FsmVariable& variable) {
        T* p = variable.as<T>();
        if (!p) return false;
        mode_ = Mode::Bound;
        bound_ = p;
        var_ = &variable;
        return true;
    }
    // The bound variable, or nullptr.
    const FsmVariable* variable() const { return var_; }

    // Object parameters: the object, or nullptr when none, empty or destroyed.
    SceneObject* object() const requires std::is_same_v<T, Ref<SceneObject>> { return value().get(); }

private:
    enum class Mode : uint8_t { None, Constant, Bound };
    Mode mode_ = Mode::None;
    T constant_{};
    T* bound_ = nullptr;
    FsmVariable* var_ = nullptr;
};

using FloatVar = Var<float>;
using IntVar = Var<int>;
using BoolVar = Var<bool>;
using StringVar = Var<std::string>;
using Vector3Var = Var<Vec3>;
using ObjectVar = Var<Ref<SceneObject>>;
using MaterialVar = Var<MaterialRef>;
using ColorVar = Var<Color>;

// A list of variable parameters: either a list of elements (each none, bound or constant) or, as a whole,
// bound to one array variable of the machine.
template <class T>
class VarArray {
public:
    using Element = Var<T>;
    static constexpr VarType kArrayType = detail::VarTypeOf<std::vector<T>>::value;

    int size() const { return bound_ ? static_cast<int>(bound_->size()) : static_cast<int>(elements_.size()); }
    bool empty() const { return size() == 0; }
    // The default of T when i is out of range or the element is none.
    const T& get(int i) const {
        if (i < 0 || i >= size()) return detail::defaultValue<T>();
        return bound_ ? (*bound_)[static_cast<size_t>(i)] : elements_[static_cast<size_t>(i)].value();
    }
    bool isNone(int i) const {
        if (i < 0 || i >= size()) return true;
        return bound_ ? false : elements_[static_cast<size_t>(i)].isNone();
    }
    void set(int i, const T& v) {
        if (i < 0 || i >= size()) return;
        if (bound_)
            (*bound_)[static_cast<size_t>(i)] = v;
        else
            elements_[static_cast<size_t>(i)].set(v);
    }

    // The element list (empty while bound as a whole). Changing it unbinds nothing: call clear() first.
    std::vector<Element>& elements() { return elements_; }
    const std::vector<Element>& elements() const { return elements_; }
    Element& add() { return elements_.emplace_back(); }
    Element& add(T constant) { return elements_.emplace_back(std::move(constant)); }

    // Empties the list and drops a whole-list binding.
    void clear() {
        elements_.clear();
        bound_ = nullptr;
        var_ = nullptr;
    }
    // Binds the whole list to an array variable; false when the variable is of another type.
    bool bind(FsmVariable& variable) {
        auto* p = variable.as<std::vector<T>>();
        if (!p) return false;
        elements_.clear();
        bound_ = p;
        var_ = &variable;
        return true;
    }
    bool isBound() const { return bound_ != nullptr; }
    const FsmVariable* variable() const { return var_; }

private:
    std::vector<Element> elements_;
    std::vector<T>* bound_ = nullptr;
    FsmVariable* var_ = nullptr;
};

using IntVarArray = VarArray<int>;
using MaterialVarArray = VarArray<MaterialRef>;

// An event parameter: the name of an event for the action's machine. Unset or empty sends nothing.
class EventRef {
public:
    EventRef() = default;
    explicit EventRef(std::string name) : name_(std::move(name)) {}
    EventRef& operator=(std::string name) {
        name_ = std::move(name);
        return *this;
    }
    const std::string& name() const { return name_; }
    bool isSet() const { return !name_.empty(); }
    void clear() { name_.clear(); }

private:
    std::string name_;
};

// The machine's owner (the default), a chosen object, the value of an object variable, or none.
class OwnerOrObject {
public:
    enum class Choice : uint8_t { Owner, Object, Variable, None };

    OwnerOrObject() = default;

    void setOwner() { set(Choice::Owner); }
    void setObject(SceneObject* object) {
        set(Choice::Object);
        object_ = Ref<SceneObject>(object);
    }
    // False (and nothing changes) when the variable is not an object variable.
    bool bind(FsmVariable& variable) {
        auto* p = variable.as<Ref<SceneObject>>();
        if (!p) return false;
        set(Choice::Variable);
        bound_ = p;
        var_ = &variable;
        return true;
    }
    void setNone() { set(Choice::None); }

    Choice choice() const { return choice_; }
    bool isNone() const { return choice_ == Choice::None; }
    const FsmVariable* variable() const { return var_; }
    // The chosen object itself (Choice::Object), or nullptr.
    SceneObject* chosenObject() const { return object_.get(); }

    // The object this resolves to for a machine with the given owner; nullptr for none, an empty variable
    // or a destroyed object.
    SceneObject* resolve(SceneObject& owner) const {
        switch (choice_) {
            case Choice::Owner: return &owner;
            case Choice::Object: return object_.get();
            case Choice::Variable: return bound_->get();
            case Choice::None: break;
        }
        return nullptr;
    }

private:
    void set(Choice c) {
        choice_ = c;
        object_.reset();
        bound_ = nullptr;
        var_ = nullptr;
    }
    Choice choice_ = Choice::Owner;
    Ref<SceneObject> object_;
    const Ref<SceneObject>* bound_ = nullptr;
    FsmVariable* var_ = nullptr;
};

// Editor texts of one parameter. The views point at the action's literals.
struct ParamInfo {
    std::string_view name;
    std::string_view title;    // editor label when it differs from the name
    std::string_view section;  // a heading that opens before this parameter
    std::string_view tooltip;
    bool required = false;
};

template <class T>
class ParamDecl;

class ParamVisitor {
public:
    virtual ~ParamVisitor() = default;

    // Variable parameters.
    virtual void param(const ParamInfo& info, FloatVar& p) = 0;
    virtual void param(const ParamInfo& info, IntVar& p) = 0;
    virtual void param(const ParamInfo& info, BoolVar& p) = 0;
    virtual void param(const ParamInfo& info, StringVar& p) = 0;
    virtual void param(const ParamInfo& info, Vector3Var& p) = 0;
    virtual void param(const ParamInfo& info, ObjectVar& p) = 0;
    virtual void param(const ParamInfo& info, MaterialVar& p) = 0;
    virtual void param(const ParamInfo& info, ColorVar& p) = 0;
    virtual void param(const ParamInfo& info, IntVarArray& p) = 0;
    virtual void param(const ParamInfo& info, MaterialVarArray& p) = 0;
    virtual void param(const ParamInfo& info, EventRef& p) = 0;
    virtual void param(const ParamInfo& info, OwnerOrObject& p) = 0;
    // Plain fields of the action (e.g. `everyFrame`).
    virtual void param(const ParamInfo& info, bool& p) = 0;
    virtual void param(const ParamInfo& info, int& p) = 0;
    virtual void param(const ParamInfo& info, float& p) = 0;
    virtual void param(const ParamInfo& info, std::string& p) = 0;
    virtual void param(const ParamInfo& info, Vec3& p) = 0;
    virtual void param(const ParamInfo& info, Color& p) = 0;
    // A plain enumeration field (EnumNames<E> specialised, see fields.h), seen as its int value.
    virtual void enumeration(const ParamInfo& info, int& value, std::span<const EnumName> names) = 0;

    template <class T>
    ParamDecl<T> operator()(std::string_view name, T& member) {
        return ParamDecl<T>(*this, name, member);
    }
};

// Collects the editor texts of one parameter and hands it to the visitor when the statement ends.
template <class T>
class ParamDecl {
public:
    ParamDecl(ParamVisitor& visitor, std::string_view name, T& member) : visitor_(visitor), member_(member) {
        info_.name = name;
    }
    ParamDecl(const ParamDecl&) = delete;
    ParamDecl& operator=(const ParamDecl&) = delete;
    ~ParamDecl() {
        if constexpr (NamedEnum<T>) {
            int v = static_cast<int>(member_);
            visitor_.enumeration(info_, v, std::span<const EnumName>(EnumNames<T>::values));
            member_ = static_cast<T>(v);
        } else {
            visitor_.param(info_, member_);
        }
    }

    ParamDecl& title(std::string_view t) {
        info_.title = t;
        return *this;
    }
    ParamDecl& section(std::string_view s) {
        info_.section = s;
        return *this;
    }
    ParamDecl& tooltip(std::string_view t) {
        info_.tooltip = t;
        return *this;
    }
    ParamDecl& required() {
        info_.required = true;
        return *this;
    }

private:
    ParamVisitor& visitor_;
    T& member_;
    ParamInfo info_;
};

}  // namespace platform
