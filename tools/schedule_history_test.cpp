// The completion history and kvdb's view of overdue tasks, run in-process on a fixed clock:
// `done` records each completion after the schedule change, `history` lists them newest first,
// a slot is tracked from its latest completion until a change gives it another task, and
// `show` and `upcoming` say which tracked tasks are overdue and since when.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "dbio/kviortn_state.h"
#include "tools/completion_history.h"
#include "tools/schedule_test_fixture.h"

namespace kv::tools {
namespace {

using nlohmann::json;
using platform::CalendarDate;
using testing::CommandRun;
using testing::RunSettings;

// Each test starts from the fixture's database and fixed clock, and the expectations below take
// today as 03/01/2026; 2026 is not a leap year, so every count across February uses 28 days.
class ScheduleHistoryTest : public testing::ScheduleFixture {
  protected:
    // The tracking marks ('T' or 'E') of the completions in the file, in key order.
    std::string tracking_marks() {
        // Opens the file through its own session rather than a command, because no command output
        // shows the tracking flag of each stored completion.
        DatabaseSession session(DatabaseLocation{"KV.DAT", "KV.DAT"});
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return void, which a function
        // returning std::string cannot do.
        EXPECT_EQ(session.open(), std::nullopt);
        const auto history = read_history(session);
        EXPECT_TRUE(history.ok()) << history.error();
        std::string marks;
        for (const Completion& completion : history.value().completions) {
            marks += completion.tracking ? 'T' : 'E';
        }
        // The session is closed and dbio::reset_kviortn called before returning, so this direct
        // read leaves no open session behind the command runs that follow in the same test.
        session.close();
        dbio::reset_kviortn();
        return marks;
    }

    // A filter due 01/01/26 every 30 days, done on 01/05/26: due again 02/04/26, and on the
    // test's day (03/01/26) 25 days overdue.
    void overdue_filter() {
        ASSERT_EQ(set("1", "Filter", "30", "01/01/26").exit_status, EXIT_OK);
        // Completion sets the next due date to the day done plus the interval, so 01/05 + 30 =
        // 02/04. From 02/04 to 03/01 is 24 days left in February plus 1, giving 25.
        const CommandRun marked = done("1", "2026-01-05");
        ASSERT_EQ(marked.exit_status, EXIT_OK) << marked.errors;
        // An ASSERT failure here returns only from this helper, though gtest still records the
        // failure against the calling test.
        ASSERT_EQ(slot(1)["overdue_days"], 25);
    }
};

TEST_F(ScheduleHistoryTest, HistoryListsEveryCompletionNewestFirst) {
    // Slot 1 recurs from 02/01 every 30 days (02/01, 03/03, ...), and slot 2 from 02/20 every 7
    // days (02/20, 02/27, 03/06, ...).
    ASSERT_EQ(set("1", "Filter", "30", "2026-02-01").exit_status, EXIT_OK);
    ASSERT_EQ(set("2", "Descale", "7", "2026-02-20").exit_status, EXIT_OK);
    // Recorded in this order; the last one names the earliest day.
    for (const auto& [slot_number, day] : std::vector<std::pair<std::string, std::string>>{
             {"2", "2026-02-25"}, {"1", "2026-02-27"}, {"2", "2026-02-27"}, {"1", "2026-02-20"}}) {
        const CommandRun marked = done(slot_number, day);
        ASSERT_EQ(marked.exit_status, EXIT_OK) << marked.errors;
    }
    const CommandRun listed = history();
    EXPECT_EQ(listed.exit_status, EXIT_OK) << listed.errors;
    // Rows are ordered by done day, and among equal days the later-recorded one comes first, so
    // slot 2's 02/27 precedes slot 1's. The was-due column is the slot's next occurrence on or
    // after the done day, under the due date the slot held when done ran: slot 2 done 02/25 finds
    // 02/27 on its 02/20 recurrence and then holds 02/25 + 7 = 03/04, and slot 1 done 02/20 is
    // recorded after its due became 02/27 + 30 = 03/29.
    EXPECT_EQ(listed.output,
              "History of KV.DAT: 4 completions, newest first\n"
              "  done        was due     slot  task\n"
              "  02/27/2026  03/04/2026     2  Descale\n"
              "  02/27/2026  03/03/2026     1  Filter\n"
              "  02/25/2026  02/27/2026     2  Descale\n"
              "  02/20/2026  03/29/2026     1  Filter\n");
    EXPECT_EQ(listed.errors, "");

    // A slot number narrows the list to that slot, and true asks for JSON, where dates are ISO
    // instead of US.
    const CommandRun filter = history("1", true);
    EXPECT_EQ(filter.exit_status, EXIT_OK) << filter.errors;
    EXPECT_EQ(json::parse(filter.output), json::parse(R"({"history": [
        {"slot": 1, "text": "Filter", "done": "2026-02-27", "due": "2026-03-03"},
        {"slot": 1, "text": "Filter", "done": "2026-02-20", "due": "2026-03-29"}]})"));

