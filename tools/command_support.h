// What every kvdb command does the same way: report a failure on standard error as
// "kvdb COMMAND: message", read a whole input file, and open its database through the
// database routine with a message that says what to do when that fails.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "formats/parse_result.h"
#include "runtime/system_date.h"
#include "tools/database_session.h"

namespace kv::tools {

// Writes "kvdb <command>: <message>" and a line end to standard error; returns status.
int report_failure(std::string_view command, std::string_view message, int status);

// The whole content of the file at path.
// Fails with "cannot read <path>: <reason>; check the name and its permissions".
formats::Parsed<std::string> read_whole_file(const std::string& path);

// Writes text to standard output and flushes it. EXIT_OK, or EXIT_FAILED after reporting for
// command that standard output cannot be written (a full disk, a closed pipe).
int write_standard_output(std::string_view command, std::string_view text);

// The day named by a --date option (YYYY-MM-DD), or today from the system clock when the
// option is empty. Fails with "--date ...: ..." when the option is not a real date.
formats::Parsed<runtime::CalendarDate> chosen_day(const std::string& date_option);

// Enters the directory of file and opens it through the routine (IOOF). On failure reports the
// message (the file does not exist, is not a maintenance database, ...) for command and
// returns nothing.
std::unique_ptr<DatabaseSession> open_database(std::string_view command, const std::string& file);

}  // namespace kv::tools
