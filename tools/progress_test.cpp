// The progress line of a long run: on a terminal it counts the records done and is cleared at
// the end; anywhere else, and for a run that ends within its quiet start, nothing is written.
#include "tools/progress.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/system_date.h"

namespace kv::tools {
namespace {

using std::chrono::milliseconds;

struct ProgressRun {
    bool errors_are_terminal;
    milliseconds quiet_start;
};

// Shows records 1..count and returns what went to standard error.
std::string errors_of(const ProgressRun& run, std::size_t count) {
    const platform::FixedClock clock({2026, 3, 1});
    std::ostringstream output;
    std::ostringstream errors;
    CommandContext context{clock, output, errors};
    context.errors_are_terminal = run.errors_are_terminal;
    {
        Progress progress(context, "dump", count, run.quiet_start);
        for (std::size_t done = 1; done <= count; ++done) progress.show(done);
    }
    EXPECT_EQ(output.str(), "");
    return errors.str();
}

TEST(Progress, OnATerminalCountsTheRecordsAndClearsTheLine) {
    const std::string errors = errors_of({true, milliseconds(0)}, 10000);
    EXPECT_EQ(errors.rfind("\rkvdb dump: 4096 of 10000 records", 0), 0u) << errors;
    EXPECT_EQ(errors.substr(errors.size() - 72), '\r' + std::string(70, ' ') + '\r');
}

TEST(Progress, SaysNothingOffATerminalOrForAShortRun) {
    EXPECT_EQ(errors_of({false, milliseconds(0)}, 10000), "");
    EXPECT_EQ(errors_of({true, Progress::QUIET_START}, 10000), "");
}

}  // namespace
}  // namespace kv::tools
