// What every kvdb command does the same way: report a failure on the context's standard error
// as "kvdb COMMAND: message", read a whole input file (or standard input for "-"), read the days
// that date options name on the context's clock, show task texts safely, and open its database
// through the database routine with a message that says what to do when that fails.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "formats/calendar_text.h"
#include "formats/schedule_text.h"
#include "platform/status.h"
#include "platform/system_date.h"
#include "tools/command_context.h"
#include "tools/database_session.h"

namespace kv::tools {

// The input name that stands for standard input.
inline constexpr std::string_view STANDARD_INPUT_NAME = "-";

// The one line a usage error (EXIT_USAGE) is told in: "<path>: <what>; see <path> --help",
// path being the words that lead to the command ("kvdb schedule set", or "kvdb" itself), so
// that every wrong command line points to the help that shows the right one.
std::string usage_message(std::string_view path, std::string_view what);

// Writes "kvdb <command>: <message>" and a line end to standard error; returns status. A usage
// error (status EXIT_USAGE) is written as usage_message("kvdb <command>", message).
int report_failure(const CommandContext& context, std::string_view command,
                   std::string_view message, int status);

// Writes "kvdb <command>: warning: <message>" and a line end to standard error.
void report_warning(const CommandContext& context, std::string_view command,
                    std::string_view message);

// Each note of an operation that succeeded as a warning, escaped as messages show names.
void report_notes(const CommandContext& context, std::string_view command,
                  const platform::Notes& notes);

// The whole content of the file at path, or of standard input when path is "-".
// Fails with "cannot read <path>: <reason>; check the name and its permissions", and for a
// directory with "<path> is a directory; name a file".
platform::Result<std::string> read_input(const std::string& path);

// A file name from the command line as messages show it: any byte that a terminal would act
// on written as \xHH (formats::escape_for_message), so that no name can act on the terminal.
std::string shown_file(std::string_view file);

// path as messages name it: "standard input" for "-", else shown_file(path).
std::string input_name(const std::string& path);

// Writes text to standard output and flushes it. EXIT_OK, or EXIT_FAILED after reporting for
// command that standard output cannot be written (a full disk, a closed pipe).
int write_standard_output(const CommandContext& context, std::string_view command,
                          std::string_view text);

// The days a command can work on. The schedule's two-digit years stand for the hundred years
// around the day (dbio::window_year); from these days they all lie within 1601 to 9999, the
// years kvdb counts and prints with four digits.
inline constexpr platform::CalendarDate FIRST_USABLE_DAY{1651, 1, 1};
inline constexpr platform::CalendarDate LAST_USABLE_DAY{9950, 12, 31};
bool is_usable_day(const platform::CalendarDate& day);

// The day a date option names in any of the forms of formats/calendar_text.h, counted from
// the clock's today (MM/DD read as yearless says); today itself when text is empty. Fails with
// "<option> <what is wrong>", also for a day that is not usable (is_usable_day), naming the days
// that are.
formats::Parsed<platform::CalendarDate> chosen_day(
    const platform::Clock& clock, std::string_view option, const std::string& text,
    formats::YearlessDay yearless = formats::YearlessDay::NEXT);

// The task text of a slot as UTF-8 for a terminal, trailing spaces removed: every byte as its
// code page 437 character, so that no byte of a stored text reaches a terminal as a control
// byte (0x1B shows as ←). Never fails.
std::string shown_task_text(dbio::ScheduleSlot slot);

// A stored task text (code page 437, as a slot or a completion record holds it) shown as
// shown_task_text shows a slot's.
std::string shown_task_text(std::string_view stored_text);

// Says on standard error, for command, that it waits up to wait_seconds for a record of the
// file that another program holds locked; shown names the file as messages show it
// (DatabaseLocation::shown).
void announce_lock_wait(const CommandContext& context, std::string_view command,
                        const std::string& shown, int wait_seconds);

// Enters the directory of file and opens it through the routine (IOOF), the session's requests
// waiting up to wait_seconds for a locked record as open_database's do (announced for command).
// Fails with the message that says why the file cannot be opened; reports nothing itself. The
// session announces on the context's standard error: the context must outlive it.
platform::Result<std::unique_ptr<DatabaseSession>> try_open_database(const CommandContext& context,
                                                                     std::string_view command,
                                                                     const std::string& file,
                                                                     int wait_seconds);

// Enters the directory of file and opens it through the routine (IOOF). Requests on the session
// wait up to wait_seconds while another program holds a record locked, saying so once on
// standard error. On failure reports the message (the file does not exist, is not a
// maintenance database, ...) for command and returns nothing.
std::unique_ptr<DatabaseSession> open_database(const CommandContext& context,
                                               std::string_view command, const std::string& file,
                                               int wait_seconds = 0);

}  // namespace kv::tools
