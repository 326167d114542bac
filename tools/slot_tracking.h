// Whether a slot's task is tracked from a completion, and whether it is overdue on a day: kvdb's
// own view of the schedule, beside the reminder's fixed recurrence (which it never changes).
//
// A slot is tracked from its latest completion (completion_history.h) while that completion is
// marked as tracking and recorded the task text and interval that the slot holds now; a slot
// whose task was replaced, cleared or edited since (the completion marked ended, or the slot's
// text or interval no longer the recorded ones, as after a change by another program) is not,
// and neither is a slot never marked done. A tracked slot with a due date is overdue on a day
// after that due date: `done` moves the due date on, so a due date that has passed is one that
// no completion settled. Its due date itself is not overdue yet.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "dbio/schedule_record.h"
#include "platform/day_number.h"
#include "platform/system_date.h"
#include "tools/completion_history.h"

namespace kv::tools {

struct SlotTracking {
    std::optional<platform::CalendarDate> last_done;      // the completion it is tracked from
    std::optional<platform::CalendarDate> overdue_since;  // its due date, when overdue
    std::optional<platform::DayNumber> overdue_days;      // days from that due date to the day

    bool overdue() const { return overdue_days.has_value(); }
};

// The tracking of slot, whose latest completion is latest (nullptr: none), seen on day (which
// also places the two-digit year of its due date).
SlotTracking slot_tracking(dbio::ScheduleSlot slot, const Completion* latest,
                           const platform::CalendarDate& day);

// The tracking of every slot of record, slot 1 first.
using ScheduleTracking = std::array<SlotTracking, dbio::SCHEDULE_SLOT_COUNT>;
ScheduleTracking schedule_tracking(const dbio::ScheduleBytes& record, const History& history,
                                   const platform::CalendarDate& day);

// The due date that a completion on done settles, for a slot with a due date: a tracked slot's
// own due date (the one it is overdue from); for a slot on the reminder's fixed recurrence, the
// occurrence of it nearest to done (the earlier one when two are as near), as the task done a
// few days before or after the reminder's date is the one the reminder asked for.
platform::CalendarDate settled_due_date(dbio::ScheduleSlot slot, const SlotTracking& tracking,
                                        const platform::CalendarDate& done);

// "overdue since MM/DD/YY (N days)" ("(1 day)" for one): a task overdue since its due date
// since, for days days.
std::string overdue_text(const platform::CalendarDate& since, platform::DayNumber days);

}  // namespace kv::tools