    EXPECT_EQ(history("KV.DAT").output, listed.output) << "a lone file name is the file";
    // 26 is past the last slot, so the message is parse_slot_number's, wrapped with the command
    // name and the --help hint, and the exit is EXIT_USAGE rather than EXIT_FAILED.
    const CommandRun wrong = history("26");
    EXPECT_EQ(wrong.exit_status, EXIT_USAGE);
    EXPECT_EQ(wrong.errors,
              "kvdb schedule history: slot \"26\" does not exist; slots are 1 to 25; see kvdb "
              "schedule history --help\n");
}

TEST_F(ScheduleHistoryTest, AnEmptyHistorySaysHowACompletionIsRecorded) {
    EXPECT_EQ(history().output,
              "History of KV.DAT: no completion recorded yet (kvdb schedule done SLOT records "
              "one)\n");
    // An empty history is still an object holding an empty array, not a missing key.
    EXPECT_EQ(json::parse(history("", true).output), json::parse(R"({"history": []})"));
}

TEST_F(ScheduleHistoryTest, DoneRefusesADayAfterTodayUnlessForced) {
    ASSERT_EQ(set("1", "Filter", "30", "2026-02-01").exit_status, EXIT_OK);
    // On the fixed clock, tomorrow is 03/02/2026.
    const CommandRun refused = done("1", "tomorrow");
    // A day after today is a failure, not a usage error, and it leaves both the due date and the
    // history untouched, as the next two checks confirm.
    EXPECT_EQ(refused.exit_status, EXIT_FAILED);
    EXPECT_EQ(refused.output, "");
    EXPECT_EQ(refused.errors,
              "kvdb schedule done: --date 03/02/2026 lies after today (03/01/2026); nothing was "
              "changed. To mark the task done on a day still to come, add --force\n");
    EXPECT_EQ(slot(1)["due"], "2026-02-01");
    EXPECT_EQ(json::parse(history("", true).output)["history"].size(), 0u);

    // Done today sets due 03/01 + 30 = 03/31; the forced done then sets 03/02 + 30 = 04/01 and, as
    // the newer completion, leads the JSON history.
    const CommandRun today = done("1", "today");
    EXPECT_EQ(today.exit_status, EXIT_OK) << today.errors;
    const CommandRun forced = done("1", "tomorrow", true);
    EXPECT_EQ(forced.exit_status, EXIT_OK) << forced.errors;
    EXPECT_NE(forced.output.find("was done on 03/02/2026; next due 04/01/2026"), std::string::npos)
        << forced.output;
    EXPECT_EQ(slot(1)["due"], "2026-04-01");
    EXPECT_EQ(json::parse(history("", true).output)["history"][0]["done"], "2026-03-02");
}

TEST_F(ScheduleHistoryTest, ATrackedTaskIsOverdueFromTheDayAfterItsDueDate) {
    ASSERT_EQ(set("1", "Filter", "30", "01/01/26").exit_status, EXIT_OK);
    // Before any completion the slot has no tracking, so all three fields are null even though its
    // due date 01/01 lies before today.
    const json never_done = slot(1);
    for (const char* field : {"overdue_days", "overdue_since", "last_done"}) {
        EXPECT_TRUE(never_done[field].is_null()) << field << " of a task never done";
    }
    ASSERT_EQ(done("1", "2026-01-05").exit_status, EXIT_OK);  // due again 02/04/26

    // overdue_since is the due date itself, while overdue_days counts from the day after it: 1 on
    // 02/05 and 25 on 03/01.
    const struct {
        CalendarDate day;
        json overdue_days;
        json overdue_since;
    } cases[] = {
        {{2026, 2, 3}, nullptr, nullptr},
        {{2026, 2, 4}, nullptr, nullptr},  // due today is not overdue
        {{2026, 2, 5}, 1, "2026-02-04"},
        {{2026, 3, 1}, 25, "2026-02-04"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.day.month) + "/" + std::to_string(c.day.day));
        // Each case views the slot with the clock moved to its day, and the 01/05 completion stays
        // its last_done throughout.
        const json seen = slot(1, {.today = c.day});
        EXPECT_EQ(seen["overdue_days"], c.overdue_days);
        EXPECT_EQ(seen["overdue_since"], c.overdue_since);
        EXPECT_EQ(seen["last_done"], "2026-01-05");
        // The recurrence from 02/04 every 30 days gives 02/04 up to that day and 03/06 after it,
        // while the overdue count keeps running from 02/04.
        EXPECT_EQ(seen["next"], c.day.month == 2 && c.day.day <= 4 ? "2026-02-04" : "2026-03-06")
            << "the reminder's own recurrence goes on";
    }
    // The show table on 03/01 puts the due date, the next occurrence 03/06 (5 days away) and the
    // overdue note on one row.
    const CommandRun table = run(run_schedule_show, ScheduleShowOptions{});
    EXPECT_TRUE(
        table.output.ends_with("02/04/26  03/06/26  in 5 days; overdue since 02/04/26 (25 days)\n"))
        << table.output;

