// The schedule as a table for `kvdb schedule show`: one row per slot with its task text (as
// UTF-8), interval, due date and the next occurrence that the reminder computes for it on a
// given day (reminder::next_occurrence), with the days until then.
//
//     slot  task text                  every  due       next occurrence
//        1  Replace furnace filter        90  01/05/26  04/05/26  in 35 days
//        4  Flush water heater           365  06/01/20  -         not shown (no occurrence from
//        today on)
//
// Interval and dates that are not all digits are shown as their exact characters in double
// quotes, as the schedule file writes them.
#pragma once

#include <string>

#include "dbio/schedule_record.h"
#include "platform/system_date.h"

namespace kv::tools {

// How many slots are not the empty slot (dbio::is_empty_slot).
std::size_t slots_in_use(const dbio::ScheduleBytes& record);

// The heading row and one row per slot (every slot when all_slots, else only the slots in
// use), each ending in '\n'. Never fails.
std::string format_schedule_table(const dbio::ScheduleBytes& record,
                                  const platform::CalendarDate& today, bool all_slots);

}  // namespace kv::tools
