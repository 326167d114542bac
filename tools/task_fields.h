// The fields of a task as `kvdb schedule set`, `add` and `edit` take them from the command line
// (--text, --every, --due) and store them in a slot, and the confirmation and warning they give
// about the slot they stored.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "dbio/schedule_record.h"
#include "formats/parse_result.h"
#include "platform/system_date.h"
#include "tools/command_context.h"

namespace kv::tools {

// --text as stored: read like a task text of a schedule file (UTF-8 characters of code page
// 437, \xHH for a byte, \\ and \"), at most 25 bytes. Fails with the message that quotes it.
formats::Parsed<std::string> stored_task_text(const std::string& typed);

// --every as stored: 0 to 999 days as three digits. Fails with the message that quotes it.
formats::Parsed<std::string> stored_interval(const std::string& typed);

// --due as stored: a day in any form of formats/calendar_text.h, counted from today, as
// MMDDYY; its year must be one the two digits stand for. Fails with the message that says why.
formats::Parsed<std::string> stored_due(const std::string& typed,
                                        const platform::CalendarDate& today);

// The three fields typed for a whole task, as stored; fails with the first field's message.
struct TaskFields {
    std::string text;
    std::string interval;
    std::string due_date;
};
formats::Parsed<TaskFields> stored_task(const std::string& text, const std::string& every,
                                        const std::string& due,
                                        const platform::CalendarDate& today);

// Whether the slot's task text is blank (25 spaces): the slot is free for a new task.
bool has_blank_text(dbio::ScheduleSlot slot);

// The text of the task in slot n of record, as messages quote it: "TEXT" in double quotes.
std::string quoted_task(const dbio::ScheduleBytes& record, std::size_t n);

// `Slot N of FILE: "TEXT", every N days from MM/DD/YYYY` (for a slot without a due date
// `..., every N days, no due date (the reminder skips the slot)`), with " (the schedule record
// was created)" when record_created, and a line end; file as typed.
std::string task_confirmation(const std::string& file, std::size_t n,
                              const dbio::ScheduleBytes& record,
                              const platform::CalendarDate& today, bool record_created);

// A warning for command when the reminder will never show slot n of record from today on.
void warn_when_never_shown(const CommandContext& context, std::string_view command,
                           const dbio::ScheduleBytes& record, std::size_t n,
                           const platform::CalendarDate& today);

// What set, add and edit say once slot n of record is stored: the task_confirmation on standard
// output, then warn_when_never_shown. The exit status of writing the confirmation.
int confirm_stored_task(const CommandContext& context, std::string_view command,
                        const std::string& file, std::size_t n, const dbio::ScheduleBytes& record,
                        const platform::CalendarDate& today, bool record_created);

}  // namespace kv::tools
