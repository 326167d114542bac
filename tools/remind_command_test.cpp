// kvdb remind run in-process: the day of the screen is the context's clock's unless --date
// says otherwise; the form is the UTF-8 rows kvautorm shows on a terminal unless --raw asks for
// its bytes, whether standard output is a terminal or not; --json says what the screen says.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/system_date.h"
#include "tools/command_test_support.h"
#include "tools/commands.h"

namespace kv::tools {
namespace {

using platform::CalendarDate;
using testing::CommandRun;
using testing::RunSettings;

// The accented letters make the stored bytes and the UTF-8 text differ, so finding one string or
// the other in the output tells which form came out.
const std::string TASK = "D\xC3\xA9tartrer la cafeti\xC3\xA8re";  // UTF-8, as typed
const std::string TASK_CP437 = "D\x82tartrer la cafeti\x8Are";    // as stored and screened
constexpr std::string_view FRAME_CORNER_CP437 = "\xC9\xCD";       // ╔═ in code page 437
constexpr std::string_view FRAME_CORNER_UTF8 = "\xE2\x95\x94";    // ╔ in UTF-8

// Which of the two reference outputs a case is expected to produce.
enum class Form { BYTES, ROWS };

class RemindCommandTest : public testing::InProcessCommandTest {
  protected:
    // Each test starts with a new KV.DAT holding a slot-7 task, repeated every 30 days and due
    // 03/02/26. The clock's day is 2026-03-01, as the JSON test shows, one day before the task is
    // due.
    void SetUp() override {
        InProcessCommandTest::SetUp();
        ASSERT_EQ(run(run_create, CreateOptions{}).exit_status, EXIT_OK);
        ScheduleSetOptions task;
        task.slot = "7";
        task.text = TASK;
        task.every = "30";
        task.due = "03/02/26";
        const CommandRun stored = run(run_schedule_set, task);
        ASSERT_EQ(stored.exit_status, EXIT_OK) << stored.errors;
    }

