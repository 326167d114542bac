/*
 * Builds the text table of a schedule record: a fixed heading, then per slot a row with its
 * number, its task text converted from code page 437 to UTF-8, the interval, the due date, the
 * next occurrence from the reminder and, when tracking marks the slot overdue, since when.
 * format_schedule_table walks slots by 1-based number and pairs each with tracking[number - 1], so
 * the caller computes tracking for the same record and day first.
 */
#include "tools/schedule_table.h"

#include "formats/code_page_437.h"
#include "formats/schedule_text.h"
#include "reminder/evaluate_schedule.h"

namespace kv::tools {
namespace {

constexpr std::string_view HEADING =
    "slot  task text                  every  due       next occurrence\n";
constexpr std::string_view NOT_SHOWN = "-         not shown (no occurrence from today on)";
constexpr std::string_view NO_DUE_DATE = "-         not shown (no due date)";

// Pads on the left only; a longer text comes back whole, so a wide value pushes the later columns
// right.
std::string right_aligned(std::string text, std::size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

// Only 0 and 1 get words; a count of 35 reads "in 35 days".
std::string days_text(platform::DayNumber days) {
    if (days == 0) return "today";
    if (days == 1) return "tomorrow";
    return "in " + std::to_string(days) + " days";
}

std::string next_occurrence_text(dbio::ScheduleSlot slot, const platform::CalendarDate& today) {
    // A slot without a due date is answered here and is never passed to reminder::next_occurrence.
    if (dbio::has_no_due_date(slot)) return std::string(NO_DUE_DATE);
    const auto occurrence = reminder::next_occurrence(slot, today);
    if (!occurrence) return std::string(NOT_SHOWN);
    return occurrence->DUE_DATE_TEXT + "  " + days_text(occurrence->days_until_due);
}

std::string slot_row(std::size_t number, dbio::ScheduleSlot slot, const SlotTracking& tracking,
                     const platform::CalendarDate& today) {
    const dbio::SlotFields fields = dbio::slot_fields(slot);
    // Both optionals are read once overdue() holds, because slot_tracking sets overdue_since and
    // overdue_days together.
    const std::string overdue =
        tracking.overdue() ? "; " + overdue_text(*tracking.overdue_since, *tracking.overdue_days)
                           : "";
    return right_aligned(std::to_string(number), 4) + "  " + formats::cp437_to_utf8(fields.text) +
           "  " + right_aligned(formats::schedule_interval_text(fields.interval), 5) + "  " +
           formats::schedule_date_text(fields.due_date) + "  " + next_occurrence_text(slot, today) +
           overdue + "\n";
}

}  // namespace

std::size_t slots_in_use(const dbio::ScheduleBytes& record) {
    std::size_t count = 0;
    for (std::size_t number = 1; number <= dbio::SCHEDULE_SLOT_COUNT; ++number) {
        if (!dbio::is_empty_slot(dbio::schedule_slot(record, number))) ++count;
    }
    return count;
}

std::string format_schedule_table(const dbio::ScheduleBytes& record,
                                  const ScheduleTracking& tracking,
                                  const platform::CalendarDate& today, bool all_slots) {
    std::string table(HEADING);
    for (std::size_t number = 1; number <= dbio::SCHEDULE_SLOT_COUNT; ++number) {
        const dbio::ScheduleSlot slot = dbio::schedule_slot(record, number);
        if (all_slots || !dbio::is_empty_slot(slot)) {
            // Slot numbers start at 1 and the tracking array at 0, so slot 1 uses tracking[0].
            table += slot_row(number, slot, tracking[number - 1], today);
        }
    }
    return table;
}

}  // namespace kv::tools
