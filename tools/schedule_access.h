// How the kvdb commands that look at or change the schedule begin, and how those that change
// one slot store it: the database opened with its schedule record read, and one way to write a
// slot back.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "dbio/schedule_record.h"
#include "platform/status.h"
#include "tools/command_context.h"
#include "tools/database_session.h"
#include "tools/schedule_record.h"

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

}  // namespace kv::tools
