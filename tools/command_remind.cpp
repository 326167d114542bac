// kvdb remind [--date YYYY-MM-DD] [--utf8] [FILE]: the screen that kvautorm prints on that day,
// made by the reminder's own run (reminder::run_reminder) on the named file: the same bytes,
// or with --utf8 the same screen as UTF-8 text, one line per 80-column row.
#include <optional>
#include <string>

#include "formats/screen_text.h"
#include "reminder/main_sequence.h"
#include "runtime/console.h"
#include "tools/command_support.h"
#include "tools/commands.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "remind";

// Whether the routine can open the file: nothing, or the message saying why not. The file is
// closed again, so the reminder's run starts as kvautorm's does.
std::optional<std::string> open_problem(const DatabaseLocation& location) {
    DatabaseSession session(location);
    return session.open();
}

}  // namespace

int run_remind(const RemindOptions& options) {
    const auto day = chosen_day(options.date);
    if (!day) return report_failure(COMMAND, day.error(), EXIT_USAGE);
    const auto location = enter_database_directory(options.file);
    if (!location) return report_failure(COMMAND, location.error(), EXIT_FAILED);

    const std::optional<std::string> problem = open_problem(location.value());
    runtime::CapturingConsole console;
    const runtime::FixedClock clock(day.value());
    reminder::run_reminder(console, clock, location.value().name);

    const std::string shown =
        options.utf8 ? formats::console_output_as_utf8_rows(console.bytes()) : console.bytes();
    const int written = write_standard_output(COMMAND, shown);
    // The screen is what kvautorm would show; the message says why it shows no schedule.
    if (problem) return report_failure(COMMAND, *problem, EXIT_FAILED);
    return written;
}

}  // namespace kv::tools