    // An empty date means today, so last_done becomes 2026-03-01 and the message names the due
    // date this completion settled.
    const CommandRun settled = done("1", "");
    EXPECT_NE(settled.output.find("(the due date was 02/04/2026)"), std::string::npos)
        << settled.output;
    EXPECT_TRUE(slot(1)["overdue_days"].is_null());
    EXPECT_EQ(slot(1)["last_done"], "2026-03-01");
}

// Each change made to the overdue filter of overdue_filter, and what the slot is then on the
// test's day: tracked from the completion of 01/05/26 or not, overdue or not. The history keeps
// the completion either way.
TEST_F(ScheduleHistoryTest, AChangeThatGivesTheSlotAnotherTaskEndsItsTracking) {
    // Builds edit options for slot 1 with only the given fields set; an empty optional leaves that
    // field out of the edit.
    const auto edit_of = [this](std::optional<std::string> text, std::optional<std::string> every,
                                std::optional<std::string> due) {
        ScheduleEditOptions options;
        options.slot = "1";
        options.text = std::move(text);
        options.every = std::move(every);
        options.due = std::move(due);
        return edit(options);
    };
    // tracked says whether slot 1 still reports the 01/05 completion as last_done, and
    // overdue_days is what it reports on 03/01. Replacing the slot with identical content still
    // ends tracking, while --every 030 parses as the same 30 and keeps it.
    const struct {
        const char* change;
        std::function<CommandRun()> make;
        bool tracked;
        json overdue_days;
    } cases[] = {
        {"set --replace, the same task", [&] { return set("1", "Filter", "30", "02/04/26", true); },
         false, nullptr},
        {"clear", [&] { return clear("1"); }, false, nullptr},
        {"edit --text", [&] { return edit_of("Air filter", {}, {}); }, false, nullptr},
        {"edit --every", [&] { return edit_of({}, "31", {}); }, false, nullptr},
        {"edit --every, the same interval", [&] { return edit_of({}, "030", {}); }, true, 25},
        {"edit --due, later", [&] { return edit_of({}, {}, "2026-03-10"); }, true, nullptr},
        {"edit --due, earlier", [&] { return edit_of({}, {}, "2026-02-20"); }, true, 9},
        {"import changing the slot", [&] { return import_text("1 \"Filter\" 30 02/05/26\n"); },
         false, nullptr},
        {"import keeping the slot",
         [&] { return import_text("1 \"Filter\" 30 02/04/26\n2 \"Oil\" 7 03/05/26\n"); }, true, 25},
    };
    // A later due (03/10) keeps tracking without being overdue, and an earlier one (02/20) is 9
    // days overdue. An import ends tracking only when it changes slot 1's line; adding slot 2
    // beside an unchanged slot 1 keeps it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // A fresh database per case, so every change starts from the same overdue filter rather
        // than the previous case's result.
        make_database();
        overdue_filter();
        const CommandRun changed = c.make();
        ASSERT_EQ(changed.exit_status, EXIT_OK) << changed.errors;
        EXPECT_EQ(changed.errors, "");
        const json seen = slot(1);
        EXPECT_EQ(seen["last_done"], c.tracked ? json("2026-01-05") : json(nullptr));
        EXPECT_EQ(seen["overdue_days"], c.overdue_days);
        // The file holds exactly one completion in every case; only its mark differs.
        EXPECT_EQ(tracking_marks(), c.tracked ? "T" : "E") << "the completion stays";
    }
}

