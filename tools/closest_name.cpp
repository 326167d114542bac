/*
 * Suggests the known name a user most likely meant. edit_distance gives an optimal string
 * alignment distance from a full table, and closest_name scores every candidate with it, treats a
 * distance too large for the typed length as a miss, counts a long enough prefix as one edit, and
 * keeps the first nearest.
 */
#include "tools/closest_name.h"

#include <algorithm>

namespace kv::tools {
namespace {

constexpr std::size_t MAX_EDITS = 2;
constexpr std::size_t MIN_PREFIX = 2;

// Optimal string alignment distance: Levenshtein with swaps of neighbouring characters.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

std::optional<std::string> closest_name(std::string_view typed,
                                        const std::vector<std::string>& candidates) {
    std::optional<std::string> best;
    // Starting one past MAX_EDITS means only candidates at 0, 1 or 2 edits can win.
    std::size_t best_distance = MAX_EDITS + 1;
    for (const std::string& candidate : candidates) {
        std::size_t distance = edit_distance(typed, candidate);
        // For "rn" against "run" the distance is 1, and 1*2 >= 2 rejects it; an empty typed
        // rejects every candidate here.
        if (distance * 2 >= typed.size()) distance = MAX_EDITS + 1;
        if (typed.size() >= MIN_PREFIX && candidate.starts_with(typed)) distance = 1;
        if (distance < best_distance) {
            best = candidate;
            best_distance = distance;
        }
    }
    return best;
}

}  // namespace kv::tools
