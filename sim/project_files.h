#pragma once
#include <filesystem>

namespace sim {

// A file of the project's tree (the demo, the live page): `rel` under the working folder, or under one of the
// three folders above the program (build/<preset>/escape-sim sits two below the tree); `rel` as given when it
// is in neither place.
std::filesystem::path findProjectFile(const std::filesystem::path& rel);

}  // namespace sim
