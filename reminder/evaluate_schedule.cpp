// The schedule evaluation: each entry's next occurrence and the message lines of the nearest.
#include "reminder/evaluate_schedule.h"

#include <stdexcept>
#include <string_view>

namespace kv::reminder {

namespace {

using platform::DayNumber;

// Field layout of a SCHEDULE_ENTRY, offsets counted from 0.
constexpr std::size_t TASK_TEXT_AT = 0;
constexpr std::size_t TASK_INTERVAL_AT = 25, TASK_INTERVAL_WIDTH = 3;
constexpr std::size_t TASK_DUE_DATE_AT = 28, TASK_DUE_DATE_WIDTH = 6;
constexpr std::size_t DUE_MONTH_AT = 28, DUE_DAY_AT = 30, DUE_YEAR_AT = 32, DATE_PART_WIDTH = 2;
constexpr std::size_t TASK_NEXT_DUE_AT = 34, TASK_NEXT_DUE_WIDTH = 6;
static_assert(TASK_TEXT_AT + TASK_TEXT_LENGTH == TASK_INTERVAL_AT);
static_assert(TASK_INTERVAL_AT + TASK_INTERVAL_WIDTH == TASK_DUE_DATE_AT);
static_assert(DUE_MONTH_AT == TASK_DUE_DATE_AT &&
              DUE_YEAR_AT + DATE_PART_WIDTH == TASK_NEXT_DUE_AT);
static_assert(TASK_NEXT_DUE_AT + TASK_NEXT_DUE_WIDTH == SCHEDULE_ENTRY_LENGTH);
static_assert(SCHEDULE_ENTRY_COUNT * SCHEDULE_ENTRY_LENGTH == SCHEDULE_RECORD_LENGTH);

constexpr std::string_view EMPTY_DUE_DATE = "000000";

// Two-digit years lie within this many years before and after today's year.
constexpr int WINDOW_YEARS_BEFORE = 50;
constexpr int YEARS_IN_CENTURY = 100;
constexpr int CENTURY_OF_TWO_DIGIT_YEARS = 1900;

constexpr DayNumber NONE_CHOSEN_DAYS = 9999999;
constexpr DayNumber FIRST_DAY_COUNT_TOO_WIDE_TO_SHOW = 1000;

constexpr std::string_view NEXT_SCHEDULED_TEXT = "Next scheduled maintenance:";
constexpr std::string_view DUE_TOMORROW_TEXT = "is due Tomorrow-";
constexpr std::string_view DUE_TODAY_TEXT = "is due Today-";
constexpr std::string_view DUE_IN_TEXT = "is due in ";
constexpr std::string_view DAYS_ON_TEXT = " days on ";
constexpr std::string_view DUE_ON_TEXT = "is due on ";

std::string_view field(SCHEDULE_ENTRY entry, std::size_t at, std::size_t width) {
    return {reinterpret_cast<const char*>(entry.data()) + at, width};
}

unsigned field_value(SCHEDULE_ENTRY entry, std::size_t at, std::size_t width) {
    return platform::digit_field_value(field(entry, at, width));
}

DayNumber today_day_number(const platform::CalendarDate& today) {
    return platform::day_number(today.year, today.month, today.day);
}

// The entry's base: its TASK_DUE_DATE with the year placed in today's window.
DayNumber base_day_number(SCHEDULE_ENTRY entry, int today_year) {
    const unsigned month = field_value(entry, DUE_MONTH_AT, DATE_PART_WIDTH);
    const unsigned day = field_value(entry, DUE_DAY_AT, DATE_PART_WIDTH);
    const unsigned year = field_value(entry, DUE_YEAR_AT, DATE_PART_WIDTH);
    return platform::day_number(window_year(year, today_year), month, day);
}

// The first of base, base + interval, base + 2 * interval, ... that is not before today, or
// nothing when it lies past the horizon (or never comes, the interval being 0).
std::optional<DayNumber> first_candidate_from(DayNumber base, DayNumber interval, DayNumber today) {
    if (base >= today) return base;
    if (interval == 0) return std::nullopt;
    const DayNumber steps = (today - base + interval - 1) / interval;
    const DayNumber candidate = base + steps * interval;
    if (candidate > base + HORIZON_DAYS) return std::nullopt;
    return candidate;
}

// "MM/DD/YY" of a day number, the year being the last two digits of the four-digit year.
std::string due_date_text(DayNumber day) {
    const std::string yyyymmdd = platform::eight_digit_date(day);
    return yyyymmdd.substr(4, 2) + "/" + yyyymmdd.substr(6, 2) + "/" + yyyymmdd.substr(2, 2);
}

// The last three digits of a count, leading zeros shown as spaces (the last digit always shows).
std::string zero_suppressed_three_digits(DayNumber count) {
    DayNumber rest = count % 1000;
    std::string digits(3, ' ');
    for (std::size_t position = 3; position-- > 0;) {
        digits[position] = static_cast<char>('0' + rest % 10);
        rest /= 10;
        if (rest == 0) break;
    }
    return digits;
}

std::string padded_to_line(std::string text) {
    text.resize(MESSAGE_LINE_LENGTH, ' ');
    return text;
}

std::string due_line(const NextOccurrence& occurrence) {
    const DayNumber days = occurrence.days_until_due;
    const std::string& date = occurrence.DUE_DATE_TEXT;
    if (days == 1) return padded_to_line(std::string(DUE_TOMORROW_TEXT) + date);
    if (days == 0) return padded_to_line(std::string(DUE_TODAY_TEXT) + date);
    if (days >= FIRST_DAY_COUNT_TOO_WIDE_TO_SHOW) {
        return padded_to_line(std::string(DUE_ON_TEXT) + date);
    }
    return padded_to_line(std::string(DUE_IN_TEXT) + zero_suppressed_three_digits(days) +
                          std::string(DAYS_ON_TEXT) + date);
}

}  // namespace

DayNumber task_interval_days(SCHEDULE_ENTRY entry) {
    return field_value(entry, TASK_INTERVAL_AT, TASK_INTERVAL_WIDTH);
}

DayNumber due_day_number(SCHEDULE_ENTRY entry, const platform::CalendarDate& today) {
    return base_day_number(entry, today.year);
}

MessageLines compose_lines(SCHEDULE_ENTRY entry, const NextOccurrence& occurrence) {
    MessageLines lines;
    lines.line1 = padded_to_line(std::string(NEXT_SCHEDULED_TEXT));
    lines.line2 = padded_to_line(std::string(field(entry, TASK_TEXT_AT, TASK_TEXT_LENGTH)));
    lines.line3 = due_line(occurrence);
    return lines;
}

SCHEDULE_ENTRY schedule_entry(ScheduleRecord record, std::size_t n) {
    if (n < 1 || n > SCHEDULE_ENTRY_COUNT) throw std::out_of_range("schedule entry number");
    return SCHEDULE_ENTRY{record.data() + (n - 1) * SCHEDULE_ENTRY_LENGTH, SCHEDULE_ENTRY_LENGTH};
}

bool is_empty_entry(SCHEDULE_ENTRY entry) {
    return field(entry, TASK_DUE_DATE_AT, TASK_DUE_DATE_WIDTH) == EMPTY_DUE_DATE;
}

int window_year(unsigned two_digit_year, int today_year) {
    const int earliest = today_year - WINDOW_YEARS_BEFORE;
    const int offset = CENTURY_OF_TWO_DIGIT_YEARS + static_cast<int>(two_digit_year) - earliest;
    const int offset_in_window = (offset % YEARS_IN_CENTURY + YEARS_IN_CENTURY) % YEARS_IN_CENTURY;
    return earliest + offset_in_window;
}

std::optional<NextOccurrence> next_occurrence(SCHEDULE_ENTRY entry,
                                              const platform::CalendarDate& today) {
    if (is_empty_entry(entry)) return std::nullopt;
    const DayNumber today_number = today_day_number(today);
    const DayNumber interval = task_interval_days(entry);
    const std::optional<DayNumber> day =
        first_candidate_from(base_day_number(entry, today.year), interval, today_number);
    if (!day) return std::nullopt;
    return NextOccurrence{*day, *day - today_number, due_date_text(*day)};
}

std::vector<NextOccurrence> occurrences_within(SCHEDULE_ENTRY entry,
                                               const platform::CalendarDate& today, DayNumber days) {
    std::vector<NextOccurrence> found;
    const std::optional<NextOccurrence> first = next_occurrence(entry, today);
    if (!first) return found;
    const DayNumber today_number = first->day - first->days_until_due;
    const DayNumber horizon = base_day_number(entry, today.year) + HORIZON_DAYS;
    const DayNumber interval = task_interval_days(entry);
    for (DayNumber day = first->day; day < today_number + days; day += interval) {
        if (day > horizon) break;
        found.push_back({day, day - today_number, due_date_text(day)});
        if (interval == 0) break;
    }
    return found;
}

std::optional<ChosenEntry> CHOOSE_ENTRY(const platform::CalendarDate& today, ScheduleRecord record) {
    std::optional<ChosenEntry> chosen;
    DayNumber BEST_DAYS = NONE_CHOSEN_DAYS;
    for (std::size_t n = 1; n <= SCHEDULE_ENTRY_COUNT; ++n) {
        const std::optional<NextOccurrence> occurrence =
            next_occurrence(schedule_entry(record, n), today);
        if (!occurrence || occurrence->days_until_due >= BEST_DAYS) continue;
        BEST_DAYS = occurrence->days_until_due;
        chosen = ChosenEntry{n, *occurrence};
    }
    return chosen;
}

MessageLines EVALUATE_SCHEDULE(const platform::CalendarDate& today, ScheduleRecord record) {
    const std::optional<ChosenEntry> chosen = CHOOSE_ENTRY(today, record);
    if (!chosen) return MessageLines{};
    return compose_lines(schedule_entry(record, chosen->number), chosen->occurrence);
}

}  // namespace kv::reminder
