// kvdb schedule history [SLOT] [--json] [FILE]: the completions that `schedule done` recorded
// (completion_history.h), of every slot or of one, newest first: by the day done, then the one
// recorded later first. The command only looks: its reads take no record locks.
//
// SLOT and FILE are both optional, so a single argument that is not a number names the file
// (`kvdb schedule history house/KV.DAT`); a file named only by digits is given as ./NAME.
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "formats/byte_escape.h"
#include "formats/calendar_text.h"
#include "formats/json_report.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/completion_history.h"
#include "tools/reading_without_locks.h"
#include "tools/schedule_record.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "schedule history";

bool all_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The options with a lone argument that is not a slot number taken as the file.
ScheduleHistoryOptions resolved(ScheduleHistoryOptions options) {
    if (!options.slot.empty() && !all_digits(options.slot) &&
        options.file == DEFAULT_DATABASE_FILE) {
        options.file = options.slot;
        options.slot.clear();
    }
    return options;
}

// The completions of slot (every slot for 0), newest first.
std::vector<formats::CompletionReport> newest_first(const History& history, std::size_t slot) {
    std::vector<const Completion*> chosen;
    for (const Completion& completion : history.completions) {
        if (slot == 0 || completion.slot == slot) chosen.push_back(&completion);
    }
    std::sort(chosen.begin(), chosen.end(), [](const Completion* a, const Completion* b) {
        const auto day_a = std::tuple(a->done.year, a->done.month, a->done.day, a->sequence);
        const auto day_b = std::tuple(b->done.year, b->done.month, b->done.day, b->sequence);
        return day_a > day_b;
    });
    std::vector<formats::CompletionReport> reports;
    for (const Completion* completion : chosen) {
        reports.push_back({completion->slot, shown_task_text(completion->text), completion->done,
                           completion->due});
    }
    return reports;
}

std::string right_aligned(std::string text, std::size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

std::string listing(const std::string& shown_file_name, std::size_t slot,
                    const std::vector<formats::CompletionReport>& completions) {
    const std::string whose =
        (slot == 0 ? "" : "slot " + std::to_string(slot) + " of ") + shown_file_name;
    if (completions.empty()) {
        return "History of " + whose +
               ": no completion recorded yet (kvdb schedule done SLOT records one)\n";
    }
    std::string text = "History of " + whose + ": " + std::to_string(completions.size()) +
                       (completions.size() == 1 ? " completion" : " completions") +
                       ", newest first\n  done        was due     slot  task\n";
    for (const formats::CompletionReport& completion : completions) {
        text += "  " + formats::us_date_text(completion.done) + "  " +
                formats::us_date_text(completion.due) + "  " +
                right_aligned(std::to_string(completion.slot), 4) + "  " + completion.text + "\n";
    }
    return text;
}

}  // namespace

int run_schedule_history(const CommandContext& context, const ScheduleHistoryOptions& given) {
    const ReadingWithoutLocks looking_only;
    const ScheduleHistoryOptions options = resolved(given);
    std::size_t slot = 0;
    if (!options.slot.empty()) {
        const auto number = parse_slot_number(options.slot);
        if (!number) return report_failure(context, COMMAND, number.error(), EXIT_USAGE);
        slot = number.value();
    }
    auto opened = try_open_database(context, COMMAND, options.file, options.wait_seconds);
    if (!opened) return report_failure(context, COMMAND, opened.error(), EXIT_FAILED);
    DatabaseSession& session = *opened.value();
    const auto history = read_history(session);
    if (!history) return report_failure(context, COMMAND, history.error(), EXIT_FAILED);
    for (const std::string& key : history.value().unreadable) {
        report_warning(context, COMMAND,
                       session.location().shown + ": the record key=" + formats::quote_bytes(key) +
                           " does not hold a completion as kvdb writes it; it is left out");
    }
    const auto completions = newest_first(history.value(), slot);
    if (options.json) {
        return write_standard_output(context, COMMAND, formats::history_json(completions));
    }
    return write_standard_output(context, COMMAND,
                                 listing(session.location().shown, slot, completions));
}

}  // namespace kv::tools
