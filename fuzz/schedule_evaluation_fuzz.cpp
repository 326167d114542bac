// Fuzz target: the schedule evaluation on any 1000 bytes and any calendar date from 1601 to
// 9999. It must end, and give three lines of exactly 30 characters: all blank when no entry
// falls due, otherwise "Next scheduled maintenance:", the text of the entry whose next
// occurrence is nearest (the lowest slot on a tie) and a line saying when, and the same lines
// every time for the same input.
//
// Input: the schedule record (its first 1000 bytes; a shorter input is filled with spaces),
// then year (2 bytes), month and day (1 byte each).
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "reminder/evaluate_schedule.h"

namespace {

using namespace kv;
using reminder::MESSAGE_LINE_LENGTH;

platform::CalendarDate any_date(fuzz::FuzzInput& input) {
    using namespace std::chrono;
    const int year_value = 1601 + input.take_u16() % (9999 - 1601 + 1);
    const unsigned month_value = 1 + input.take_byte() % 12;
    const year_month_day_last last{year{year_value} / month{month_value} / std::chrono::last};
    const unsigned day_value = 1 + input.take_byte() % static_cast<unsigned>(last.day());
    return {year_value, month_value, day_value};
}

bool is_blank(const std::string& line) { return line.find_first_not_of(' ') == std::string::npos; }

std::string padded(std::string text) {
    text.resize(MESSAGE_LINE_LENGTH, ' ');
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    std::array<unsigned char, reminder::SCHEDULE_RECORD_LENGTH> record;
    record.fill(' ');
    const std::string bytes = input.take_bytes(record.size());
    std::memcpy(record.data(), bytes.data(), bytes.size());
    const platform::CalendarDate today = any_date(input);

    const reminder::MessageLines lines = reminder::EVALUATE_SCHEDULE(today, record);
    for (const std::string* line : {&lines.line1, &lines.line2, &lines.line3}) {
        FUZZ_CHECK(line->size() == MESSAGE_LINE_LENGTH,
                   "a line of " + std::to_string(line->size()));
    }
    FUZZ_CHECK(reminder::EVALUATE_SCHEDULE(today, record) == lines, "different lines the 2nd time");

    // The entry that should have been chosen: the nearest occurrence, the lowest slot on a tie.
    std::optional<std::size_t> chosen;
    std::optional<reminder::NextOccurrence> nearest;
    for (std::size_t n = 1; n <= dbio::SCHEDULE_SLOT_COUNT; ++n) {
        const auto occurrence = reminder::next_occurrence(dbio::schedule_slot(record, n), today);
        if (occurrence && (!nearest || occurrence->days_until_due < nearest->days_until_due)) {
            nearest = occurrence;
            chosen = n;
        }
    }
    if (!chosen) {
        FUZZ_CHECK(is_blank(lines.line1) && is_blank(lines.line2) && is_blank(lines.line3),
                   "lines although no entry falls due: " + lines.line1 + "|" + lines.line2);
        return 0;
    }
    FUZZ_CHECK(nearest->days_until_due >= 0, "an occurrence before today");
    const auto entry = dbio::schedule_slot(record, *chosen);
    const std::string text(dbio::slot_field(entry, dbio::TASK_TEXT));
    FUZZ_CHECK(lines.line1 == padded("Next scheduled maintenance:"), "line 1: " + lines.line1);
    FUZZ_CHECK(lines.line2 == padded(text),
               "line 2 is not the text of slot " + std::to_string(*chosen) + ": " + lines.line2);
    FUZZ_CHECK(lines.line3.rfind("is due ", 0) == 0, "line 3: " + lines.line3);
    FUZZ_CHECK(lines.line3.find(nearest->DUE_DATE_TEXT) != std::string::npos,
               "line 3 without the due date " + nearest->DUE_DATE_TEXT + ": " + lines.line3);
    return 0;
}
