#pragma once
// Action types by name, for data-driven machines and the editor texts. Each module lists its actions in a
// function of its own (registerXxx(ActionRegistry&)); the scene loader creates actions through it:
//
//     auto action = registry.create("WaitBool");   // nullptr: unknown action
//     action->reset();                             // the defaults of a newly added action
//     action->visitParams(binder);                 // a ParamVisitor that applies the scene's values
//
// Parameters are seen only through StateAction::visitParams, so the loader finds "unknown parameter"
// errors by comparing the scene's names with the names visited.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component_registry.h"
#include "platform/fsm/state_action.h"

namespace platform {

// One parameter as the editor lists it.
struct ParamDescription {
    std::string name;
    std::string kind;        // "float variable", "int variable list", "event", "owner or object", "bool", ...
    std::string resetValue;  // after reset(): "none", "4", "\"Fire1\"", "[]", "owner", "(1, 0, 0)", "PerFrame"
    std::string title;
    std::string section;
    std::string tooltip;
    bool required = false;
};

struct ActionType {
    std::string name;
    std::string category;
    std::string description;
    std::function<std::unique_ptr<StateAction>()> create;
};

class ActionRegistry {
public:
    template <class T>
    void add() {
        ActionType t;
        t.name = std::string(T::kTypeName);
        if constexpr (requires { T::kCategory; }) t.category = std::string(T::kCategory);
        if constexpr (requires { T::kDescription; }) t.description = std::string(T::kDescription);
        t.create = [] { return std::unique_ptr<StateAction>(std::make_unique<T>()); };
        add(std::move(t));
    }
    // Replaces a type of the same name.
    void add(ActionType type);

    const ActionType* find(std::string_view name) const;
    // A new action (reset() not yet called), or nullptr for an unknown name.
    std::unique_ptr<StateAction> create(std::string_view name) const;
    // The parameters of a type with their reset values, in editor order; empty for an unknown name.
    std::vector<ParamDescription> describeParams(std::string_view name) const;
    const std::vector<ActionType>& types() const { return types_; }

private:
    std::vector<ActionType> types_;
};

// Parameters of an existing action as they stand now (resetValue holds the current values).
std::vector<ParamDescription> describeParams(StateAction& action);

// The runtime's own actions (category "Stock"), see stock_actions.h.
void registerStockActions(ActionRegistry& registry);

// StateMachine; its states and variables are built through its API by the scene loader, not via fields().
void registerFsmComponents(ComponentRegistry& registry);

}  // namespace platform
