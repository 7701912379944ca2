#pragma once
// What a scene or scenario can name, printed from the same descriptions the loader uses: the component
// kinds with their fields (types and construction defaults), the actions with their parameters (reset
// values and editor texts), and the step and check kinds. `escape-sim --list`, `--describe NAME` and the
// generated docs/reference.md all come from here, so the reference cannot drift from the loader.
#include <optional>
#include <string>
#include <string_view>

#include "sim/catalog.h"

namespace sim {

// Every name, one kind per section.
std::string listNames(const Catalog& catalog);
// Markdown for one component kind, action, step or check; absent for an unknown name.
std::optional<std::string> describeName(const Catalog& catalog, std::string_view name);
// Every name that describeName knows, for "did you mean".
std::vector<std::string> describableNames(const Catalog& catalog);
// The whole of docs/reference.md.
std::string referenceText(const Catalog& catalog);

}  // namespace sim
