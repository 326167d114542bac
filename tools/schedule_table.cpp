#include "tools/schedule_table.h"

#include "formats/code_page_437.h"
#include "reminder/evaluate_schedule.h"
#include "tools/schedule_record.h"

namespace kv::tools {
namespace {

constexpr std::size_t TEXT_LENGTH = reminder::TASK_TEXT_LENGTH;
constexpr std::size_t INTERVAL_AT = TEXT_LENGTH, INTERVAL_LENGTH = 3;
constexpr std::size_t DUE_AT = INTERVAL_AT + INTERVAL_LENGTH, DATE_LENGTH = 6;

constexpr std::string_view HEADING =
    "slot  task text                  every  due       next occurrence\n";
constexpr std::string_view NOT_SHOWN = "-         not shown (no occurrence from today on)";
constexpr std::string_view NO_DUE_DATE = "-         not shown (no due date)";

std::string right_aligned(std::string text, std::size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

std::string_view field(formats::ScheduleSlot slot, std::size_t at, std::size_t length) {
    return std::string_view(reinterpret_cast<const char*>(slot.data()) + at, length);
}

std::string days_text(platform::DayNumber days) {
    if (days == 0) return "today";
    if (days == 1) return "tomorrow";
    return "in " + std::to_string(days) + " days";
}

std::string next_occurrence_text(formats::ScheduleSlot slot, const platform::CalendarDate& today) {
    if (reminder::is_empty_entry(slot)) return std::string(NO_DUE_DATE);
    const auto occurrence = reminder::next_occurrence(slot, today);
    if (!occurrence) return std::string(NOT_SHOWN);
    return occurrence->DUE_DATE_TEXT + "  " + days_text(occurrence->days_until_due);
}

std::string slot_row(std::size_t number, formats::ScheduleSlot slot,
                     const platform::CalendarDate& today) {
    return right_aligned(std::to_string(number), 4) + "  " +
           formats::cp437_to_utf8(field(slot, 0, TEXT_LENGTH)) + "  " +
           right_aligned(formats::schedule_interval_text(field(slot, INTERVAL_AT, INTERVAL_LENGTH)),
                         5) +
           "  " + formats::schedule_date_text(field(slot, DUE_AT, DATE_LENGTH)) + "  " +
           next_occurrence_text(slot, today) + "\n";
}

}  // namespace

std::size_t slots_in_use(const formats::ScheduleBytes& record) {
    std::size_t count = 0;
    for (std::size_t number = 1; number <= reminder::SCHEDULE_ENTRY_COUNT; ++number) {
        if (!formats::is_empty_slot(schedule_slot(record, number))) ++count;
    }
    return count;
}

std::string format_schedule_table(const formats::ScheduleBytes& record,
                                  const platform::CalendarDate& today, bool all_slots) {
    std::string table(HEADING);
    for (std::size_t number = 1; number <= reminder::SCHEDULE_ENTRY_COUNT; ++number) {
        const formats::ScheduleSlot slot = schedule_slot(record, number);
        if (all_slots || !formats::is_empty_slot(slot)) table += slot_row(number, slot, today);
    }
    return table;
}

}  // namespace kv::tools
