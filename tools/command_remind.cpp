// kvdb remind [--date D] [--utf8 | --raw | --json] [FILE]: the screen that kvautorm prints on
// that day, made by the reminder's own run (reminder::run_reminder) on the named file. It is the
// UTF-8 rows that kvautorm writes to a terminal (made by the same console code, whatever the
// locale), each ended by LF, wherever the output goes, so that a pipe, a pager or a mail from
// cron reads it; --utf8 asks for the same. --raw gives kvautorm's exact bytes (code page 437,
// CR LF), so `kvdb remind --raw | cmp - <(kvautorm)` holds.
// --json says what the screen says. --line says in one line what most needs doing
// (reminder_line.h), with nothing at all when nothing is due, and, as a login shell or a status
// bar wants it, no screen when the file is missing: one line on standard error and exit status
// 1. The command only looks: its reads take no record locks, so
// a record that another program holds locked is shown as stored, where kvautorm waits for the
// lock (up to the routine's bounded wait) and shows its error lines when the lock outlasts it.
// A screen made while the record cannot be read (a file busy past the wait, an I/O error) is
// still printed, and standard error and exit status 1 say why it shows no schedule.
#include <optional>
#include <string>

#include "formats/code_page_437.h"
#include "formats/json_report.h"
#include "platform/console.h"
#include "reminder/main_sequence.h"
#include "reminder/screen_reading.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/reading_without_locks.h"
#include "tools/reminder_line.h"
#include "tools/schedule_access.h"
#include "tools/schedule_record.h"
#include "tools/schedule_report.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "remind";

// What reading the schedule before the run found.
struct Preview {
    std::optional<std::string> problem;  // the file cannot be opened, or the record read
    std::optional<dbio::ScheduleBytes> record;
};

// Opens the file and reads the schedule record, waiting for a lock as the options say; the
// file is closed again, so the reminder's run starts as kvautorm's does.
Preview preview(const CommandContext& context, const DatabaseLocation& location, int wait_seconds) {
    Preview found;
    DatabaseSession session(location);
    session.wait_for_locks(std::chrono::seconds(wait_seconds), [&context, &location, wait_seconds] {
        announce_lock_wait(context, COMMAND, location.shown, wait_seconds);
    });
    if (auto problem = session.open()) {
        found.problem = std::move(problem);
        return found;
    }
    const auto read = read_schedule(session);
    if (!read) {
        found.problem = read.error();
    } else if (read.value().found) {
        found.record = read.value().bytes;
    }
    return found;
}

// A message line of the screen as the report shows it: UTF-8, without trailing spaces.
std::string shown_line(std::string_view cp437_line) {
    std::string line = formats::cp437_to_utf8(cp437_line);
    line.resize(line.find_last_not_of(' ') + 1);  // npos + 1 is 0: a blank line becomes empty
    return line;
}

std::string screen_json(const RemindOptions& options, const platform::CalendarDate& day,
                        const Preview& found, const std::string& bytes) {
    const reminder::ReminderOutput output = reminder::read_reminder_output(bytes);
    formats::ScreenReport report;
    report.screen = output.message.empty() ? "database missing" : "reminder";
    report.read_error = output.read_error;
    for (const std::string& line : output.message) report.message.push_back(shown_line(line));
    if (found.record && !output.read_error) report.task = reminder_choice(*found.record, day);
    return formats::remind_json(options.file, day, report);
}

// --line: the line for the day, or nothing; a file that cannot be read fails with its message.
int remind_line(const CommandContext& context, const RemindOptions& options,
                const platform::CalendarDate& day) {
    auto open = open_schedule(context, COMMAND, options.file, options.wait_seconds);
    if (!open) return report_failure(context, COMMAND, open.error(), EXIT_FAILED);
    const auto tracking = read_tracking(open.value(), day);
    if (!tracking) return report_failure(context, COMMAND, tracking.error(), EXIT_FAILED);
    const std::string line = reminder_line(open.value().schedule.bytes, tracking.value(), day);
    return line.empty() ? EXIT_OK : write_standard_output(context, COMMAND, line);
}

}  // namespace

int run_remind(const CommandContext& context, const RemindOptions& options) {
    const ReadingWithoutLocks looking_only;
    const auto day = chosen_day(context.clock, "--date", options.date);
    if (!day) return report_failure(context, COMMAND, day.error(), EXIT_USAGE);
    if (options.line) return remind_line(context, options, day.value());
    const auto location = enter_database_directory(options.file);
    if (!location) return report_failure(context, COMMAND, location.error(), EXIT_FAILED);

    const Preview found = preview(context, location.value(), options.wait_seconds);
    platform::CapturingConsole console;
    const platform::FixedClock clock(day.value());
    reminder::run_reminder(console, clock, location.value().name);

    std::string shown = console.terminal_rows();
    if (options.json) {
        shown = screen_json(options, day.value(), found, console.bytes());
    } else if (options.raw) {
        shown = console.bytes();
    }
    const int written = write_standard_output(context, COMMAND, shown);
    // The screen is what kvautorm would show; the message says why it shows no schedule.
    if (found.problem) return report_failure(context, COMMAND, *found.problem, EXIT_FAILED);
    if (reminder::read_reminder_output(console.bytes()).read_error) {
        return report_failure(context, COMMAND,
                              location.value().shown +
                                  ": the reminder could not read the schedule record (the file "
                                  "stayed busy, or could not be read); try again, or look at it "
                                  "with: kvdb check",
                              EXIT_FAILED);
    }
    return written;
}

}  // namespace kv::tools