// The completion of a task that does not repeat empties its slot; a new task put there with
// the same text and interval is a new task, never done.
TEST_F(ScheduleHistoryTest, ANewTaskInASlotIsNotTrackedFromTheCompletionOfTheOld) {
    ASSERT_EQ(set("3", "Paint the fence", "0", "2026-02-01").exit_status, EXIT_OK);
    ASSERT_EQ(done("3", "2026-02-02").exit_status, EXIT_OK);
    // add takes the lowest empty slot, here slot 1, and reports where it put the task.
    ASSERT_EQ(add("Paint the fence", "0", "2026-02-15").output,
              "Slot 1 of KV.DAT: \"Paint the fence\", every 0 days from 02/15/2026\n");
    // Slot 3 gets the same text and interval as the completed task, only with a later due date.
    ASSERT_EQ(set("3", "Paint the fence", "0", "2026-02-15").exit_status, EXIT_OK);
    // Neither the added task nor the re-set one reports the 02/02 completion.
    for (const std::size_t n : {1u, 3u}) {
        EXPECT_TRUE(slot(n)["last_done"].is_null()) << "slot " << n;
        EXPECT_TRUE(slot(n)["overdue_days"].is_null()) << "slot " << n;
    }
}

// A record under the history's name that holds no completion (another program's, or damaged)
// is left out of the history with a warning, and kept: the next completion is numbered after it.
TEST_F(ScheduleHistoryTest, ARecordThatHoldsNoCompletionIsLeftOutAndKept) {
    // The closing check expects the next completion to get sequence 8, numbered after this record.
    const std::string foreign_key = "~KVDB           HISTORY 202601010000000007        ";
    {
        DatabaseSession session(DatabaseLocation{"KV.DAT", "KV.DAT"});
        ASSERT_EQ(session.open(), std::nullopt);
        // Tag 0 and data that is not a completion, written before any schedule exists.
        ASSERT_TRUE(session.write(foreign_key, 0, "not a completion").succeeded());
        session.close();
    }
    ASSERT_EQ(set("1", "Filter", "30", "2026-02-01").exit_status, EXIT_OK);
    // The day 01/01 lies before the due date 02/01; done accepts a past day without --force.
    ASSERT_EQ(done("1", "2026-01-01").exit_status, EXIT_OK);
    const std::string warning = "kvdb schedule history: warning: KV.DAT: the record key=\"" +
                                foreign_key +
                                "\" does not hold a completion as kvdb writes it; it is left out\n";
    // The warning goes to errors while the output still lists the one real completion.
    const CommandRun listed = history();
    EXPECT_EQ(listed.errors, warning);
    EXPECT_NE(listed.output.find("1 completion,"), std::string::npos) << listed.output;
    // Read directly to see that the record is kept and listed as unreadable rather than deleted or
    // counted.
    DatabaseSession session(DatabaseLocation{"KV.DAT", "KV.DAT"});
    ASSERT_EQ(session.open(), std::nullopt);
    const auto read = read_history(session);
    ASSERT_TRUE(read.ok());
    ASSERT_EQ(read.value().completions.size(), 1u);
    EXPECT_EQ(read.value().completions[0].sequence, 8u);
    EXPECT_EQ(read.value().unreadable, std::vector<std::string>{foreign_key});
}

