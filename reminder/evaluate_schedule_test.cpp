/*
 * Tests the evaluation on records built through Schedule, which writes slots with dbio::put_slot
 * over an empty or all-space record. Due dates are mostly given as day offsets from the fixed
 * TODAY through mmddyy_from_today, so each case reads as due N days from today. The cases cover
 * the three message lines, stepping and the horizon in next_occurrence, windows in
 * occurrences_within, CHOOSE_ENTRY matching EVALUATE_SCHEDULE, the two-digit-year window, odd date
 * characters, and a randomised comparison with a plain stepwise search.
 */
#include "reminder/evaluate_schedule.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dbio/schedule_year.h"

namespace kv::reminder {
namespace {

using platform::CalendarDate;
using platform::DayNumber;

// A fixed today keeps every expected "MM/DD/YY" text the same from run to run.
constexpr CalendarDate TODAY{2026, 3, 15};

// A schedule record built entry by entry; every slot starts empty (due date "000000").
class Schedule {
  public:
    Schedule() : bytes_(dbio::empty_schedule_record()) {}
    // Filling every byte with a space gives due dates of six spaces, not "000000", so these slots
    // count as entries.
    static Schedule all_spaces() {
        Schedule schedule;
        schedule.bytes_.fill(' ');
        return schedule;
    }
    // text is padded with spaces to 25; interval and due_mmddyy are put as given (3 and 6).
    Schedule& set(std::size_t n, const std::string& text, const std::string& interval,
                  const std::string& due_mmddyy) {
        // The last field, TASK_NEXT_DUE, is always written as "000000"; the evaluation never reads
        // it.
        dbio::put_slot(bytes_, n, {text, interval, due_mmddyy, "000000"});
        return *this;
    }
    ScheduleRecord record() const { return ScheduleRecord{bytes_}; }
    SCHEDULE_ENTRY entry(std::size_t n) const { return dbio::schedule_slot(record(), n); }

