// The one line of `kvdb remind --line`, for a login shell, a message of the day or a status
// bar: what most needs doing on a day.
//
//   TASK: overdue since MM/DD/YY (N days) (+N more overdue)    the most overdue task
//   TASK: due today on MM/DD/YY                                 otherwise the reminder's task
//   TASK: due tomorrow on MM/DD/YY
//   TASK: due in N days on MM/DD/YY
//
// " (+N more overdue)" only when more tasks are overdue. TASK is the task text as UTF-8 without
// its trailing spaces (shown_task_text).
#pragma once

#include <string>

#include "dbio/schedule_record.h"
#include "platform/system_date.h"
#include "tools/slot_tracking.h"

namespace kv::tools {

// The line, ended by LF, for record whose slots are tracked as tracking says on day; "" when
// no task is overdue and the reminder shows none.
std::string reminder_line(const dbio::ScheduleBytes& record, const ScheduleTracking& tracking,
                          const platform::CalendarDate& day);

}  // namespace kv::tools
