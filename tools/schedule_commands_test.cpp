// kvdb's schedule commands and the agenda run in-process on a fixed clock: the days they name
// come from the context's clock (today, relative dates, the century of two-digit years, the
// iCalendar stamp), and the answers that only some days or some files give are told exactly.
#include <gtest/gtest.h>

#include <string>

#include "platform/system_date.h"
#include "storage/indexed_file_test_support.h"
#include "tools/command_test_support.h"
#include "tools/commands.h"
#include "tools/schedule_test_fixture.h"

namespace kv::tools {
namespace {

using platform::CalendarDate;
using testing::CommandRun;
using testing::RunSettings;

const std::string TASK = "D\xC3\xA9tartrer la cafeti\xC3\xA8re";  // UTF-8, as typed

class ScheduleCommandsTest : public testing::ScheduleFixture {
  protected:
    // Puts the task into the slot, in place of any task there.
    CommandRun set(const std::string& slot, const std::string& text, const std::string& every,
                   const std::string& due, const RunSettings& settings = {}) {
        ScheduleSetOptions options;
        options.slot = slot;
        options.text = text;
        options.every = every;
        options.due = due;
        options.replace = true;
        return run(run_schedule_set, options, settings);
    }

    CommandRun show(const RunSettings& settings = {}) {
        return run(run_schedule_show, ScheduleShowOptions{}, settings);
    }

    std::string exported() {
        const CommandRun result = run(run_schedule_export, ScheduleExportOptions{});
        EXPECT_EQ(result.exit_status, EXIT_OK) << result.errors;
        return result.output;
    }