  private:
    dbio::ScheduleBytes bytes_;
};

DayNumber day_of(const CalendarDate& date) {
    return platform::day_number(date.year, date.month, date.day);
}

// The MMDDYY characters of the day so many days from today (negative: before).
std::string mmddyy_from_today(DayNumber days) {
    const std::string yyyymmdd = platform::eight_digit_date(day_of(TODAY) + days);
    // YYYYMMDD rearranged as MMDD then YY: two days after TODAY gives "031726".
    return yyyymmdd.substr(4, 4) + yyyymmdd.substr(2, 2);
}

MessageLines lines_for(const std::string& task, const std::string& line3) {
    MessageLines lines;
    lines.line1 = "Next scheduled maintenance:   ";
    // Task text padded to 30, as compose_lines pads the stored field; lines_for expects a task of
    // at most 30 characters.
    lines.line2 = task + std::string(30 - task.size(), ' ');
    lines.line3 = line3;
    return lines;
}

TEST(EvaluateSchedule, NothingDueLeavesAllThreeLinesBlank) {
    const MessageLines blank;
    EXPECT_EQ(EVALUATE_SCHEDULE(TODAY, Schedule().record()), blank);
    // Entries of spaces are not empty but fall on 31 December 1999 with interval 0: never due.
    EXPECT_EQ(EVALUATE_SCHEDULE(TODAY, Schedule::all_spaces().record()), blank);
    Schedule past;
    // Interval 1 from 1827 days back last lands at base + 1826, yesterday; interval 365 from 2000
    // back needs 6 steps, base + 2190, beyond the horizon.
    past.set(3, "long gone", "001", mmddyy_from_today(-1827))
        .set(9, "also gone", "365", mmddyy_from_today(-2000));
    EXPECT_EQ(EVALUATE_SCHEDULE(TODAY, past.record()), blank);
}

TEST(EvaluateSchedule, ShortRecordShowsItsEntryAndIgnoresTheSpacesBeyond) {
    Schedule schedule = Schedule::all_spaces();
    schedule.set(1, "Oil change", "090", mmddyy_from_today(2));
    // The slot of spaces passes the emptiness check yet yields no occurrence, so only slot 1
    // shows.
    EXPECT_FALSE(dbio::has_no_due_date(schedule.entry(2)));
    EXPECT_FALSE(next_occurrence(schedule.entry(2), TODAY).has_value());
    EXPECT_EQ(EVALUATE_SCHEDULE(TODAY, schedule.record()),
              lines_for("Oil change", "is due in   2 days on 03/17/26"));
}

// Interval "030" plays no part since each due date is today or ahead; 999 is the widest count
// shown, 1000 drops to "is due on".
TEST(EvaluateSchedule, LineThreeByDaysUntilDue) {
    const struct {
        DayNumber days;
        const char* line3;
    } cases[] = {
        {0, "is due Today-03/15/26         "},   {1, "is due Tomorrow-03/16/26      "},
        {2, "is due in   2 days on 03/17/26"},   {16, "is due in  16 days on 03/31/26"},
        {42, "is due in  42 days on 04/26/26"},  {105, "is due in 105 days on 06/28/26"},
        {999, "is due in 999 days on 12/08/28"}, {1000, "is due on 12/09/28            "},
    };
    for (const auto& c : cases) {
        Schedule schedule;
        schedule.set(4, "Filter", "030", mmddyy_from_today(c.days));
        const MessageLines lines = EVALUATE_SCHEDULE(TODAY, schedule.record());
        EXPECT_EQ(lines, lines_for("Filter", c.line3)) << c.days << " days";
        EXPECT_EQ(lines.line3.size(), 30u);
    }
}

TEST(EvaluateSchedule, TaskTextShowsAsStoredFollowedByFiveSpaces) {
    Schedule schedule;
    const std::string text = "  Belt \xB3 \xFF check   Z    !";
    ASSERT_EQ(text.size(), TASK_TEXT_LENGTH);
    schedule.set(2, text, "010", mmddyy_from_today(0));
    const MessageLines lines = EVALUATE_SCHEDULE(TODAY, schedule.record());
    EXPECT_EQ(lines.line2, text + "     ");
}

// Worked cases: from 30 days back, interval 7 takes 5 steps to today + 5, 30 lands on today, 31 on
// today + 1 and 999 on today + 969; from 1826 back interval 2 takes 913 steps to the horizon,
// today; from 1825 back interval 999 reaches today - 826, then base + 1998 overshoots.
TEST(NextOccurrence, StepsByTheIntervalUpToTheHorizon) {
    const struct {
        DayNumber due_from_today;
        const char* interval;
        std::optional<DayNumber> days_until_due;
    } cases[] = {
        {-30, "007", 5},
        {-30, "030", 0},
        {-30, "031", 1},
        {-30, "999", 969},
        {-1, "001", 0},
        {-1826, "001", 0},             // the horizon itself is today
        {-1827, "001", std::nullopt},  // past the horizon
        {-1826, "002", 0},
        {-1826, "007", std::nullopt},  // 261 steps of 7 overshoot the horizon by one day
        {-1820, "007", 0},
        {-1825, "999", std::nullopt},  // the second step, base + 1998, passes the horizon
        {-900, "999", 99},
        {-30, " 7 ", 40},            // the interval's characters count as digits: 70
        {-30, "000", std::nullopt},  // interval 0 before today: never due
        {-30, "   ", std::nullopt},
        {0, "000", 0},
        {12, "000", 12},
        {3000, "001", 3000},  // a due date ahead is itself the next occurrence
    };
    for (const auto& c : cases) {
        Schedule schedule;
        schedule.set(1, "task", c.interval, mmddyy_from_today(c.due_from_today));
        const auto occurrence = next_occurrence(schedule.entry(1), TODAY);
        SCOPED_TRACE(std::to_string(c.due_from_today) + " days, interval " + c.interval);
        // Presence is checked first with ASSERT so a missing occurrence is never dereferenced
        // below.
        ASSERT_EQ(occurrence.has_value(), c.days_until_due.has_value());
        if (!occurrence) continue;
        EXPECT_EQ(occurrence->days_until_due, *c.days_until_due);
        EXPECT_EQ(occurrence->day, day_of(TODAY) + *c.days_until_due);
    }
}

// Worked cases: weekly from 30 days back gives 5, 12, 19 and 26 in a 30-day window, 33 falling
// outside; window 5 covers days 0 to 4 only; from 1820 back, interval 2 reaches today in 910 steps
// and the horizon, 6 days ahead, admits 0, 2, 4, 6.
TEST(OccurrencesWithin, EveryStepInTheWindowUpToTheHorizon) {
    const struct {
        DayNumber due_from_today;
        const char* interval;
        DayNumber days;
        std::vector<DayNumber> days_until_due;
    } cases[] = {
        {-30, "007", 30, {5, 12, 19, 26}},
        {-30, "007", 5, {}},  // the first occurrence is the window's day after the last
        {-30, "007", 6, {5}},
        {0, "000", 30, {0}},
        {-1, "000", 30, {}},
        {10, "000", 10, {}},
        {10, "000", 11, {10}},
        {-1820, "002", 30, {0, 2, 4, 6}},  // the horizon, base + 1826, is 6 days ahead
        {-1827, "001", 30, {}},
        {0, "001", 3, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        Schedule schedule;
        schedule.set(1, "task", c.interval, mmddyy_from_today(c.due_from_today));
        SCOPED_TRACE(std::to_string(c.due_from_today) + " days, interval " + c.interval +
                     ", window " + std::to_string(c.days));
        const auto found = occurrences_within(schedule.entry(1), TODAY, c.days);
        std::vector<DayNumber> days;
        for (const NextOccurrence& occurrence : found) {
            days.push_back(occurrence.days_until_due);
            EXPECT_EQ(occurrence.day, day_of(TODAY) + occurrence.days_until_due);
            // The date text is rebuilt from mmddyy_from_today rather than through the evaluation's
            // own formatting, so the two are checked against each other.
            EXPECT_EQ(occurrence.DUE_DATE_TEXT,
                      mmddyy_from_today(occurrence.days_until_due).substr(0, 2) + "/" +
                          mmddyy_from_today(occurrence.days_until_due).substr(2, 2) + "/" +
                          mmddyy_from_today(occurrence.days_until_due).substr(4, 2));
        }
        EXPECT_EQ(days, c.days_until_due);
        // Whenever the window finds anything, its first occurrence must be next_occurrence's
        // result.
        const auto next = next_occurrence(schedule.entry(1), TODAY);
        if (!found.empty()) {
            EXPECT_EQ(found.front().day, next->day);
        }
    }
}

TEST(ChooseEntry, NamesTheEntryWhoseLinesTheEvaluationShows) {
    Schedule schedule;
    EXPECT_FALSE(CHOOSE_ENTRY(TODAY, schedule.record()).has_value());
    // Slots 3 and 5 fall due in 10 days; slot 6, weekly from 10 days back, takes 2 steps to 14 -
    // 10 = 4 days ahead and is the nearest.
    schedule.set(3, "third", "000", mmddyy_from_today(10))
        .set(5, "fifth", "000", mmddyy_from_today(10))
        .set(6, "sixth", "007", mmddyy_from_today(-10));
    const auto chosen = CHOOSE_ENTRY(TODAY, schedule.record());
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->number, 6u);
    EXPECT_EQ(chosen->occurrence.days_until_due, 4);
    EXPECT_EQ(compose_lines(schedule.entry(6), chosen->occurrence),
              EVALUATE_SCHEDULE(TODAY, schedule.record()));
}

TEST(EvaluateSchedule, NearestEntryWinsAndTiesKeepTheLowerSlot) {
    Schedule schedule;
    schedule.set(3, "third", "000", mmddyy_from_today(10))
        .set(5, "fifth", "000", mmddyy_from_today(10))
        .set(6, "sixth", "000", mmddyy_from_today(11));
    EXPECT_EQ(EVALUATE_SCHEDULE(TODAY, schedule.record()).line2.substr(0, 5), "third");

    schedule.set(20, "twentieth", "000", mmddyy_from_today(4));
    EXPECT_EQ(EVALUATE_SCHEDULE(TODAY, schedule.record()),
              lines_for("twentieth", "is due in   4 days on 03/19/26"));

    // Weekly from 3 days back gives 4 days ahead, tying slot 20; the lower slot, 1, wins.
    schedule.set(1, "first", "007", mmddyy_from_today(-3));  // next in 4 days too
    EXPECT_EQ(EVALUATE_SCHEDULE(TODAY, schedule.record()).line2.substr(0, 6), "first ");
}

// From 2026 the window runs 1976 to 2075, so "75" lands in 2075 but "76" in 1976; from 2050 "00"
// is still 2000, from 2051 it becomes 2100.
TEST(EvaluateSchedule, TwoDigitYearsFallWithinTheWindowAroundToday) {
    const struct {
        CalendarDate today;
        const char* due;
        const char* line3;  // empty: nothing shown
    } cases[] = {
        {TODAY, "123175", "is due on 12/31/75            "},  // 2075: 3578 days ahead
        {TODAY, "010176", ""},                                // 1976: long past
        {TODAY, "031626", "is due Tomorrow-03/16/26      "},
        {{2000, 2, 29}, "030100", "is due Tomorrow-03/01/00      "},
        {{2000, 2, 29}, "022900", "is due Today-02/29/00         "},
        {{2049, 12, 31}, "010100", ""},  // 2000, not 2100
        {{2050, 12, 31}, "010100", ""},  // 2000, the window's first year
        {{2051, 1, 1}, "010100", "is due on 01/01/00            "},  // 2100
        {{1999, 12, 31}, "010100", "is due Tomorrow-01/01/00      "},
    };
    for (const auto& c : cases) {
        Schedule schedule;
        schedule.set(1, "task", "000", c.due);
        const MessageLines lines = EVALUATE_SCHEDULE(c.today, schedule.record());
        // An empty expected line3 stands for 30 spaces, the blank line when nothing falls due.
        const std::string expected_line3 = c.line3[0] ? c.line3 : std::string(30, ' ');
        EXPECT_EQ(lines.line3, expected_line3) << c.due << " seen from " << c.today.year;
    }
}

// The due characters go straight into day_number: ':' reads as 10 by its low four bits, so "0:" is
// month 10 and "::" day 110, and a space reads as 0.
TEST(EvaluateSchedule, OddDueDatesCountAsTheDaysTheyRunOnTo) {
    const struct {
        const char* due;
        const char* interval;
        const char* line3;
    } cases[] = {
        {"040026", "000", "is due in  16 days on 03/31/26"},  // day 00
        {"043126", "000", "is due in  47 days on 05/01/26"},  // 31 April
        {"022927", "000", "is due in 351 days on 03/01/27"},  // 29 February, common year
        {"130127", "000", "is due in 292 days on 01/01/27"},  // month 13, common year
        {"130128", "000", "is due in 658 days on 01/02/28"},  // month 13, leap year
        {"000126", "100", "is due in  27 days on 04/11/26"},  // month 00, then every 100 days
        {"0:0126", "000", "is due in 200 days on 10/01/26"},  // ':' counts as 10
        {"12::26", "000", "is due in 370 days on 03/20/27"},  // day 110 of December
        {"04 526", "000", "is due in  21 days on 04/05/26"},  // a space counts as 0
    };
    for (const auto& c : cases) {
        Schedule schedule;
        schedule.set(1, "odd", c.interval, c.due);
        EXPECT_EQ(EVALUATE_SCHEDULE(TODAY, schedule.record()).line3, c.line3) << c.due;
    }
}

// The occurrence search done the plain way: step by the interval from the due date until a
// day not before today turns up or the horizon is passed.
std::optional<DayNumber> stepwise_next_day(DayNumber base, DayNumber interval, DayNumber today) {
    // Reference search tried step by step; interval 0 stops after the first candidate, which would
    // otherwise repeat forever.
    for (DayNumber candidate = base; candidate <= base + HORIZON_DAYS; candidate += interval) {
        if (candidate >= today) return candidate;
        if (interval == 0) break;
    }
    return std::nullopt;
}

TEST(NextOccurrence, AgreesWithTheStepwiseSearchOnRandomEntries) {
    // A fixed seed makes every round, and any failure, reproducible.
    std::mt19937 random(20260315);
    auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    // The odd characters include a space, ':' and '?', which read as digit values unlike their
    // look; pick(0, 12) indexes all 13.
    const std::string odd_characters = "0123456789 :?";
    auto odd_field = [&](std::size_t width) {
        std::string field;
        for (std::size_t i = 0; i < width; ++i) field += odd_characters[pick(0, 12)];
        return field;
    };
    // Zero-padded to the width: 7 with width 3 gives "007"; the buffer fits the widths used here.
    auto digits = [](int value, int width) {
        char text[8];
        std::snprintf(text, sizeof text, "%0*d", width, value);
        return std::string(text);
    };

    for (int round = 0; round < 4000; ++round) {
        const CalendarDate today = platform::date_of_day_number(pick(130000, 180000));
        const DayNumber today_number = day_of(today);
        // One interval in ten is odd characters; then one in five is overridden by 0..12, so zero
        // and short intervals come up often.
        std::string interval = pick(0, 9) == 0 ? odd_field(3) : digits(pick(0, 999), 3);
        if (pick(0, 4) == 0) interval = digits(pick(0, 12), 3);
        std::string due;
        // One due date in four is odd characters; the rest are real dates from 2200 days before to
        // 400 after today, a span that straddles the 1826-day horizon.
        if (pick(0, 3) == 0) {
            due = odd_field(6);
        } else {
            const std::string yyyymmdd =
                platform::eight_digit_date(today_number + pick(-2200, 400));
            due = yyyymmdd.substr(4, 4) + yyyymmdd.substr(2, 2);
        }
        Schedule schedule;
        schedule.set(1, "random", interval, due);
        const auto occurrence = next_occurrence(schedule.entry(1), today);

        // The expected day is rebuilt from the raw fields with the same library calls, then
        // searched stepwise; "000000", which odd_field can also produce, means no occurrence.
        const unsigned year = platform::digit_field_value(due.substr(4, 2));
        const DayNumber base = platform::day_number(dbio::window_year(year, today.year),
                                                    platform::digit_field_value(due.substr(0, 2)),
                                                    platform::digit_field_value(due.substr(2, 2)));
        const auto expected =
            due == "000000"
                ? std::nullopt
                : stepwise_next_day(base, platform::digit_field_value(interval), today_number);

        SCOPED_TRACE("due " + due + " interval " + interval + " today " +
                     platform::eight_digit_date(today_number));
        // ASSERT ends the test at the first disagreeing round, whose trace names the inputs.
        ASSERT_EQ(occurrence.has_value(), expected.has_value());
        if (!expected) continue;
        ASSERT_EQ(occurrence->day, *expected);
        ASSERT_EQ(occurrence->days_until_due, *expected - today_number);
        const std::string yyyymmdd = platform::eight_digit_date(*expected);
        ASSERT_EQ(occurrence->DUE_DATE_TEXT, yyyymmdd.substr(4, 2) + "/" + yyyymmdd.substr(6, 2) +
                                                 "/" + yyyymmdd.substr(2, 2));
    }
}

}  // namespace
}  // namespace kv::reminder
