#include "sim/suggest.h"

#include <algorithm>
#include <cctype>

namespace sim {

namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Edit distance with adjacent swaps; a letter that differs only in case costs nothing here, the caller
// weighs case on its own. Names are short, so the quadratic table is cheap.
size_t distance(std::string_view a, std::string_view b) {
    const size_t n = a.size(), m = b.size();
    std::vector<size_t> prev2(m + 1), prev(m + 1), cur(m + 1);
    for (size_t j = 0; j <= m; ++j) prev[j] = j;
    for (size_t i = 1; i <= n; ++i) {
        cur[0] = i;
        for (size_t j = 1; j <= m; ++j) {
            const bool same = lower(a[i - 1]) == lower(b[j - 1]);
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (same ? 0 : 1)});
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
                cur[j] = std::min(cur[j], prev2[j - 2] + 1);
        }
        std::swap(prev2, prev);
        std::swap(prev, cur);
    }
    return prev[m];
}

}  // namespace

std::string closestName(std::string_view name, const std::vector<std::string>& candidates) {
    std::string best;
    size_t bestScore = static_cast<size_t>(-1);
    // About one slip in four letters, at least one, at most three.
    const size_t limit = std::clamp<size_t>(name.size() / 4, 1, 3);
    for (const std::string& c : candidates) {
        if (c == name) continue;
        const size_t d = distance(name, c);
        if (d > limit) continue;
        // Among equals, a pure case slip wins.
        const size_t score = d * 2 + (d == 0 ? 0 : 1);
        if (score < bestScore) {
            bestScore = score;
            best = c;
        }
    }
    return best;
}

std::string didYouMean(std::string_view name, const std::vector<std::string>& candidates) {
    const std::string c = closestName(name, candidates);
    return c.empty() ? std::string() : " (did you mean \"" + c + "\"?)";
}

}  // namespace sim
