/*
 * Carries out the steps that kvdb commands share. Failures and warnings go to the context's error
 * stream as "kvdb COMMAND: ...", and usage errors add a pointer to --help. Whole inputs come from
 * a file or from standard input, date options become days checked against the usable range, and
 * stored task texts become UTF-8. try_open_database opens a session whose lock waits are
 * announced, and open_database wraps it and reports its failure.
 */
#include "tools/command_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "formats/byte_escape.h"
#include "formats/calendar_text.h"
#include "formats/code_page_437.h"
#include "platform/day_number.h"
#include "tools/commands.h"
#include "tools/database_location.h"

namespace kv::tools {
namespace {

bool is_directory(int descriptor) {
    // fstat on the descriptor checks the stream that was actually opened, including standard
    // input, rather than whatever a path names now.
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode);
}

// Reads the whole stream; the errno of a read error, or 0.
int read_stream(std::FILE* in, std::string& content) {
    // Reads 8192 bytes at a time until fread returns 0, which happens both at end of file and on
    // an error; ferror then tells the two apart.
    char chunk[8192];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) content.append(chunk, got);
    return std::ferror(in) ? errno : 0;
}

platform::DayNumber day_number_of(const platform::CalendarDate& day) {
    // Day numbers turn date comparison into integer comparison across months and years.
    return platform::day_number(day.year, day.month, day.day);
}

}  // namespace

bool is_usable_day(const platform::CalendarDate& day) {
    // Both bounds are inclusive: 01/01/1651 and 12/31/9950 are usable, and 12/31/1650 is not.
    return day_number_of(day) >= day_number_of(FIRST_USABLE_DAY) &&
           day_number_of(day) <= day_number_of(LAST_USABLE_DAY);
}

std::string usage_message(std::string_view path, std::string_view what) {
    return std::string(path) + ": " + std::string(what) + "; see " + std::string(path) + " --help";
}

int report_failure(const CommandContext& context, std::string_view command,
                   std::string_view message, int status) {
    // A usage error reads, for example, "kvdb schedule set: <what>; see kvdb schedule set --help".
    // Other statuses get the plain "kvdb COMMAND: message" line.
    if (status == EXIT_USAGE) {
        context.errors << usage_message("kvdb " + std::string(command), message) << "\n";
    } else {
        context.errors << "kvdb " << command << ": " << message << "\n";
    }
    return status;
}

void report_warning(const CommandContext& context, std::string_view command,
                    std::string_view message) {
    context.errors << "kvdb " << command << ": warning: " << message << "\n";
}

void report_notes(const CommandContext& context, std::string_view command,
                  const platform::Notes& notes) {
    // Notes come from operations that succeeded, so each one becomes a warning and never a
    // failure; every note is escaped first.
    for (const std::string& note : notes) {
        report_warning(context, command, formats::escape_for_message(note));
    }
}

std::string shown_file(std::string_view file) { return formats::escape_for_message(file); }

std::string input_name(const std::string& path) {
    return path == STANDARD_INPUT_NAME ? "standard input" : shown_file(path);
}

platform::Result<std::string> read_input(const std::string& path) {
    using Result = platform::Result<std::string>;
    const bool standard_input = path == STANDARD_INPUT_NAME;
    // Standard input is never closed here; a file that was opened is closed on every path below.
    std::FILE* in = standard_input ? stdin : std::fopen(path.c_str(), "rb");
    if (!in) {
        return Result::failure("cannot read " + input_name(path) + ": " + std::strerror(errno) +
                               "; check the name and its permissions");
    }
    // fopen can succeed on a directory, so it is rejected explicitly before reading.
    if (is_directory(::fileno(in))) {
        if (!standard_input) std::fclose(in);
        return Result::failure(input_name(path) + " is a directory; name a file");
    }
    std::string content;
    const int error = read_stream(in, content);
    if (!standard_input) std::fclose(in);
    // On a read error, whatever was read so far is discarded and only the failure is returned.
    if (error != 0) {
        return Result::failure("cannot read " + input_name(path) + ": " + std::strerror(error) +
                               "; check the name and its permissions");
    }
    return Result::success(std::move(content));
}

