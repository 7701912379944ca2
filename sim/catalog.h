#pragma once
// Everything a scene or scenario file can name: component kinds, state-machine actions, and the few
// scene-file keys of a kind that are not plain fields (a renderer's material by name).
#include <functional>
#include <string>
#include <vector>

#include "platform/core/component_registry.h"
#include "platform/fsm/action_registry.h"
#include "sim/json_file.h"

namespace sim {

class SceneBuild;

// A key of a component's JSON that is read by the runner instead of by the kind's fields.
struct ComponentExtra {
    std::string kind;
    std::string key;
    std::function<void(platform::Component&, const Json&, const JsonPath&, SceneBuild&)> apply;
    std::string type = "";  // for the reference: what the key takes
};

struct Catalog {
    platform::ComponentRegistry components;
    platform::ActionRegistry actions;
    std::vector<ComponentExtra> extras;

    const ComponentExtra* findExtra(std::string_view kind, std::string_view key) const {
        for (auto& e : extras)
            if (e.kind == kind && e.key == key) return &e;
        return nullptr;
    }
};

// Every module's kinds and actions (modules.cpp: one line per module).
void registerAll(Catalog& catalog);

}  // namespace sim
