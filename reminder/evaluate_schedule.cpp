// The schedule evaluation: each entry's next occurrence and the message lines of the nearest.
#include "reminder/evaluate_schedule.h"

#include <string_view>

#include "dbio/schedule_year.h"

namespace kv::reminder {

namespace {

using platform::DayNumber;

// Starting best for CHOOSE_ENTRY, far beyond any day count a two-digit-year date can reach, so the
// first entry that falls due replaces it.
constexpr DayNumber NONE_CHOSEN_DAYS = 9999999;
// Counts of 1000 or more don't fit the three-digit field, so due_line leaves the count out: 999
// still shows, 1000 gives "is due on".
constexpr DayNumber FIRST_DAY_COUNT_TOO_WIDE_TO_SHOW = 1000;

constexpr std::string_view NEXT_SCHEDULED_TEXT = "Next scheduled maintenance:";
constexpr std::string_view DUE_TOMORROW_TEXT = "is due Tomorrow-";
constexpr std::string_view DUE_TODAY_TEXT = "is due Today-";
constexpr std::string_view DUE_IN_TEXT = "is due in ";
constexpr std::string_view DAYS_ON_TEXT = " days on ";
constexpr std::string_view DUE_ON_TEXT = "is due on ";

// One part (month, day or year) of the entry's TASK_DUE_DATE.
unsigned due_date_part(SCHEDULE_ENTRY entry, dbio::FieldPlace part) {
    // part.at and part.length select the month, day or year characters inside the due date field.
    const std::string_view due_date = dbio::slot_field(entry, dbio::TASK_DUE_DATE);
    return platform::digit_field_value(due_date.substr(part.at, part.length));
}

DayNumber today_day_number(const platform::CalendarDate& today) {
    return platform::day_number(today.year, today.month, today.day);
}

// The entry's base: its TASK_DUE_DATE with the year placed in today's window.
DayNumber base_day_number(SCHEDULE_ENTRY entry, int today_year) {
    const unsigned month = due_date_part(entry, dbio::DATE_MONTH);
    const unsigned day = due_date_part(entry, dbio::DATE_DAY);
    const unsigned year = due_date_part(entry, dbio::DATE_YEAR);
    // Month and day go to day_number unchecked, so values such as day 00 or month 13 become
    // whatever date day_number makes of them.
    return platform::day_number(dbio::window_year(year, today_year), month, day);
}

// The first of base, base + interval, base + 2 * interval, ... that is not before today, or
// nothing when it lies past the horizon (or never comes, the interval being 0).
std::optional<DayNumber> first_candidate_from(DayNumber base, DayNumber interval, DayNumber today) {
    // A base today or ahead is the answer itself, whatever the interval and without the horizon
    // check.
    if (base >= today) return base;
    if (interval == 0) return std::nullopt;
    // Ceiling division gives the fewest steps reaching today: base today - 30 with interval 7
    // takes (30 + 6) / 7 = 5 steps, landing on today + 5.
    const DayNumber steps = (today - base + interval - 1) / interval;
    const DayNumber candidate = base + steps * interval;
    // The horizon counts from base, not today: base today - 1826 with interval 7 takes 261 steps
    // to base + 1827, one day too far.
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
    // due_line passes only counts below 1000; the last digit is written before the zero check, so
    // 0 gives "  0" and 42 gives " 42".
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
    // resize both pads and cuts to 30: "is due in " + 3 digits + " days on " + "MM/DD/YY" is
    // exactly 10 + 3 + 9 + 8 = 30 characters.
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
    return platform::digit_field_value(dbio::slot_field(entry, dbio::TASK_INTERVAL));
}

DayNumber due_day_number(SCHEDULE_ENTRY entry, const platform::CalendarDate& today) {
    return base_day_number(entry, today.year);
}

MessageLines compose_lines(SCHEDULE_ENTRY entry, const NextOccurrence& occurrence) {
    MessageLines lines;
    lines.line1 = padded_to_line(std::string(NEXT_SCHEDULED_TEXT));
    lines.line2 = padded_to_line(std::string(dbio::slot_field(entry, dbio::TASK_TEXT)));
    lines.line3 = due_line(occurrence);
    return lines;
}

std::optional<NextOccurrence> next_occurrence(SCHEDULE_ENTRY entry,
                                              const platform::CalendarDate& today) {
    // Only the exact "000000" due date marks an empty entry; a due date of spaces also reads as
    // zeros but is still evaluated.
    if (dbio::has_no_due_date(entry)) return std::nullopt;
    const DayNumber today_number = today_day_number(today);
    const DayNumber interval = task_interval_days(entry);
    const std::optional<DayNumber> day =
        first_candidate_from(base_day_number(entry, today.year), interval, today_number);
    if (!day) return std::nullopt;
    // days_until_due is never negative, since the candidate is never before today.
    return NextOccurrence{*day, *day - today_number, due_date_text(*day)};
}

std::vector<NextOccurrence> occurrences_within(SCHEDULE_ENTRY entry,
                                               const platform::CalendarDate& today,
                                               DayNumber days) {
    std::vector<NextOccurrence> found;
    const std::optional<NextOccurrence> first = next_occurrence(entry, today);
    if (!first) return found;
    // Today's day number is recovered from the first occurrence rather than recomputed from the
    // date.
    const DayNumber today_number = first->day - first->days_until_due;
    const DayNumber horizon = base_day_number(entry, today.year) + HORIZON_DAYS;
    const DayNumber interval = task_interval_days(entry);
    // The window end today_number + days is exclusive; with interval 0 the loop stops after its
    // one occurrence, which would otherwise repeat forever.
    for (DayNumber day = first->day; day < today_number + days; day += interval) {
        if (day > horizon) break;
        found.push_back({day, day - today_number, due_date_text(day)});
        if (interval == 0) break;
    }
    return found;
}

std::optional<ChosenEntry> CHOOSE_ENTRY(const platform::CalendarDate& today,
                                        ScheduleRecord record) {
    std::optional<ChosenEntry> chosen;
    DayNumber BEST_DAYS = NONE_CHOSEN_DAYS;
    for (std::size_t n = 1; n <= dbio::SCHEDULE_SLOT_COUNT; ++n) {
        const std::optional<NextOccurrence> occurrence =
            next_occurrence(dbio::schedule_slot(record, n), today);
        // >= keeps an earlier, lower-numbered slot on a tie, since slots are visited in ascending
        // order from 1.
        if (!occurrence || occurrence->days_until_due >= BEST_DAYS) continue;
        BEST_DAYS = occurrence->days_until_due;
        chosen = ChosenEntry{n, *occurrence};
    }
    return chosen;
}

MessageLines EVALUATE_SCHEDULE(const platform::CalendarDate& today, ScheduleRecord record) {
    const std::optional<ChosenEntry> chosen = CHOOSE_ENTRY(today, record);
    // A default MessageLines is three lines of 30 spaces.
    if (!chosen) return MessageLines{};
    return compose_lines(dbio::schedule_slot(record, chosen->number), chosen->occurrence);
}

}  // namespace kv::reminder
