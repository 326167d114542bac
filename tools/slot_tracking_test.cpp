/*
 * Checks slot tracking on slot 1 of records built with put_slot. It tests when a slot counts as
 * tracked and overdue, that the completion recorded last decides, which due date a completion
 * settles, and the overdue wording. Completions come from completed with done 01/02/26; the cases
 * vary the slot's text, interval and due date, the completion's tracking mark and the day.
 */
#include "tools/slot_tracking.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kv::tools {
namespace {

using platform::CalendarDate;

// Slot 1 holding the text, interval and due date MMDDYY given.
dbio::ScheduleBytes record_with(std::string text, const std::string& interval,
                                const std::string& due) {
    dbio::ScheduleBytes record = dbio::empty_schedule_record();
    text.resize(25, ' ');
    dbio::put_slot(record, 1, {text, interval, due, dbio::UNSET_DATE});
    return record;
}

// Pads the text to 25 characters as the slot stores it, so an equal text matches in is_tracked_by.
Completion completed(const std::string& text, const std::string& interval, bool tracking) {
    std::string stored = text;
    stored.resize(25, ' ');
    return {1, 1, stored, interval, {2026, 1, 2}, {2026, 1, 1}, tracking};
}

// The filter was done on 01/02/26, which moved its due date to 02/01/26.
TEST(SlotTracking, OverdueOnlyAfterTheDueDateOfATrackedSlot) {
    // Marked tracking and recorded as "Filter" every "030", the values most cases give the slot.
    const Completion done = completed("Filter", "030", true);
    const struct {
        const char* what;
        std::string text;
        std::string interval;
        std::string due;
        std::optional<Completion> latest;
        CalendarDate day;
        std::optional<platform::DayNumber> overdue_days;
        bool tracked;
    } cases[] = {
        {"never done: fixed recurrence",
         "Filter",
         "030",
         "020126",
         std::nullopt,
         {2026, 3, 1},
         std::nullopt,
         false},
        {"before the due date", "Filter", "030", "020126", done, {2026, 1, 31}, std::nullopt, true},
        {"on the due date", "Filter", "030", "020126", done, {2026, 2, 1}, std::nullopt, true},
        {"the day after", "Filter", "030", "020126", done, {2026, 2, 2}, 1, true},
        {"four weeks after", "Filter", "030", "020126", done, {2026, 3, 1}, 28, true},
        {"tracking ended",
         "Filter",
         "030",
         "020126",
         completed("Filter", "030", false),
         {2026, 3, 1},
         std::nullopt,
         false},
        {"another text", "Descale", "030", "020126", done, {2026, 3, 1}, std::nullopt, false},
        {"another interval", "Filter", "060", "020126", done, {2026, 3, 1}, std::nullopt, false},
        {"no due date", "Filter", "030", "000000", done, {2026, 3, 1}, std::nullopt, true},
    };
    // Each case expects overdue_since 02/01/26 exactly when it expects overdue days, and last_done
    // 01/02/26 exactly when the slot is tracked.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const dbio::ScheduleBytes record = record_with(c.text, c.interval, c.due);
        const SlotTracking tracking =
            slot_tracking(dbio::schedule_slot(record, 1), c.latest ? &*c.latest : nullptr, c.day);
        EXPECT_EQ(tracking.overdue_days, c.overdue_days);
        EXPECT_EQ(tracking.overdue(), c.overdue_days.has_value());
        EXPECT_EQ(tracking.overdue_since,
                  c.overdue_days ? std::optional<CalendarDate>({2026, 2, 1}) : std::nullopt);
        EXPECT_EQ(tracking.last_done,
                  c.tracked ? std::optional<CalendarDate>({2026, 1, 2}) : std::nullopt);
    }
}

// Only the completion recorded last counts, whatever day it names.
TEST(SlotTracking, TheLatestRecordedCompletionDecides) {
    const dbio::ScheduleBytes record = record_with("Filter", "030", "020126");
    History history;
    // The second completion gets sequence 2 and an earlier done day; because it was recorded last,
    // its ended tracking leaves slot 1 untracked.
    history.completions = {completed("Filter", "030", true), completed("Filter", "030", false)};
    history.completions[1].sequence = 2;
    history.completions[1].done = {2025, 12, 1};
    EXPECT_FALSE(schedule_tracking(record, history, {2026, 3, 1})[0].last_done.has_value());
    // After the swap the tracking completion is the latest, so slot 1 is overdue 28 days on
    // 03/01/26; slot 2 is empty and stays untracked.
    std::swap(history.completions[0].sequence, history.completions[1].sequence);
    EXPECT_EQ(schedule_tracking(record, history, {2026, 3, 1})[0].overdue_days, 28);
    EXPECT_FALSE(schedule_tracking(record, history, {2026, 3, 1})[1].last_done.has_value());
}

// A filter due 02/01/26 every 30 days: on the reminder's recurrence it falls due again on
// 03/03/26.
TEST(SlotTracking, ACompletionSettlesTheTrackedDueDateOrTheNearestOccurrence) {
    // Tracked from 01/02/26; the tracked case settles its own due date even when done nearer
    // 03/03/26.
    SlotTracking tracked;
    tracked.last_done = CalendarDate{2026, 1, 2};
    const struct {
        const char* what;
        std::string interval;
        SlotTracking tracking;
        CalendarDate done;
        CalendarDate settled;
    } cases[] = {
        {"tracked, done late", "030", tracked, {2026, 3, 1}, {2026, 2, 1}},
        {"nearer the next occurrence", "030", {}, {2026, 3, 1}, {2026, 3, 3}},
        {"nearer the due date", "030", {}, {2026, 2, 10}, {2026, 2, 1}},
        {"as near to both", "030", {}, {2026, 2, 16}, {2026, 2, 1}},
        {"before the due date", "030", {}, {2026, 1, 20}, {2026, 2, 1}},
        {"on an occurrence", "030", {}, {2026, 3, 3}, {2026, 3, 3}},
        {"no repeat", "000", {}, {2026, 3, 1}, {2026, 2, 1}},
    };
    // The untracked cases weigh done against 02/01/26 and 03/03/26: 02/16/26 is 15 days from each
    // and settles the earlier one, while 03/01/26 is 2 days from 03/03/26.
    for (const auto& c : cases) {
        const dbio::ScheduleBytes record = record_with("Filter", c.interval, "020126");
        EXPECT_EQ(settled_due_date(dbio::schedule_slot(record, 1), c.tracking, c.done), c.settled)
            << c.what;
    }
}

TEST(SlotTracking, OverdueTextCountsTheDays) {
    // Plural "days" for any count but 1.
    EXPECT_EQ(overdue_text({2026, 4, 2}, 255), "overdue since 04/02/26 (255 days)");
    EXPECT_EQ(overdue_text({2026, 12, 31}, 1), "overdue since 12/31/26 (1 day)");
}

}  // namespace
}  // namespace kv::tools