int write_standard_output(const CommandContext& context, std::string_view command,
                          std::string_view text) {
    // Flushing before the state check makes a failure still held in the buffer, such as a closed
    // pipe, show up in the stream state.
    context.output.write(text.data(), static_cast<std::streamsize>(text.size()));
    context.output.flush();
    if (context.output) return EXIT_OK;
    return report_failure(context, command, "cannot write standard output", EXIT_FAILED);
}

formats::Parsed<platform::CalendarDate> chosen_day(const platform::Clock& clock,
                                                   std::string_view option, const std::string& text,
                                                   formats::YearlessDay yearless) {
    const platform::CalendarDate now = clock.today();
    // An empty option yields today as it is, without the usable-day check below.
    if (text.empty()) return formats::Parsed<platform::CalendarDate>::success(now);
    // A yearless MM/DD is resolved against today according to yearless; for example, NEXT is the
    // default.
    auto day = formats::parse_day(text, now, yearless);
    if (!day) {
        return formats::Parsed<platform::CalendarDate>::failure(std::string(option) + " " +
                                                                day.error());
    }
    // The range is checked after parsing, so a well-formed day outside 1651 to 9950 fails with a
    // message that names both limits.
    if (!is_usable_day(day.value())) {
        return formats::Parsed<platform::CalendarDate>::failure(
            std::string(option) + " " + formats::us_date_text(day.value()) +
            ": kvdb works on days from " + formats::us_date_text(FIRST_USABLE_DAY) + " to " +
            formats::us_date_text(LAST_USABLE_DAY) +
            ", as the schedule's two-digit years then stand for years from 1601 to 9999");
    }
    return day;
}

std::string shown_task_text(dbio::ScheduleSlot slot) {
    // A slot's task text is its first TASK_TEXT_LENGTH bytes.
    return shown_task_text(
        std::string_view(reinterpret_cast<const char*>(slot.data()), dbio::TASK_TEXT_LENGTH));
}

std::string shown_task_text(std::string_view stored_text) {
    // If the text is all spaces, find_last_not_of gives npos, and the result is an empty string.
    const std::size_t end = stored_text.find_last_not_of(' ');
    return formats::cp437_to_utf8(
        stored_text.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

void announce_lock_wait(const CommandContext& context, std::string_view command,
                        const std::string& shown, int wait_seconds) {
    context.errors << "kvdb " << command << ": " << shown
                   << ": another program has the record locked; waiting up to " << wait_seconds
                   << (wait_seconds == 1 ? " second" : " seconds") << " for it\n";
}

platform::Result<std::unique_ptr<DatabaseSession>> try_open_database(const CommandContext& context,
                                                                     std::string_view command,
                                                                     const std::string& file,
                                                                     int wait_seconds) {
    using Result = platform::Result<std::unique_ptr<DatabaseSession>>;
    auto location = enter_database_directory(file);
    if (!location) return Result::failure(location.error());
    auto session = std::make_unique<DatabaseSession>(location.value());
    // The wait is set before open(), so it is in place for every request the session makes. The
    // lambda copies shown and the wait but holds context by reference.
    session->wait_for_locks(std::chrono::seconds(wait_seconds),
                            [&context, command, shown = location.value().shown, wait_seconds] {
                                announce_lock_wait(context, command, shown, wait_seconds);
                            });
    // open() returns a problem only on failure; an empty optional means that the session is open.
    if (auto problem = session->open()) return Result::failure(std::move(*problem));
    return Result::success(std::move(session));
}

std::unique_ptr<DatabaseSession> open_database(const CommandContext& context,
                                               std::string_view command, const std::string& file,
                                               int wait_seconds) {
    auto opened = try_open_database(context, command, file, wait_seconds);
    if (!opened) {
        report_failure(context, command, opened.error(), EXIT_FAILED);
        return nullptr;
    }
    // Ownership of the open session passes to the caller.
    return std::move(opened).value();
}

}  // namespace kv::tools
