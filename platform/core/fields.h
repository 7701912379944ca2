#pragma once
// Components and plain records name their fields once, in one small visitor shared by the scene loader, the
// runner's checks and `set` steps, and any dump:
//
//     template <class V> void fields(V& v) { v("MovementRange", MovementRange); v("Stick", Stick); }
//
// V is a FieldVisitor: its call operator sorts each member into one of a few kinds (value, enumeration,
// layer mask, object or component reference, record, list) so that a reader needs no per-type code.
#include <array>
#include <concepts>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/ref.h"

namespace platform {

class SceneObject;
class Component;
class ResponseCurve;

// 32 layer bits; a layer is in the mask when its bit is set.
struct LayerMask {
    int32_t value = 0;
    bool contains(int layer) const { return (static_cast<uint32_t>(value) >> (layer & 31)) & 1u; }
    static LayerMask of(std::initializer_list<int> layers) {
        LayerMask m;
        for (int l : layers) m.value |= static_cast<int32_t>(1u << (l & 31));
        return m;
    }
    friend bool operator==(LayerMask, LayerMask) = default;
};

// Names of an enumeration's values, for data files: specialise with
//   template <> struct EnumNames<MyEnum> { static constexpr std::array<EnumName, 2> values{{{"A", 0}, {"B", 1}}}; };
struct EnumName {
    std::string_view name;
    int value;
};
template <class E>
struct EnumNames;

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires {
    EnumNames<E>::values;
};

class FieldVisitor;

// A value of a field that its kind cannot work with (a range of 0, a far plane before the near one).
// Kinds with such rules state them beside their fields:
//     std::optional<FieldProblem> checkFields() const { if (!(MovementRange > 0)) return FieldProblem{...}; ... }
struct FieldProblem {
    std::string field;    // the field's name, as its fields() names it
    std::string message;  // what is wrong, e.g. "must be above 0, found -5"
};

// "must be above 0, found -5": the text of a rule a field breaks.
inline std::string numberText(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", v);
    return buf;
}
inline std::string mustBe(std::string_view rule, double found) {
    return "must be " + std::string(rule) + ", found " + numberText(found);
}

template <class T>
concept HasFields = requires(T& t, FieldVisitor& v) {
    t.fields(v);
};

// A list field seen through a small interface (vector of values or of records, owned or shared).
struct ListAccess {
    virtual ~ListAccess() = default;
    virtual size_t size() const = 0;
    virtual void resize(size_t n) = 0;
    // Visits element i as a field named "" (a value) or as a record.
    virtual void visitElement(size_t i, FieldVisitor& v) = 0;
};

// A reference to a component of a known kind: `set` accepts a component only when it is of that kind.
struct ComponentRefAccess {
    std::string_view kind;  // the field's component kind, for messages
    std::function<Component*()> get;
    std::function<bool(Component*)> set;  // false when the component is of another kind
};

class FieldVisitor {
public:
    virtual ~FieldVisitor() = default;

    virtual void value(std::string_view name, bool& v) = 0;
    virtual void value(std::string_view name, int& v) = 0;
    virtual void value(std::string_view name, float& v) = 0;
    virtual void value(std::string_view name, double& v) = 0;
    virtual void value(std::string_view name, std::string& v) = 0;
    virtual void value(std::string_view name, Vec2& v) = 0;
    virtual void value(std::string_view name, Vec3& v) = 0;
    virtual void value(std::string_view name, Color& v) = 0;
    virtual void value(std::string_view name, LayerMask& v) = 0;
    virtual void value(std::string_view name, ResponseCurve& v) = 0;
    virtual void enumeration(std::string_view name, int& v, std::span<const EnumName> names) = 0;
    virtual void objectRef(std::string_view name, Ref<SceneObject>& v) = 0;
    virtual void componentRef(std::string_view name, ComponentRefAccess access) = 0;
    // A nested record (a struct with fields()); `visit` runs the record's own visitor on this visitor.
    virtual void record(std::string_view name, const std::function<void(FieldVisitor&)>& visit) = 0;
    virtual void list(std::string_view name, ListAccess& access) = 0;

    // The one entry point component code calls.
    template <class T>
    void operator()(std::string_view name, T& member) {
        if constexpr (NamedEnum<T>) {
            int v = static_cast<int>(member);
            enumeration(name, v, std::span<const EnumName>(EnumNames<T>::values));
            member = static_cast<T>(v);
        } else if constexpr (IsRef<T>::value) {
            visitRef(name, member);
        } else if constexpr (HasFields<T>) {
            record(name, [&member](FieldVisitor& v) { member.fields(v); });
        } else if constexpr (IsVector<T>::value) {
            VectorAccess<typename IsVector<T>::Elem> a(member);
            list(name, a);
        } else if constexpr (IsShared<T>::value) {
            // Shared records and shared lists: a missing target is made on first visit.
            using E = typename IsShared<T>::Elem;
            if (!member) member = std::make_shared<E>();
            (*this)(name, *member);
        } else {
            value(name, member);
        }
    }

private:
    template <class T>
    struct IsRef : std::false_type {};
    template <class T>
    struct IsRef<Ref<T>> : std::true_type {};
    template <class T>
    struct IsVector : std::false_type {};
    template <class E, class A>
    struct IsVector<std::vector<E, A>> : std::true_type {
        using Elem = E;
    };
    template <class T>
    struct IsShared : std::false_type {};
    template <class E>
    struct IsShared<std::shared_ptr<E>> : std::true_type {
        using Elem = E;
    };

    template <class E>
    struct VectorAccess final : ListAccess {
        std::vector<E>& v;
        explicit VectorAccess(std::vector<E>& vec) : v(vec) {}
        size_t size() const override { return v.size(); }
        void resize(size_t n) override { v.resize(n); }
        void visitElement(size_t i, FieldVisitor& fv) override {
            if constexpr (std::is_same_v<E, bool>) {
                bool b = v[i];  // vector<bool> has no references
                fv("", b);
                v[i] = b;
            } else {
                fv("", v[i]);
            }
        }
    };

    template <class T>
    void visitRef(std::string_view name, Ref<T>& ref) {
        if constexpr (std::is_same_v<T, SceneObject>) {
            objectRef(name, ref);
        } else {
            static_assert(std::is_base_of_v<Component, T>, "Ref fields name objects or components");
            ComponentRefAccess a;
            a.kind = T::kTypeName;
            a.get = [&ref]() -> Component* { return ref.get(); };
            a.set = [&ref](Component* c) {
                if (!c) {
                    ref.reset();
                    return true;
                }
                if (auto* t = dynamic_cast<T*>(c)) {
                    ref = Ref<T>(t);
                    return true;
                }
                return false;
            };
            componentRef(name, std::move(a));
        }
    }
};

}  // namespace platform
