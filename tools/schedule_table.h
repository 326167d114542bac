// The schedule as a table for `kvdb schedule show`: one row per slot with its task text (as
// UTF-8), interval, due date and the next occurrence that the reminder computes for it on a
// given day (reminder::next_occurrence), with the days until then, and for a task that kvdb
// tracks as overdue (slot_tracking.h) since when:
//
//     slot  task text                  every  due       next occurrence
//        1  Replace furnace filter        90  01/05/26  04/05/26  in 35 days
//        4  Flush water heater           365  06/01/20  -         not shown (no occurrence from
//        today on)
//        7  Descale the kettle          30  04/02/26  12/28/26  in 15 days; overdue since 04/02/26
//        (255 days)
//
// Interval and dates that are not all digits are shown as their exact characters in double
// quotes, as the schedule file writes them.
#pragma once

#include <string>

#include "dbio/schedule_record.h"
#include "platform/system_date.h"
#include "tools/slot_tracking.h"

namespace kv::tools {

// How many slots are not the empty slot (dbio::is_empty_slot).
std::size_t slots_in_use(const dbio::ScheduleBytes& record);

// The heading row and one row per slot (every slot when all_slots, else only the slots in
// use), each ending in '\n'; tracking holds every slot's on today. Never fails.
std::string format_schedule_table(const dbio::ScheduleBytes& record,
                                  const ScheduleTracking& tracking,
                                  const platform::CalendarDate& today, bool all_slots);

}  // namespace kv::tools
