/*
 * Checks that exit_status_for keeps codes 0..255 and maps the rest to 255, and that end_run ends
 * the process with that status.
 */
#include "platform/end_of_run.h"

#include <gtest/gtest.h>

#include <climits>

namespace kv::platform {
namespace {

TEST(ExitStatusFor, KeepsCodesInByteRangeAndGives255Otherwise) {
    const struct {
        int return_code;
        int status;
    } cases[] = {
        {0, 0},     {1, 1},    {7, 7},       {254, 254},     {255, 255},
        {256, 255}, {-1, 255}, {65535, 255}, {INT_MAX, 255}, {INT_MIN, 255},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(exit_status_for(c.return_code), c.status) << "return code " << c.return_code;
    }
}

// EXPECT_EXIT runs end_run in a child because it never returns; 300 must exit as 255, not as its
// low byte 44.
TEST(EndRunDeathTest, EndsTheProcessWithTheExitStatus) {
    EXPECT_EXIT(end_run(0), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(end_run(42), testing::ExitedWithCode(42), "");
    EXPECT_EXIT(end_run(300), testing::ExitedWithCode(255), "");
}

}  // namespace
}  // namespace kv::platform
