#pragma once
// Component kinds by name, for data-driven scenes. Each module of the game lists its kinds in a function of
// its own (registerXxx(ComponentRegistry&)); whoever loads scenes calls those functions. A kind that names
// its fields with `template <class V> void fields(V& v)` gets them visited through FieldVisitor.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/fields.h"
#include "platform/core/object.h"

namespace platform {

// A public operation without arguments that data can invoke by name (a scenario's button press).
struct ComponentOperation {
    std::string name;
    std::function<void(Component&)> call;
};

// A kind lists its operations once, beside its fields:
//     template <class O> static void operations(O& o) { o("CheckInitialization",
//     &Admanager_MainMenu::CheckInitialization); }
template <class T>
struct OperationList {
    std::vector<ComponentOperation>& out;
    void operator()(std::string_view name, void (T::*fn)()) {
        out.push_back({std::string(name), [fn](Component& c) { (static_cast<T&>(c).*fn)(); }});
    }
};

struct ComponentKind {
    std::string name;
    std::function<Component&(SceneObject&)> create;
    std::function<void(Component&, FieldVisitor&)> visitFields;                // may be empty: no fields
    std::function<std::optional<FieldProblem>(const Component&)> checkFields;  // may be empty: any value works
    std::vector<ComponentOperation> operations;
    const ComponentOperation* findOperation(std::string_view op) const {
        for (auto& o : operations)
            if (o.name == op) return &o;
        return nullptr;
    }
};

class ComponentRegistry {
public:
    template <class T>
    void add() {
        ComponentKind k;
        k.name = std::string(T::kTypeName);
        k.create = [](SceneObject& o) -> Component& { return o.addComponent<T>(); };
        if constexpr (requires(T & t, FieldVisitor & v) { t.fields(v); })
            k.visitFields = [](Component& c, FieldVisitor& v) { static_cast<T&>(c).fields(v); };
        if constexpr (requires(const T& t) { t.checkFields(); })
            k.checkFields = [](const Component& c) { return static_cast<const T&>(c).checkFields(); };
        if constexpr (requires(OperationList<T> & o) { T::operations(o); }) {
            OperationList<T> list{k.operations};
            T::operations(list);
        }
        add(std::move(k));
    }
    void add(ComponentKind kind) {
        for (auto& k : kinds_)
            if (k.name == kind.name) {
                k = std::move(kind);
                return;
            }
        kinds_.push_back(std::move(kind));
    }
    const ComponentKind* find(std::string_view name) const {
        for (auto& k : kinds_)
            if (k.name == name) return &k;
        return nullptr;
    }
    // Kind of an existing component (by its typeName()).
    const ComponentKind* kindOf(const Component& c) const { return find(c.typeName()); }
    const std::vector<ComponentKind>& kinds() const { return kinds_; }

private:
    std::vector<ComponentKind> kinds_;
};

}  // namespace platform
