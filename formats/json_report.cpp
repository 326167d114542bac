/*
 * Turns the report structs into JSON text, one object per report. The keys come out in the order
 * they are inserted because ordered_json keeps insertion order. Each public function first builds
 * an array of per-entry objects. Entries that carry tracking get their three tracking keys from
 * add_tracking. The finished object then goes to written for serialising. No state is shared
 * between calls.
 */
#include "formats/json_report.h"

#include <nlohmann/json.hpp>

#include "formats/calendar_text.h"

namespace kv::formats {
namespace {

using json = nlohmann::ordered_json;

// A missing date becomes an explicit JSON null instead of a missing key, so scripts always find
// the key.
json date_or_null(const std::optional<platform::CalendarDate>& date) {
    return date ? json(iso_date_text(*date)) : json(nullptr);
}

// The tracking fields, added to an object that has the others.
void add_tracking(json& object, const TrackingReport& tracking) {
    // All three keys are set on every call, even when nothing is tracked. An untracked slot
    // therefore shows three nulls rather than lacking the keys.
    object["overdue_days"] = tracking.overdue_days ? json(*tracking.overdue_days) : json(nullptr);
    object["overdue_since"] = date_or_null(tracking.overdue_since);
    object["last_done"] = date_or_null(tracking.last_done);
}

// Two-space indentation and a final line end; bytes that are not UTF-8 (never in the reports
// kvdb makes) would be replaced rather than stop the output.
std::string written(const json& report) {
    return report.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string schedule_json(std::string_view file, const platform::CalendarDate& date,
                          const std::vector<SlotReport>& slots) {
    json listed = json::array();
    for (const SlotReport& slot : slots) {
        // "shown" has no field of its own; it is true exactly when the slot has a next occurrence.
        json object = {{"slot", slot.slot},
                       {"text", slot.text},
                       {"every", slot.every},
                       {"due", date_or_null(slot.due)},
                       {"next", date_or_null(slot.next)},
                       {"days", slot.days ? json(*slot.days) : json(nullptr)},
                       {"shown", slot.next.has_value()},
                       {"reminder", slot.reminder}};
        // Tracking is added after the other keys, so in the ordered output its keys follow
        // "reminder".
        add_tracking(object, slot.tracking);
        listed.push_back(std::move(object));
    }
    // The report date is rendered by iso_date_text; for example, 2026-03-01 becomes "2026-03-01".
    return written({{"file", file}, {"date", iso_date_text(date)}, {"slots", listed}});
}

std::string upcoming_json(std::string_view file, const platform::CalendarDate& from,
                          platform::DayNumber days, const std::vector<OverdueReport>& overdue,
                          const std::vector<OccurrenceReport>& occurrences) {
    json late = json::array();
    for (const OverdueReport& task : overdue) {
        json object = {{"slot", task.slot}, {"text", task.text}};
        add_tracking(object, task.tracking);
        late.push_back(std::move(object));
    }
    json listed = json::array();
    for (const OccurrenceReport& occurrence : occurrences) {
        // Unlike SlotReport, an occurrence always has a day count, so "days" is never null here.
        json object = {{"date", iso_date_text(occurrence.date)},
                       {"slot", occurrence.slot},
                       {"text", occurrence.text},
                       {"days", occurrence.days},
                       {"reminder", occurrence.reminder}};
        add_tracking(object, occurrence.tracking);
        listed.push_back(std::move(object));
    }
    return written({{"file", file},
                    {"from", iso_date_text(from)},
                    {"days", days},
                    {"overdue", late},
                    {"occurrences", listed}});
}

// The history report carries no file or date keys, only the array in the order given.
std::string history_json(const std::vector<CompletionReport>& completions) {
    json listed = json::array();
    for (const CompletionReport& completion : completions) {
        listed.push_back({{"slot", completion.slot},
                          {"text", completion.text},
                          {"done", iso_date_text(completion.done)},
                          {"due", iso_date_text(completion.due)}});
    }
    return written({{"history", listed}});
}

std::string remind_json(std::string_view file, const platform::CalendarDate& date,
                        const ScreenReport& screen) {
    // The task stays null when the screen shows none. Only its slot, text, due date and days are
    // written; its reminder flag and tracking are not.
    json task = nullptr;
    if (screen.task) {
        task = {{"slot", screen.task->slot},
                {"text", screen.task->text},
                {"due", iso_date_text(screen.task->date)},
                {"days", screen.task->days}};
    }
    // read_error is null unless a schedule read failed.
    return written({{"file", file},
                    {"date", iso_date_text(date)},
                    {"screen", screen.screen},
                    {"read_error", screen.read_error ? json(*screen.read_error) : json(nullptr)},
                    {"message", screen.message},
                    {"task", task}});
}

std::string check_json(std::string_view file, const std::vector<std::string>& checked,
                       const std::vector<std::string>& problems) {
    // "ok" is derived rather than passed in: a single problem makes it false.
    return written(
        {{"file", file}, {"ok", problems.empty()}, {"checked", checked}, {"problems", problems}});
}

}  // namespace kv::formats
