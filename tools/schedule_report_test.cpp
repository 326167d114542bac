/*
 * Tests the report builders against a four-slot record on the fixed day 03/02/2026. Each slot is
 * 40 bytes: the text padded to 25, a three-digit interval, an MMDDYY due date, then six '0'
 * characters. record_of lays the slots end to end from slot 1. The record holds a weekly task, a
 * one-off, a weekly task due more than five years back, and a text with a non-ASCII byte.
 */
#include "tools/schedule_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "dbio/schedule_record.h"

namespace kv::tools {
namespace {

using platform::CalendarDate;

constexpr CalendarDate DAY{2026, 3, 2};

// A record with the given 40-byte slots from slot 1 on; the rest empty.
dbio::ScheduleBytes record_of(const std::vector<std::string>& slots) {
    dbio::ScheduleBytes record = dbio::empty_schedule_record();
    for (std::size_t n = 0; n < slots.size(); ++n) {
        // Slots are 40 bytes apart, so slot n + 1 starts at n * 40.
        std::copy(slots[n].begin(), slots[n].end(), record.begin() + n * 40);
    }
    return record;
}

std::string slot(std::string text, const std::string& every_due) {
    text.resize(25, ' ');
    return text + every_due + "000000";
}

const dbio::ScheduleBytes RECORD = record_of({
    slot("Weekly", "007030126"),
    slot("One-off", "000030826"),
    slot("Too old", "007010120"),
    slot("Caf\x82", "030031526"),
});

TEST(SlotReports, DatesAndTheReminderChoiceOfEachSlotInUse) {
    // Weekly is due 03/01, so its next occurrence is 03/08, 6 days on, and the one-off falls due
    // on 03/08 too.
    const auto reports = slot_reports(RECORD, ScheduleTracking{}, DAY, false);
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0].text, "Weekly");
    EXPECT_EQ(reports[0].due, (CalendarDate{2026, 3, 1}));
    EXPECT_EQ(reports[0].next, (CalendarDate{2026, 3, 8}));
    EXPECT_EQ(reports[0].days, 6);
    EXPECT_TRUE(reports[0].reminder);  // ties with slot 2 on 03/08; the lower slot wins
    EXPECT_FALSE(reports[1].reminder);
    EXPECT_FALSE(reports[2].next.has_value());
    // The stored non-ASCII byte comes back as UTF-8 text.
    EXPECT_EQ(reports[3].text, "Caf\xC3\xA9");
    EXPECT_EQ(slot_reports(RECORD, ScheduleTracking{}, DAY, true).size(), 25u);
}

TEST(UpcomingOccurrences, DateOrderThenSlotOrder) {
    // 14 days from 03/02 runs through 03/15: Weekly on 03/08 and 03/15, the one-off on 03/08, and
    // slot 4 (every 30 from 03/15) on 03/15. Too old has none.
    const auto found = upcoming_occurrences(RECORD, ScheduleTracking{}, DAY, 14);
    std::vector<std::string> seen;
    for (const auto& occurrence : found) {
        seen.push_back(std::to_string(occurrence.days) + ":" + std::to_string(occurrence.slot) +
                       (occurrence.reminder ? "*" : ""));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"6:1*", "6:2", "13:1", "13:4"}));
    EXPECT_EQ(reminder_choice(RECORD, DAY)->slot, 1u);
    EXPECT_FALSE(reminder_choice(dbio::empty_schedule_record(), DAY).has_value());
}

TEST(NeverShownReason, SaysWhyOnlyForTasksTheReminderSkips) {
    // The future one-off due 04/01 is still ahead of 03/02, so it has no reason, while the past
    // one fell due on 02/01.
    const struct {
        std::string slot;
        std::string reason;  // part of it; "" when the task is shown
    } cases[] = {
        {slot("Weekly", "007030126"), ""},
        {slot("Too old", "007010120"), "only up to five years after its due date 01/01/2020"},
        {slot("Past one-off", "000020126"), "it does not repeat (every 0 days)"},
        {slot("Future one-off", "000040126"), ""},
        {slot("", "000000000"), ""},  // an empty slot is not a task
    };
    for (const auto& c : cases) {
        const dbio::ScheduleBytes record = record_of({c.slot});
        const std::string reason = never_shown_reason(dbio::schedule_slot(record, 1), DAY);
        if (c.reason.empty()) {
            EXPECT_EQ(reason, "") << c.slot;
        } else {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        }
    }
}

TEST(CalendarTasks, DueDateAndHorizonOfEveryTaskWithADate) {
    const auto tasks = calendar_tasks(RECORD, DAY);
    // All four slots have due dates, including Too old, which the reminder never shows.
    ASSERT_EQ(tasks.size(), 4u);
    EXPECT_EQ(tasks[2].text, "Too old");
    EXPECT_EQ(tasks[2].due, (CalendarDate{2020, 1, 1}));
    EXPECT_EQ(tasks[2].until, (CalendarDate{2024, 12, 31}));  // 1826 days later
    EXPECT_EQ(tasks[1].every, 0);
}

}  // namespace
}  // namespace kv::tools
