// The schedule record seen on a day, as the reports of kvdb (JSON, the agenda, iCalendar)
// need it: each slot's dates and next occurrence, every occurrence within some days, and the
// entry the reminder shows. All dates come from the reminder's own evaluation
// (reminder/evaluate_schedule.h), so what kvdb reports is what the reminder computes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dbio/schedule_record.h"
#include "formats/ical_export.h"
#include "formats/json_report.h"
#include "platform/system_date.h"
#include "tools/slot_tracking.h"

namespace kv::tools {

// The tracking of a slot as the reports give it.
formats::TrackingReport tracking_report(const SlotTracking& tracking);

// The slots in use (every slot when all_slots) on day, in slot order, each with its tracking
// (tracking holds every slot's, as schedule_tracking gives it for day). Never fails.
std::vector<formats::SlotReport> slot_reports(const dbio::ScheduleBytes& record,
                                              const ScheduleTracking& tracking,
                                              const platform::CalendarDate& day, bool all_slots);

// Every occurrence of every task from day through day + days - 1, in date order, ties in slot
// order, each with its slot's tracking; the first occurrence of the entry the reminder shows on
// day has reminder set.
std::vector<formats::OccurrenceReport> upcoming_occurrences(const dbio::ScheduleBytes& record,
                                                            const ScheduleTracking& tracking,
                                                            const platform::CalendarDate& day,
                                                            platform::DayNumber days);

// The overdue tasks, the most overdue first (the lower slot first among equals).
std::vector<formats::OverdueReport> overdue_tasks(const dbio::ScheduleBytes& record,
                                                  const ScheduleTracking& tracking);

// The occurrence the reminder shows on day, or nothing when no task falls due.
std::optional<formats::OccurrenceReport> reminder_choice(const dbio::ScheduleBytes& record,
                                                         const platform::CalendarDate& day);

// The tasks of the slots in use that have a due date, for an iCalendar export made on day
// (the day places the two-digit years). Never fails.
std::vector<formats::CalendarTask> calendar_tasks(const dbio::ScheduleBytes& record,
                                                  const platform::CalendarDate& day);

// Why the reminder never shows the slot's task from day on ("" when it does show it): a task
// that does not repeat and whose due date has passed, or a repeating one whose last occurrence
// within five years of its due date has passed.
std::string never_shown_reason(dbio::ScheduleSlot slot, const platform::CalendarDate& day);

}  // namespace kv::tools
