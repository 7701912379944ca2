#pragma once
// "Did you mean": the known name nearest to one that was not found, for error lines and failed checks.
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// The candidate nearest to `name` when it is near enough to be a slip (a case slip, a letter or two
// wrong, left out or swapped); empty otherwise.
std::string closestName(std::string_view name, const std::vector<std::string>& candidates);

// " (did you mean \"X\"?)", or "" when nothing is near.
std::string didYouMean(std::string_view name, const std::vector<std::string>& candidates);

}  // namespace sim
