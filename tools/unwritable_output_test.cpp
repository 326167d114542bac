// kvdb's commands run in-process with a standard output that takes nothing (as a closed pipe or
// a full disk makes it): every command that looks says so on standard error and fails, and what
// a command that changes the file was asked to do is done even though its report is lost.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tools/command_test_support.h"
#include "tools/commands.h"

namespace kv::tools {
namespace {

using testing::CommandRun;

// Run settings under which standard output refuses every write.
const testing::RunSettings BROKEN_OUTPUT{.output_broken = true};

class UnwritableOutputTest : public testing::InProcessCommandTest {
  protected:
    // Each test starts from a created file whose slot 1 is already set, so every look has a task
    // to report and setting slot 2 raises the count to two.
    void SetUp() override {
        InProcessCommandTest::SetUp();
        ASSERT_EQ(run(run_create, CreateOptions{}).exit_status, EXIT_OK);
        ASSERT_EQ(run(run_schedule_set, set_slot("1")).exit_status, EXIT_OK);
    }

    // The same task for any slot; only the slot number differs between calls.
    static ScheduleSetOptions set_slot(const std::string& slot) {
        ScheduleSetOptions options;
        options.slot = slot;
        options.text = "Replace furnace filter";
        options.every = "90";
        options.due = "01/05/26";
        return options;
    }
};

TEST_F(UnwritableOutputTest, ALookThatCannotBeWrittenFails) {
    ScheduleShowOptions json_show;
    json_show.json = true;
    ScheduleExportOptions ical;
    ical.ical = true;
    RemindOptions raw;
    raw.raw = true;
    CheckOptions json_check;
    json_check.json = true;
    // Some commands appear twice, once in each output form (plain and JSON, plain and iCal, plain
    // and raw), so every writer meets the broken output; the label names the command in the trace
    // and in the expected message.
    const struct {
        const char* command;
        std::function<CommandRun()> run;
    } cases[] = {
        {"schedule show",
         [&] { return run(run_schedule_show, ScheduleShowOptions{}, BROKEN_OUTPUT); }},
        {"schedule show", [&] { return run(run_schedule_show, json_show, BROKEN_OUTPUT); }},
        {"schedule export",
         [&] { return run(run_schedule_export, ScheduleExportOptions{}, BROKEN_OUTPUT); }},
        {"schedule export", [&] { return run(run_schedule_export, ical, BROKEN_OUTPUT); }},
        {"upcoming", [&] { return run(run_upcoming, UpcomingOptions{}, BROKEN_OUTPUT); }},
        {"remind", [&] { return run(run_remind, raw, BROKEN_OUTPUT); }},
        {"dump", [&] { return run(run_dump, DumpOptions{}, BROKEN_OUTPUT); }},
        {"check", [&] { return run(run_check, CheckOptions{}, BROKEN_OUTPUT); }},
        {"check", [&] { return run(run_check, json_check, BROKEN_OUTPUT); }},
    };
    // Every case must fail with exactly one error line naming its command.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const CommandRun looked = c.run();
        EXPECT_EQ(looked.exit_status, EXIT_FAILED);
        EXPECT_EQ(looked.errors,
                  "kvdb " + std::string(c.command) + ": cannot write standard output\n");
    }
}

TEST_F(UnwritableOutputTest, AChangeIsMadeThoughItsReportIsLost) {
    const CommandRun stored = run(run_schedule_set, set_slot("2"), BROKEN_OUTPUT);
    EXPECT_EQ(stored.exit_status, EXIT_FAILED);
    EXPECT_EQ(stored.errors, "kvdb schedule set: cannot write standard output\n");
    // This show runs with working output and reads the file afresh; "2 of 25 slots in use" proves
    // slot 2 was stored although the set reported failure.
    const CommandRun shown = run(run_schedule_show, ScheduleShowOptions{});
    EXPECT_NE(shown.output.find("2 of 25 slots in use"), std::string::npos) << shown.output;
}

}  // namespace
}  // namespace kv::tools
