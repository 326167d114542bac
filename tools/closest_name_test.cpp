/*
 * Checks closest_name on kvdb's command names and three option names: swaps, missing and extra
 * letters, a prefix, and inputs too short or too far to get a suggestion.
 */
#include "tools/closest_name.h"

#include <gtest/gtest.h>

namespace kv::tools {
namespace {

TEST(ClosestName, NearMissesFindTheirNameAndFarOnesNothing) {
    const std::vector<std::string> commands = {"create",   "run",  "schedule", "remind",
                                               "upcoming", "dump", "load",     "check"};
    const struct {
        std::string typed;
        std::optional<std::string> closest;
    } cases[] = {
        {"remnid", "remind"},     // two letters swapped
        {"shedule", "schedule"},  // one letter missing
        {"chekc", "check"},      {"upcomming", "upcoming"},    {"up", "upcoming"},  // a prefix
        {"dunp", "dump"},        {"frobnicate", std::nullopt}, {"x", std::nullopt},
        {"rn", std::nullopt},  // one edit from "run", but half its length
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(closest_name(c.typed, commands), c.closest) << c.typed;
    }
    // "--rwa" swaps two letters of "--raw": one edit, and 1*2 < 5, so it is close.
    EXPECT_EQ(closest_name("--rwa", {"--raw", "--utf8", "--json"}), "--raw");
    EXPECT_EQ(closest_name("--jsno", {"--raw", "--utf8", "--json"}), "--json");
}

}  // namespace
}  // namespace kv::tools
