// How the kvdb commands that look at or change the schedule begin, and how those that change
// one slot store it: the database opened with its schedule record read, the tracking of its
// slots from the completion history (slot_tracking.h), one way to write a slot back, and the
// end of the tracking of slots whose task a change replaced.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbio/schedule_record.h"
#include "platform/status.h"
#include "tools/command_context.h"
#include "tools/database_session.h"
#include "tools/schedule_record.h"
#include "tools/slot_tracking.h"

namespace kv::tools {

// A database open through the routine, and its schedule as read.
struct OpenSchedule {
    std::unique_ptr<DatabaseSession> session;
    StoredSchedule schedule;  // the schedule record, or the empty schedule when there is none
};

// Enters the directory of file, opens it through the routine (IOOF) and reads the schedule
// record. Requests wait up to wait_seconds while another program holds a record locked, saying
// so once on the context's standard error for command. Fails with the message that says why the
// file cannot be opened (try_open_database) or the record cannot be read (read_schedule);
// reports nothing itself.
platform::Result<OpenSchedule> open_schedule(const CommandContext& context,
                                             std::string_view command, const std::string& file,
                                             int wait_seconds);

// Puts the fields into slot n (1..25) of the schedule (dbio::put_slot) and stores the record
// under its tag (write_schedule). Fails with write_schedule's message; the file is unchanged
// then.
platform::Status write_slot(OpenSchedule& open, std::size_t n, const dbio::SlotFields& fields);

// The tracking of every slot of the schedule as read, on day, from the file's completion history.
// Fails with read_history's message.
platform::Result<ScheduleTracking> read_tracking(OpenSchedule& open,
                                                 const platform::CalendarDate& day);

// After a change of the schedule was stored: ends the tracking of slots (end_tracking), whose
// task the change replaced, cleared or edited. The change stays whatever happens; when the
// history cannot be written, a warning for command says so, and the slot's tracking still ends
// when its text or interval changed (slot_tracking.h).
void end_tracking_after_change(const CommandContext& context, std::string_view command,
                               OpenSchedule& open, const std::vector<std::size_t>& slots);

}  // namespace kv::tools
