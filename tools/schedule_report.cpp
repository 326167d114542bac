/*
 * Turns the schedule record and each slot's tracking into the rows the reports print, taking every
 * date from the reminder's evaluation functions. Each function walks slots 1 to 25 in order and
 * reads tracking at number - 1, since that array is zero-based while slots are numbered from 1.
 * Day numbers become calendar dates through date_of. slot_reports, upcoming_occurrences and
 * reminder_choice call CHOOSE_ENTRY once per call and compare slots against that choice to set the
 * reminder flag. Both sorts are stable, so slot order breaks ties.
 */
#include "tools/schedule_report.h"

#include <algorithm>

#include "formats/calendar_text.h"
#include "platform/day_number.h"
#include "reminder/evaluate_schedule.h"
#include "tools/command_support.h"

namespace kv::tools {
namespace {

using platform::DayNumber;

platform::CalendarDate date_of(DayNumber day) { return platform::date_of_day_number(day); }

}  // namespace

formats::TrackingReport tracking_report(const SlotTracking& tracking) {
    return {tracking.overdue_days, tracking.overdue_since, tracking.last_done};
}

std::vector<formats::SlotReport> slot_reports(const dbio::ScheduleBytes& record,
                                              const ScheduleTracking& tracking,
                                              const platform::CalendarDate& day, bool all_slots) {
    // Chosen once for the day, so every row is compared with the same entry.
    const auto chosen = reminder::CHOOSE_ENTRY(day, record);
    std::vector<formats::SlotReport> reports;
    for (std::size_t number = 1; number <= dbio::SCHEDULE_SLOT_COUNT; ++number) {
        const dbio::ScheduleSlot slot = dbio::schedule_slot(record, number);
        if (!all_slots && dbio::is_empty_slot(slot)) continue;
        formats::SlotReport report;
        report.slot = number;
        report.text = shown_task_text(slot);
        report.every = reminder::task_interval_days(slot);
        // Only a slot with a due date gets one, and day is passed because the due date is worked
        // out relative to it.
        if (!dbio::has_no_due_date(slot)) {
            report.due = date_of(reminder::due_day_number(slot, day));
        }
        // Without a next occurrence, next and days stay unset, as for the tests' task whose due
        // date is over five years back.
        if (const auto next = reminder::next_occurrence(slot, day)) {
            report.next = date_of(next->day);
            report.days = next->days_until_due;
        }
        report.reminder = chosen && chosen->number == number;
        report.tracking = tracking_report(tracking[number - 1]);
        reports.push_back(std::move(report));
    }
    return reports;
}

std::vector<formats::OccurrenceReport> upcoming_occurrences(const dbio::ScheduleBytes& record,
                                                            const ScheduleTracking& tracking,
                                                            const platform::CalendarDate& day,
                                                            DayNumber days) {
    const auto chosen = reminder::CHOOSE_ENTRY(day, record);
    std::vector<formats::OccurrenceReport> found;
    for (std::size_t number = 1; number <= dbio::SCHEDULE_SLOT_COUNT; ++number) {
        const dbio::ScheduleSlot slot = dbio::schedule_slot(record, number);
        for (const auto& occurrence : reminder::occurrences_within(slot, day, days)) {
            // Matching the day as well as the slot marks only the chosen occurrence and not the
            // same slot's later ones in range, so the tests see 6:1* but 13:1.
            const bool shown =
                chosen && chosen->number == number && chosen->occurrence.day == occurrence.day;
            found.push_back({date_of(occurrence.day), number, shown_task_text(slot),
                             occurrence.days_until_due, shown,
                             tracking_report(tracking[number - 1])});
        }
    }
    // Rows were pushed slot by slot, for example slot 1's days 6 and 13 before slot 2's day 6;
    // sorting on days alone then gives 6:1, 6:2, 13:1.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.days < b.days;  // slots were added in order, so ties keep slot order
    });
    return found;
}

std::vector<formats::OverdueReport> overdue_tasks(const dbio::ScheduleBytes& record,
                                                  const ScheduleTracking& tracking) {
    std::vector<formats::OverdueReport> found;
    for (std::size_t number = 1; number <= dbio::SCHEDULE_SLOT_COUNT; ++number) {
        const SlotTracking& slot = tracking[number - 1];
        // Only slots whose tracking says overdue are listed, and the sort below reads overdue_days
        // only from these.
        if (!slot.overdue()) continue;
        found.push_back(
            {number, shown_task_text(dbio::schedule_slot(record, number)), tracking_report(slot)});
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        // Descending, so 25 days comes before 2.
        return *a.tracking.overdue_days > *b.tracking.overdue_days;  // ties keep slot order
    });
    return found;
}

std::optional<formats::OccurrenceReport> reminder_choice(const dbio::ScheduleBytes& record,
                                                         const platform::CalendarDate& day) {
    const auto chosen = reminder::CHOOSE_ENTRY(day, record);
    if (!chosen) return std::nullopt;
    // The tracking is left empty and reminder set, since this is the reminder's own entry.
    return formats::OccurrenceReport{date_of(chosen->occurrence.day),
                                     chosen->number,
                                     shown_task_text(dbio::schedule_slot(record, chosen->number)),
                                     chosen->occurrence.days_until_due,
                                     true,
                                     {}};
}

std::vector<formats::CalendarTask> calendar_tasks(const dbio::ScheduleBytes& record,
                                                  const platform::CalendarDate& day) {
    std::vector<formats::CalendarTask> tasks;
    for (std::size_t number = 1; number <= dbio::SCHEDULE_SLOT_COUNT; ++number) {
        const dbio::ScheduleSlot slot = dbio::schedule_slot(record, number);
        if (dbio::has_no_due_date(slot)) continue;
        const DayNumber due = reminder::due_day_number(slot, day);
        if (due < 1) continue;  // a blank date before the first day number has no calendar day
        // until is due + HORIZON_DAYS, which the tests check as 01/01/2020 to 12/31/2024.
        tasks.push_back({number, shown_task_text(slot), reminder::task_interval_days(slot),
                         date_of(due), date_of(due + reminder::HORIZON_DAYS)});
    }
    return tasks;
}

std::string never_shown_reason(dbio::ScheduleSlot slot, const platform::CalendarDate& day) {
    // A slot without a due date, including an empty one, and any task with a next occurrence get
    // "".
    if (dbio::has_no_due_date(slot) || reminder::next_occurrence(slot, day)) return "";
    const DayNumber due = reminder::due_day_number(slot, day);
    // Interval 0 gets the no-repeat reason; every other interval gets the horizon reason, ending
    // at due + HORIZON_DAYS.
    if (reminder::task_interval_days(slot) == 0) {
        return "it does not repeat (every 0 days) and its due date " +
               formats::us_date_text(date_of(due)) + " lies before " + formats::us_date_text(day);
    }
    return "the reminder looks for its occurrences only up to five years after its due date " +
           formats::us_date_text(date_of(due)) + ", that is until " +
           formats::us_date_text(date_of(due + reminder::HORIZON_DAYS)) +
           "; give it a newer due date";
}

}  // namespace kv::tools