// Slot 1 is 2 days overdue and slot 2 25 days: the more overdue comes first, and both come
// before the occurrences, which follow the reminder's recurrence.
TEST_F(ScheduleHistoryTest, UpcomingListsTheOverdueTasksFirst) {
    // Descale due 02/20, done 02/20, is due 02/27 and 2 days overdue on 03/01; Filter done 01/05
    // is due 02/04 and 25 days overdue; Gutters, due 03/10, was never done.
    ASSERT_EQ(set("1", "Descale", "7", "2026-02-20").exit_status, EXIT_OK);
    ASSERT_EQ(set("2", "Filter", "30", "2026-01-01").exit_status, EXIT_OK);
    ASSERT_EQ(set("3", "Gutters", "365", "2026-03-10").exit_status, EXIT_OK);
    ASSERT_EQ(done("1", "2026-02-20").exit_status, EXIT_OK);  // due again 02/27/26
    ASSERT_EQ(done("2", "2026-01-05").exit_status, EXIT_OK);  // due again 02/04/26
    UpcomingOptions options;
    // 10 days covers 03/01 through 03/10, which takes in Gutters 9 days away.
    options.days = 10;
    const CommandRun agenda = run(run_upcoming, options);
    EXPECT_EQ(agenda.exit_status, EXIT_OK) << agenda.errors;
    // Occurrences are Descale 02/27 + 7 = 03/06, Filter 02/04 + 30 = 03/06 and Gutters 03/10; on
    // the 03/06 tie slot 1 comes first and is the one the reminder shows.
    EXPECT_EQ(agenda.output,
              "Upcoming in KV.DAT from 03/01/2026 to 03/10/2026: 2 tasks overdue, 3 "
              "occurrences\n"
              "  date        when          slot  task\n"
              "  02/04/2026  overdue          2  Filter: overdue since 02/04/26 (25 days)\n"
              "  02/27/2026  overdue          1  Descale: overdue since 02/27/26 (2 days)\n"
              "* 03/06/2026  in 5 days        1  Descale\n"
              "  03/06/2026  in 5 days        2  Filter\n"
              "  03/10/2026  in 9 days        3  Gutters\n"
              "* the task the reminder shows on 03/01/2026\n");

    options.json = true;
    const json report = json::parse(run(run_upcoming, options).output);
    EXPECT_EQ(report["overdue"], json::parse(R"([
        {"slot": 2, "text": "Filter", "overdue_days": 25, "overdue_since": "2026-02-04",
         "last_done": "2026-01-05"},
        {"slot": 1, "text": "Descale", "overdue_days": 2, "overdue_since": "2026-02-27",
         "last_done": "2026-02-20"}])"));
    ASSERT_EQ(report["occurrences"].size(), 3u);
    // occurrences[0] is Descale on 03/06 and carries its slot's tracking, while occurrences[2] is
    // Gutters, never done, so its tracking fields are null.
    EXPECT_EQ(report["occurrences"][0]["overdue_days"], 2);
    EXPECT_EQ(report["occurrences"][0]["last_done"], "2026-02-20");
    EXPECT_TRUE(report["occurrences"][2]["overdue_since"].is_null());
    EXPECT_TRUE(report["occurrences"][2]["last_done"].is_null());
}

}  // namespace
}  // namespace kv::tools
