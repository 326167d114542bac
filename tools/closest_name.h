// The name a user most likely meant: for "kvdb frobnicate" or "kvdb schedule shwo", the known
// command or option spelt most like what was typed, so a message can say "did you mean ...".
// Pure function, thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::tools {

// The candidate nearest to typed by edit distance (insertions, deletions, substitutions and
// swaps of two neighbours each count 1), when it is close: at most 2 edits, and fewer than
// half the length of typed; a candidate that typed is a prefix of (at least 2 characters)
// counts as close too. The first of equally near candidates wins. Nothing when none is close.
std::optional<std::string> closest_name(std::string_view typed,
                                        const std::vector<std::string>& candidates);

}  // namespace kv::tools
