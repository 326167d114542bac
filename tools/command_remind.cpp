// kvdb remind [--date D] [--utf8 | --raw | --json] [FILE]: the screen that kvautorm prints on
// that day, made by the reminder's own run (reminder::run_reminder) on the named file. On a
// terminal whose locale is UTF-8 it is shown as UTF-8 text, one line per 80-column row; piped
// or with --raw it is kvautorm's exact bytes, so `kvdb remind | cmp - <(kvautorm)` holds; on
// another terminal it is those bytes with any control byte of a task text made a '?'.
// --json says what the screen says. Before the run, the schedule record is read with the
// command's wait for a record locked by another program; a screen made while it stays locked
// is still printed, and standard error and exit status 1 say why it shows no schedule.
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <optional>
#include <string>

#include "formats/json_report.h"
#include "formats/screen_text.h"
#include "reminder/main_sequence.h"
#include "runtime/console.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/schedule_record.h"
#include "tools/schedule_report.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "remind";

// What reading the schedule before the run found.
struct Preview {
    std::optional<std::string> problem;  // the file cannot be opened, or the record read
    std::optional<formats::ScheduleBytes> record;
};

// Opens the file and reads the schedule record, waiting for a lock as the options say; the
// file is closed again, so the reminder's run starts as kvautorm's does.
Preview preview(const DatabaseLocation& location, int wait_seconds) {
    Preview found;
    DatabaseSession session(location);
    session.wait_for_locks(std::chrono::seconds(wait_seconds), [&location, wait_seconds] {
        announce_lock_wait(COMMAND, location.shown, wait_seconds);
    });
    if (auto problem = session.open()) {
        found.problem = std::move(problem);
        return found;
    }
    const ScheduleRead read = read_schedule(session);
    if (read.result == ScheduleRead::Result::FAILED) found.problem = read.problem;
    if (read.result == ScheduleRead::Result::FOUND) found.record = read.schedule.bytes;
    return found;
}

enum class Output { PIPE, UTF8_TERMINAL, OTHER_TERMINAL };

Output standard_output_kind() {
    if (::isatty(STDOUT_FILENO) != 1) return Output::PIPE;
    std::setlocale(LC_CTYPE, "");
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0 ? Output::UTF8_TERMINAL
                                                           : Output::OTHER_TERMINAL;
}

// What goes to standard output when no form was asked for: UTF-8 rows on a UTF-8 terminal,
// kvautorm's bytes on another terminal (a control byte of a task text made a '?'), and
// kvautorm's exact bytes into a pipe or file.
std::string default_form(const std::string& bytes) {
    switch (standard_output_kind()) {
        case Output::UTF8_TERMINAL:
            return formats::console_output_as_utf8_rows(bytes);
        case Output::OTHER_TERMINAL:
            return formats::console_output_without_control_bytes(bytes);
        case Output::PIPE:
            break;
    }
    return bytes;
}

std::string screen_json(const RemindOptions& options, const runtime::CalendarDate& day,
                        const Preview& found, const std::string& bytes) {
    const formats::ReminderOutput output = formats::read_reminder_output(bytes);
    formats::ScreenReport report;
    report.screen = output.message.empty() ? "database missing" : "reminder";
    report.read_error = output.read_error;
    report.message = output.message;
    if (found.record && !output.read_error) report.task = reminder_choice(*found.record, day);
    return formats::remind_json(options.file, day, report);
}

}  // namespace

int run_remind(const RemindOptions& options) {
    const auto day = chosen_day("--date", options.date);
    if (!day) return report_failure(COMMAND, day.error(), EXIT_USAGE);
    const auto location = enter_database_directory(options.file);
    if (!location) return report_failure(COMMAND, location.error(), EXIT_FAILED);

    const Preview found = preview(location.value(), options.wait_seconds);
    runtime::CapturingConsole console;
    const runtime::FixedClock clock(day.value());
    reminder::run_reminder(console, clock, location.value().name);

    std::string shown = console.bytes();
    if (options.json) {
        shown = screen_json(options, day.value(), found, console.bytes());
    } else if (options.utf8) {
        shown = formats::console_output_as_utf8_rows(console.bytes());
    } else if (!options.raw) {
        shown = default_form(console.bytes());
    }
    const int written = write_standard_output(COMMAND, shown);
    // The screen is what kvautorm would show; the message says why it shows no schedule.
    if (found.problem) return report_failure(COMMAND, *found.problem, EXIT_FAILED);
    if (formats::read_reminder_output(console.bytes()).read_error) {
        return report_failure(COMMAND,
                              options.file +
                                  ": the reminder could not read the schedule record (another "
                                  "program may hold it locked); try again",
                              EXIT_FAILED);
    }
    return written;
}

}  // namespace kv::tools