    // settings let a test change the day or whether standard output counts as a terminal.
    CommandRun remind(RemindOptions options, const RunSettings& settings = {}) {
        return run(run_remind, options, settings);
    }
};

TEST_F(RemindCommandTest, TheFormFollowsTheOptionsWhereverTheOutputGoes) {
    // The two reference outputs are made first. The raw bytes carry the code page frame, the
    // stored text and a CR LF ending. The UTF-8 rows carry the UTF-8 frame, the typed text and no
    // CR at all.
    RemindOptions raw;
    raw.raw = true;
    const std::string bytes = remind(raw).output;
    EXPECT_NE(bytes.find(FRAME_CORNER_CP437), std::string::npos) << bytes;
    EXPECT_NE(bytes.find(TASK_CP437), std::string::npos) << bytes;
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << "one line of rows ended by CR LF";
    RemindOptions utf8;
    utf8.utf8 = true;
    const std::string rows = remind(utf8).output;
    EXPECT_NE(rows.find(FRAME_CORNER_UTF8), std::string::npos) << rows;
    EXPECT_NE(rows.find(TASK), std::string::npos) << rows;
    EXPECT_EQ(rows.find('\r'), std::string::npos) << "rows end with LF alone";

    // Whether the output is a terminal never changes the form: only --raw gives the bytes. Each
    // case is compared whole with one of the two reference outputs.
    const struct {
        const char* what;
        bool raw;
        bool utf8;
        bool terminal;
        Form form;
    } cases[] = {
        {"no form asked, into a pipe", false, false, false, Form::ROWS},
        {"no form asked, on a terminal", false, false, true, Form::ROWS},
        {"--raw into a pipe", true, false, false, Form::BYTES},
        {"--raw on a terminal", true, false, true, Form::BYTES},
        {"--utf8 into a pipe", false, true, false, Form::ROWS},
        {"--utf8 on a terminal", false, true, true, Form::ROWS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemindOptions options;
        options.raw = c.raw;
        options.utf8 = c.utf8;
        const CommandRun shown = remind(options, {.output_is_terminal = c.terminal});
        EXPECT_EQ(shown.exit_status, EXIT_OK) << shown.errors;
        EXPECT_EQ(shown.output, c.form == Form::BYTES ? bytes : rows);
        EXPECT_EQ(shown.errors, "");
    }
}

TEST_F(RemindCommandTest, WithoutADateTheScreenIsForTheClocksDay) {
    const struct {
        CalendarDate today;
        std::string due_line;
    } cases[] = {
        {{2026, 2, 20}, "is due in  10 days on 03/02/26"},
        {{2026, 3, 1}, "is due Tomorrow-03/02/26"},
        {{2026, 3, 2}, "is due Today-03/02/26"},
        {{2026, 3, 3}, "is due in  29 days on 04/01/26"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.due_line);
        RemindOptions options;
        options.utf8 = true;
        const CommandRun shown = remind(options, {.today = c.today});
        EXPECT_EQ(shown.exit_status, EXIT_OK) << shown.errors;
        EXPECT_NE(shown.output.find(c.due_line), std::string::npos) << shown.output;
    }
}

TEST_F(RemindCommandTest, JsonSaysWhatTheScreenOfTheDaySays) {
    RemindOptions options;
    options.json = true;
    const CommandRun on_clock_day = remind(options);
    ASSERT_EQ(on_clock_day.exit_status, EXIT_OK) << on_clock_day.errors;
    // With no --date the report is for the clock's day 2026-03-01, so the task due 03/02/26 is 1
    // day away. With --date 2026-04-01 the expected due date is 04/01/26, 30 days after 03/02/26,
    // so days is 0.
    const auto report = nlohmann::json::parse(on_clock_day.output);
    EXPECT_EQ(report["file"], "KV.DAT");
    EXPECT_EQ(report["date"], "2026-03-01");
    EXPECT_EQ(report["screen"], "reminder");
    EXPECT_EQ(report["read_error"], nullptr);
    EXPECT_EQ(report["message"], nlohmann::json::array({"Next scheduled maintenance:", TASK,
                                                        "is due Tomorrow-03/02/26"}));
    EXPECT_EQ(report["task"],
              nlohmann::json({{"slot", 7}, {"text", TASK}, {"due", "2026-03-02"}, {"days", 1}}));

    options.date = "2026-04-01";
    const auto later = nlohmann::json::parse(remind(options).output);
    EXPECT_EQ(later["date"], "2026-04-01");
    EXPECT_EQ(later["message"][2], "is due Today-04/01/26");
    EXPECT_EQ(later["task"]["days"], 0);
}

// Even with no file, the JSON report still goes to standard output, while the reason goes to
// standard error and the exit status is EXIT_FAILED.
TEST_F(RemindCommandTest, WithoutADatabaseTheScreenSaysSoAndStandardErrorSaysWhy) {
    RemindOptions options;
    options.json = true;
    options.file = "NONE.DAT";
    const CommandRun missing = remind(options);
    EXPECT_EQ(missing.exit_status, EXIT_FAILED);
    const auto report = nlohmann::json::parse(missing.output);
    EXPECT_EQ(report["screen"], "database missing");
    EXPECT_EQ(report["task"], nullptr);
    EXPECT_EQ(missing.errors,
              "kvdb remind: NONE.DAT does not exist; create it with: kvdb create NONE.DAT\n");
}

TEST_F(RemindCommandTest, LineSaysTheReminderTaskAndWhenItIsDue) {
    const struct {
        CalendarDate today;
        std::string line;
    } cases[] = {
        {{2026, 2, 20}, TASK + ": due in 10 days on 03/02/26\n"},
        {{2026, 3, 1}, TASK + ": due tomorrow on 03/02/26\n"},
        {{2026, 3, 2}, TASK + ": due today on 03/02/26\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        RemindOptions options;
        options.line = true;
        // --line gives the same plain line even when the output is a terminal.
        const CommandRun shown = remind(options, {.today = c.today, .output_is_terminal = true});
        EXPECT_EQ(shown.exit_status, EXIT_OK) << shown.errors;
        EXPECT_EQ(shown.output, c.line);
        EXPECT_EQ(shown.errors, "");
    }
}

// Slot 7 is done on 03/03/26 and due again 04/02/26; slot 8, every 10 days, is done on
// 03/05/26 and due again 03/15/26.
TEST_F(RemindCommandTest, LineSaysTheMostOverdueTaskFirstAndHowManyMoreAre) {
    // Slot 7 is done on 03/03, making it due 04/02; slot 8 is done on 03/05, making it due 03/15.
    // On 04/02 slot 8 is 18 days overdue (16 + 2) and slot 7 is due that day, not overdue, so
    // nothing more is counted. On 04/10 slot 8 is 26 days overdue and slot 7 is 8 days overdue.
    // The more overdue task is named and the other is counted as "+1 more overdue".
    ScheduleDoneOptions seven;
    seven.slot = "7";
    ASSERT_EQ(run(run_schedule_done, seven, {.today = {2026, 3, 3}}).exit_status, EXIT_OK);
    ScheduleSetOptions oil;
    oil.slot = "8";
    oil.text = "Oil the hinges";
    oil.every = "10";
    oil.due = "03/01/26";
    ASSERT_EQ(run(run_schedule_set, oil).exit_status, EXIT_OK);
    ScheduleDoneOptions eight;
    eight.slot = "8";
    ASSERT_EQ(run(run_schedule_done, eight, {.today = {2026, 3, 5}}).exit_status, EXIT_OK);
    const struct {
        CalendarDate today;
        std::string line;
    } cases[] = {
        {{2026, 3, 15}, "Oil the hinges: due today on 03/15/26\n"},
        {{2026, 3, 16}, "Oil the hinges: overdue since 03/15/26 (1 day)\n"},
        {{2026, 4, 2}, "Oil the hinges: overdue since 03/15/26 (18 days)\n"},
        {{2026, 4, 10}, "Oil the hinges: overdue since 03/15/26 (26 days) (+1 more overdue)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        RemindOptions options;
        options.line = true;
        const CommandRun shown = remind(options, {.today = c.today});
        EXPECT_EQ(shown.exit_status, EXIT_OK) << shown.errors;
        EXPECT_EQ(shown.output, c.line);
    }
}

// A database with no task ends with EXIT_OK and writes nothing at all. Each failing case writes
// one line on standard error and nothing on standard output.
TEST_F(RemindCommandTest, LineIsSilentWhenNothingIsDueAndFailsInOneLine) {
    CreateOptions empty;
    empty.file = "EMPTY.DAT";
    ASSERT_EQ(run(run_create, empty).exit_status, EXIT_OK);
    // A file that exists but is plain text, which must be named as not a maintenance database.
    std::ofstream(path("notes.txt")) << "not a database\n";
    const struct {
        std::string file;
        int exit_status;
        std::string errors;  // the start of the one line
    } cases[] = {
        {"EMPTY.DAT", EXIT_OK, ""},
        {"NONE.DAT", EXIT_FAILED,
         "kvdb remind: NONE.DAT does not exist; create it with: kvdb create NONE.DAT"},
        {"notes.txt", EXIT_FAILED, "kvdb remind: notes.txt is not a maintenance database"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        RemindOptions options;
        options.line = true;
        options.file = c.file;
        const CommandRun shown = remind(options);
        EXPECT_EQ(shown.exit_status, c.exit_status);
        EXPECT_EQ(shown.output, "");
        EXPECT_TRUE(shown.errors.starts_with(c.errors)) << shown.errors;
        // Counting the newlines pins the failure to exactly one line, and the empty case to no
        // line at all.
        EXPECT_EQ(std::count(shown.errors.begin(), shown.errors.end(), '\n'),
                  c.errors.empty() ? 0 : 1)
            << shown.errors;
    }
}

}  // namespace
}  // namespace kv::tools