    std::string database_bytes() const {
        return storage::testing::file_bytes(path("KV.DAT")).value_or("");
    }
};

// The session of the README, each command on the day its clock says, no --date given.
TEST_F(ScheduleCommandsTest, SetShowAndDoneSayTheDaysOfTheClock) {
    const CommandRun stored = set("7", TASK, "30", "03/02/26");
    EXPECT_EQ(stored.exit_status, EXIT_OK) << stored.errors;
    EXPECT_EQ(stored.output, "Slot 7 of KV.DAT: \"" + TASK +
                                 "\", every 30 days from 03/02/2026 (the schedule record was "
                                 "created)\n");
    EXPECT_EQ(stored.errors, "");

    const CommandRun before = show();
    EXPECT_EQ(before.exit_status, EXIT_OK) << before.errors;
    EXPECT_EQ(before.output,
              "Schedule in KV.DAT on 03/01/2026: 1 of 25 slots in use\n"
              "slot  task text                  every  due       next occurrence\n"
              "   7  " +
                  TASK + "        30  03/02/26  03/02/26  tomorrow\n");

    const CommandRun marked = done("7", "", false, {.today = {2026, 3, 3}});
    EXPECT_EQ(marked.exit_status, EXIT_OK) << marked.errors;
    EXPECT_EQ(marked.output, "Slot 7 of KV.DAT: \"" + TASK +
                                 "\" was done on 03/03/2026; next due 04/02/2026, every 30 days "
                                 "(the due date was 03/02/2026)\n");
    EXPECT_EQ(marked.errors, "");

    const CommandRun after = show({.today = {2026, 4, 1}});
    EXPECT_EQ(after.output,
              "Schedule in KV.DAT on 04/01/2026: 1 of 25 slots in use\n"
              "slot  task text                  every  due       next occurrence\n"
              "   7  " +
                  TASK + "        30  04/02/26  04/02/26  tomorrow\n");
}

TEST_F(ScheduleCommandsTest, ARelativeDueDateCountsFromTheClocksDay) {
    ASSERT_EQ(set("2", "Test smoke detectors", "180", "03/15/26").exit_status, EXIT_OK);
    const struct {
        CalendarDate today;
        std::string due;
        std::string from;  // the due date the confirmation gives
    } cases[] = {
        {{2026, 3, 1}, "+3", "03/04/2026"},        {{2026, 3, 1}, "today", "03/01/2026"},
        {{2026, 3, 1}, "-1", "02/28/2026"},        {{1999, 12, 30}, "+3", "01/02/2000"},
        {{2028, 2, 28}, "tomorrow", "02/29/2028"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.due + " in " + std::to_string(c.today.year));
        const CommandRun stored = set("1", "Oil the hinges", "7", c.due, {.today = c.today});
        EXPECT_EQ(stored.exit_status, EXIT_OK) << stored.errors;
        EXPECT_EQ(stored.output,
                  "Slot 1 of KV.DAT: \"Oil the hinges\", every 7 days from " + c.from + "\n");
        EXPECT_EQ(stored.errors, "");
    }
}

// A day without a year is the next such day for a due date and the latest one for the day a
// task was done: "12/5" done on 03/01/2026 was done in December 2025.
TEST_F(ScheduleCommandsTest, AMonthAndDayLookForwardForADueDateAndBackForADoneDay) {
    const struct {
        CalendarDate today;
        std::string due;
        std::string done;
        std::string said;  // the confirmation of done
    } cases[] = {
        {{2026, 3, 1},
         "12/5",
         "12/5",
         "was done on 12/05/2025; next due 01/04/2026, every 30 days (the due date was "
         "12/05/2026)"},
        {{2026, 3, 1},
         "3/1",
         "3/1",
         "was done on 03/01/2026; next due 03/31/2026, every 30 days (the due date was "
         "03/01/2026)"},
        {{2026, 3, 1},
         "2/29",
         "2/29",
         "was done on 02/29/2024; next due 03/30/2024, every 30 days (the due date was "
         "02/29/2028)"},
        {{2026, 3, 1},
         "2026-12-5",
         "yesterday",
         "was done on 02/28/2026; next due 03/30/2026, every 30 days (the due date was "
         "12/05/2026)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.due + ", done " + c.done);
        ASSERT_EQ(set("1", "Oil the hinges", "30", c.due, {.today = c.today}).exit_status, EXIT_OK);
        const CommandRun marked = done("1", c.done, false, {.today = c.today});
        EXPECT_EQ(marked.exit_status, EXIT_OK) << marked.errors;
        EXPECT_EQ(marked.output, "Slot 1 of KV.DAT: \"Oil the hinges\" " + c.said + "\n");
    }
}

// The schedule keeps two-digit years, read in the hundred years around the clock's year: a
// next due date that falls outside them cannot be stored, and nothing is changed. (A day done
// that far ahead needs --force.)
TEST_F(ScheduleCommandsTest, DoneRefusesANextDueDateTheTwoDigitYearsCannotHold) {
    const struct {
        CalendarDate today;
        int exit_status;
        std::string said;  // standard output, or standard error when refused
        std::string exported_due;
    } cases[] = {
        {{2026, 3, 1},
         EXIT_USAGE,
         "kvdb schedule done: the next due date 01/01/2076 cannot be stored: the schedule keeps "
         "two-digit years, and 76 stands for 1976; due dates from 1976 to 2075 can be stored; see "
         "kvdb schedule done --help\n",
         "12/01/75"},
        {{2027, 1, 1},
         EXIT_OK,
         "Slot 1 of KV.DAT: \"Replace the filter\" was done on 12/02/2075; next due 01/01/2076, "
         "every 30 days (the due date was 12/01/2075)\n",
         "01/01/76"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("today in " + std::to_string(c.today.year));
        ASSERT_EQ(
            set("1", "Replace the filter", "30", "2075-12-01", {.today = c.today}).exit_status,
            EXIT_OK);
        const std::string before = database_bytes();
        const CommandRun marked = done("1", "2075-12-02", true, {.today = c.today});
        EXPECT_EQ(marked.exit_status, c.exit_status);
        EXPECT_EQ(c.exit_status == EXIT_OK ? marked.output : marked.errors, c.said);
        if (c.exit_status != EXIT_OK) {
            EXPECT_EQ(marked.output, "");
            EXPECT_EQ(database_bytes(), before) << "nothing was changed";
        }
        EXPECT_NE(exported().find("\"Replace the filter       \"     30  " + c.exported_due),
                  std::string::npos);
    }
}

TEST_F(ScheduleCommandsTest, ClearSaysWhenTheSlotWasAlreadyEmpty) {
    ASSERT_EQ(set("4", "Flush water heater", "365", "06/01/26").exit_status, EXIT_OK);
    const CommandRun emptied = clear("4");
    EXPECT_EQ(emptied.exit_status, EXIT_OK) << emptied.errors;
    EXPECT_EQ(emptied.output, "Slot 4 of KV.DAT is now empty\n");

    const std::string before = database_bytes();
    const CommandRun again = clear("4");
    EXPECT_EQ(again.exit_status, EXIT_OK) << again.errors;
    EXPECT_EQ(again.output, "Slot 4 of KV.DAT is already empty; nothing was changed\n");
    EXPECT_EQ(again.errors, "");
    EXPECT_EQ(database_bytes(), before);
}

TEST_F(ScheduleCommandsTest, ShowWithoutAScheduleRecordSaysHowToAddATask) {
    const CommandRun shown = show();
    EXPECT_EQ(shown.exit_status, EXIT_OK) << shown.errors;
    EXPECT_EQ(shown.output,
              "KV.DAT has no schedule record yet: the reminder says that no maintenance has been "
              "scheduled.\nAdd a task with: kvdb schedule set SLOT --text TEXT --every DAYS --due "
              "MM/DD/YY\n");
    EXPECT_EQ(shown.errors, "");
}

// The agenda from the clock's day on: its title counts the occurrences, in the singular for one,
// and the mark and its note come only with an occurrence the reminder shows.
TEST_F(ScheduleCommandsTest, UpcomingCountsItsOccurrencesFromTheClocksDay) {
    ASSERT_EQ(set("7", TASK, "30", "03/02/26").exit_status, EXIT_OK);
    const std::string heading = "  date        when          slot  task\n";
    const std::string tomorrow = "* 03/02/2026  tomorrow         7  " + TASK + "\n";
    const std::string note = "* the task the reminder shows on 03/01/2026\n";
    const struct {
        int days;
        std::string agenda;
    } cases[] = {
        {1, "Upcoming in KV.DAT from 03/01/2026 to 03/01/2026: 0 occurrences\n"},
        {2, "Upcoming in KV.DAT from 03/01/2026 to 03/02/2026: 1 occurrence\n" + heading +
                tomorrow + note},
        {40, "Upcoming in KV.DAT from 03/01/2026 to 04/09/2026: 2 occurrences\n" + heading +
                 tomorrow + "  04/01/2026  in 31 days       7  " + TASK + "\n" + note},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.days) + " days");
        UpcomingOptions options;
        options.days = c.days;
        const CommandRun agenda = run(run_upcoming, options);
        EXPECT_EQ(agenda.exit_status, EXIT_OK) << agenda.errors;
        EXPECT_EQ(agenda.output, c.agenda);
    }
}

// The iCalendar export places the two-digit years in the clock's century and is stamped with
// the clock's moment.
TEST_F(ScheduleCommandsTest, IcalendarExportTakesYearsAndStampFromTheClock) {
    ASSERT_EQ(set("1", "Replace furnace filter", "90", "01/05/26").exit_status, EXIT_OK);
    const struct {
        CalendarDate today;
        std::string stamp;
        std::string start;
    } cases[] = {
        {{2026, 3, 1}, "DTSTAMP:20260301T000000Z\r\n", "DTSTART;VALUE=DATE:20260105\r\n"},
        {{2080, 7, 4}, "DTSTAMP:20800704T000000Z\r\n", "DTSTART;VALUE=DATE:21260105\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.today.year));
        ScheduleExportOptions options;
        options.ical = true;
        const CommandRun calendar = run(run_schedule_export, options, {.today = c.today});
        EXPECT_EQ(calendar.exit_status, EXIT_OK) << calendar.errors;
        EXPECT_NE(calendar.output.find(c.stamp), std::string::npos) << calendar.output;
        EXPECT_NE(calendar.output.find(c.start), std::string::npos) << calendar.output;
    }
}

}  // namespace
}  // namespace kv::tools
