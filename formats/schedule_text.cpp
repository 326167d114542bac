/*
 * Converts a stored schedule record to an editable text form and back. Export writes a comment
 * header, then one aligned line per non-empty slot. It shows numbers and dates in readable form,
 * and falls back to quoted raw bytes when a stored field is not all digits. Import skips a byte
 * order mark, comments and blank lines, and rejects stray carriage returns. It then splits each
 * line into tokens and checks every field into its stored form, refusing a slot given twice. The
 * first error stops the import, with "line N:" in front of it. today_year is needed only to store
 * YYYY-MM-DD dates with a two-digit year.
 */
#include "formats/schedule_text.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "formats/byte_escape.h"
#include "formats/calendar_text.h"
#include "formats/decimal_number.h"
#include "formats/text_lines.h"

namespace kv::formats {
namespace {

using dbio::ScheduleBytes;
using dbio::ScheduleSlot;

// The lengths come from the stored field places, so the checks here match the record layout.
constexpr std::size_t SLOT_COUNT = dbio::SCHEDULE_SLOT_COUNT;
constexpr std::size_t TEXT_LENGTH = dbio::TASK_TEXT.length;
constexpr std::size_t INTERVAL_LENGTH = dbio::TASK_INTERVAL.length;
constexpr std::size_t DATE_LENGTH = dbio::TASK_DUE_DATE.length;

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
// Fields are separated by any run of spaces and tabs.
constexpr std::string_view FIELD_SEPARATORS = " \t";

// Every header line starts with '#', so importing an exported file skips the header.
constexpr std::string_view HEADER =
    "# kvdb schedule: one line per slot in use; slots not listed are empty.\n"
    "#   SLOT 1-25, \"TASK TEXT\" (up to 25 characters), EVERY (repeat interval in days, 0-999),\n"
    "#   DUE (first due date MM/DD/YY; 00/00/00 makes the reminder skip the slot), NEXT (kept,\n"
    "#   not used by the reminder). A value in double quotes is kept exactly as written;\n"
    "#   \\xHH in double quotes is the byte HH, \\\" a quote, \\\\ a backslash.\n"
    "#slot   task text                   every  due       next\n";

// Shorter numbers are padded on the left; longer ones are written in full.
constexpr std::size_t SLOT_COLUMN_WIDTH = 5;
constexpr std::size_t EVERY_COLUMN_WIDTH = 5;

using Field = Parsed<std::string>;

// ---- writing -------------------------------------------------------------------------------

bool is_all_digits(std::string_view text) {
    // An empty string counts as not all digits, so empty stored fields are written in quotes.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Uses the same escape form as read_quoted_string below, so quoted values read back with the
// escapes this format defines.
std::string quoted(std::string_view bytes) { return quote_bytes(bytes, EscapeForm::CP437); }

}  // namespace

// For example, stored "090" is written as 90. A stored interval that is not all digits is quoted
// so that import keeps it byte for byte.
std::string schedule_interval_text(std::string_view interval) {
    if (!is_all_digits(interval)) return quoted(interval);
    return std::to_string(std::stoul(std::string(interval)));
}

// The month, day and year pieces are cut from the stored digits at the dbio field places and
// joined with '/'. A date that is not all digits is quoted instead.
std::string schedule_date_text(std::string_view date) {
    if (!is_all_digits(date)) return quoted(date);
    const auto part = [date](dbio::FieldPlace place) {
        return std::string(date.substr(place.at, place.length));
    };
    return part(dbio::DATE_MONTH) + "/" + part(dbio::DATE_DAY) + "/" + part(dbio::DATE_YEAR);
}

namespace {

// Only pads; never truncates.
std::string right_aligned(std::string text, std::size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

// NEXT is always written, even when unset, so every exported line has five tokens.
std::string slot_line(std::size_t number, ScheduleSlot slot) {
    const dbio::SlotFields fields = dbio::slot_fields(slot);
    return right_aligned(std::to_string(number), SLOT_COLUMN_WIDTH) + "  " + quoted(fields.text) +
           "  " + right_aligned(schedule_interval_text(fields.interval), EVERY_COLUMN_WIDTH) +
           "  " + schedule_date_text(fields.due_date) + "  " + schedule_date_text(fields.next_due) +
           "\n";
}

// ---- reading -------------------------------------------------------------------------------

struct Token {
    bool quoted = false;
    // quoted separates a quoted "12" from a bare 12. The slot must be bare, and the text must be
    // quoted.
    std::string value;  // the bytes of a quoted string, or the word as written
};

// A token as a message quotes it: a quoted string in the schedule text's own escapes, a word
// as written with any byte a terminal would act on escaped.
std::string shown(const Token& token) {
    return token.quoted ? quoted(token.value) : "\"" + escape_for_message(token.value) + "\"";
}

// The whitespace-separated words and quoted strings of a line.
Parsed<std::vector<Token>> split_tokens(std::string_view line) {
    using Tokens = Parsed<std::vector<Token>>;
    std::vector<Token> tokens;
    // Leading spaces and tabs are skipped; a line of only separators yields no tokens.
    std::size_t at = line.find_first_not_of(FIELD_SEPARATORS);
    while (at != std::string_view::npos) {
        Token token;
        if (line[at] == '"') {
            // Reads the quoted string starting at this position. The result holds its unescaped
            // bytes and how many characters of the line it took up.
            auto string = read_quoted_string(line.substr(at), EscapeForm::CP437);
            if (!string) {
                // Field numbers count from 1, so the first token is reported as field 1.
                return Tokens::failure("field " + std::to_string(tokens.size() + 1) + ": " +
                                       string.error());
            }
            token.quoted = true;
            token.value = std::move(string.value().bytes);
            at += string.value().length;
            // Text glued to a closing quote, as in "abc"x, is refused instead of being split into
            // two tokens.
            if (at < line.size() && FIELD_SEPARATORS.find(line[at]) == std::string_view::npos) {
                return Tokens::failure("field " + std::to_string(tokens.size() + 1) +
                                       ": a space must follow the closing double quote");
            }
        } else {
            // end is npos for the last word; substr then takes the rest of the line, and at
            // becomes npos, which ends the loop.
            const std::size_t end = line.find_first_of(FIELD_SEPARATORS, at);
            token.value = std::string(line.substr(at, end - at));
            at = end;
        }
        tokens.push_back(std::move(token));
        if (at != std::string_view::npos) at = line.find_first_not_of(FIELD_SEPARATORS, at);
    }
    return Tokens::success(std::move(tokens));
}

Parsed<std::size_t> read_slot_number(const Token& token) {
    if (token.quoted || !is_all_digits(token.value)) {
        return Parsed<std::size_t>::failure("the slot " + shown(token) +
                                            " is not a number; slots are 1 to 25");
    }
    // parse_decimal is limited by SLOT_COUNT, so numbers above it fail.
    const auto number = parse_decimal(token.value, SLOT_COUNT);
    // Zero passes the parse but names no slot, so it is refused here.
    if (!number || number.value() == 0) {
        return Parsed<std::size_t>::failure("slot " + token.value +
                                            " does not exist; slots are 1 to 25");
    }
    return Parsed<std::size_t>::success(number.value());
}

// The length is counted in bytes after unescaping, so each \xHH counts as one.
Field read_task_text(const Token& token) {
    if (!token.quoted) {
        return Field::failure("the task text " + shown(token) + " must be in double quotes");
    }
    if (token.value.size() > TEXT_LENGTH) {
        return Field::failure("the task text is " + std::to_string(token.value.size()) +
                              " characters long; at most 25 fit");
    }
    return Field::success(token.value);
}

// A quoted interval or date is stored exactly as written: no padding, and it must fill the field.
Field read_quoted_field(const Token& token, std::size_t length, const char* what) {
    if (token.value.size() != length) {
        return Field::failure(std::string("the ") + what + " in double quotes must be exactly " +
                              std::to_string(length) + " characters, found " +
                              std::to_string(token.value.size()));
    }
    return Field::success(token.value);
}

Field read_interval(const Token& token) {
    if (token.quoted) return read_quoted_field(token, INTERVAL_LENGTH, "interval");
    if (!is_all_digits(token.value) || token.value.size() > INTERVAL_LENGTH) {
        return Field::failure("the interval " + shown(token) +
                              " is not 0 to 999 days; write 1 to 3 digits, or exactly 3 "
                              "characters in double quotes");
    }
    // Bare digits are left-padded with zeros to the field length; with a three-byte field, 7
    // becomes 007.
    return Field::success(std::string(INTERVAL_LENGTH - token.value.size(), '0') + token.value);
}

// Exactly NN/NN/NN, with two digits in each part.
bool is_plain_date(std::string_view text) {
    return text.size() == 8 && text[2] == '/' && text[5] == '/' &&
           is_all_digits(text.substr(0, 2)) && is_all_digits(text.substr(3, 2)) &&
           is_all_digits(text.substr(6, 2));
}

// Whether a date is written as a four-digit year and a '-'; YYYY-MM-DD is what it must then be.
bool starts_as_iso_date(std::string_view text) {
    // More than five characters must follow the four digits and dash. Such a token is then read
    // only as ISO and never falls back to MM/DD/YY.
    return text.size() > 5 && is_all_digits(text.substr(0, 4)) && text[4] == '-';
}

// A date written YYYY-MM-DD, as stored: MMDDYY, its two-digit year read back as the year
// written in today_year.
Field read_iso_date(const Token& token, const char* what, int today_year) {
    // Each error is prefixed with the field name, as in "the due date ...".
    const auto day = parse_iso_day(token.value);
    if (!day) return Field::failure(std::string("the ") + what + " " + day.error());
    auto stored = stored_due_date(day.value(), today_year);
    if (!stored) return Field::failure(std::string("the ") + what + " " + stored.error());
    return stored;
}

// The checks run in this order: quoted, then YYYY-MM-DD, then MM/DD/YY.
Field read_date(const Token& token, const char* what, int today_year) {
    if (token.quoted) return read_quoted_field(token, DATE_LENGTH, what);
    if (starts_as_iso_date(token.value)) return read_iso_date(token, what, today_year);
    if (!is_plain_date(token.value)) {
        return Field::failure(std::string("the ") + what + " " + shown(token) +
                              " is not a date MM/DD/YY or YYYY-MM-DD; write two digits each, or "
                              "exactly 6 characters in double quotes");
    }
    const std::string_view date = token.value;
    // The slashes are dropped: 01/05/26 is stored as 010526.
    return Field::success(std::string(date.substr(0, 2)) + std::string(date.substr(3, 2)) +
                          std::string(date.substr(6, 2)));
}

// A slot line read: the slot number and the four fields as they are stored (the task text
// without the spaces that fill it).
struct SlotLine {
    std::size_t number = 0;
    std::array<std::string, 4> fields;  // text, interval, due date, next due date
};

Parsed<SlotLine> read_slot_line(std::string_view line, int today_year) {
    using Result = Parsed<SlotLine>;
    const auto tokens = split_tokens(line);
    if (!tokens) return Result::failure(tokens.error());
    const std::vector<Token>& fields = tokens.value();
    // A slot line has five tokens, or four when NEXT is left out.
    if (fields.size() < 4 || fields.size() > 5) {
        return Result::failure(
            "a slot line is SLOT \"TASK TEXT\" EVERY DUE NEXT (NEXT may be "
            "left out); this line has " +
            std::to_string(fields.size()) + " fields");
    }
    const auto number = read_slot_number(fields[0]);
    if (!number) return Result::failure(number.error());
    SlotLine slot{number.value(), {}};
    // All four fields are read, but the loop below reports only the first failure in field order.
    // A missing NEXT is stored as dbio::UNSET_DATE.
    Field parts[] = {
        read_task_text(fields[1]),
        read_interval(fields[2]),
        read_date(fields[3], "due date", today_year),
        fields.size() == 5 ? read_date(fields[4], "next due date", today_year)
                           : Field::success(std::string(dbio::UNSET_DATE)),
    };
    for (std::size_t i = 0; i < slot.fields.size(); ++i) {
        if (!parts[i]) return Result::failure(parts[i].error());
        slot.fields[i] = std::move(parts[i]).value();
    }
    return Result::success(std::move(slot));
}

// A line is a comment only when '#' is its first non-blank character.
bool is_comment_or_blank(std::string_view line) {
    const auto first = line.find_first_not_of(FIELD_SEPARATORS);
    return first == std::string_view::npos || line[first] == '#';
}

// A carriage return left in a line after its line end was taken off (one CR before the LF is
// part of a CR LF line end): the file's lines end in CR CR LF, or it has a bare CR. Without this,
// the CR would be read as part of the last field and blamed on it.
std::optional<std::string> stray_carriage_return(std::string_view line) {
    // Only the first carriage return decides where the message says it is.
    const std::size_t at = line.find('\r');
    if (at == std::string_view::npos) return std::nullopt;
    const std::string where =
        at + 1 == line.size() ? "ends the line (CR CR LF line ends)" : "is inside the line";
    return "a stray carriage return (\\x0D) " + where +
           "; save the file with LF or CR LF line ends";
}

std::string at_line(std::size_t line_number, const std::string& message) {
    return "line " + std::to_string(line_number) + ": " + message;
}

}  // namespace

// Empty slots are left out. On import, slots not listed stay empty, so the round trip keeps them
// empty.
std::string export_schedule_text(dbio::ScheduleRecord record) {
    std::string text(HEADER);
    for (std::size_t number = 1; number <= SLOT_COUNT; ++number) {
        const ScheduleSlot slot = dbio::schedule_slot(record, number);
        if (!dbio::is_empty_slot(slot)) text += slot_line(number, slot);
    }
    return text;
}

// Slots not mentioned in the text are empty in the result; the old record is not merged in.
Parsed<ScheduleBytes> import_schedule_text(std::string_view text, int today_year) {
    if (text.starts_with(BYTE_ORDER_MARK)) text.remove_prefix(BYTE_ORDER_MARK.size());
    ScheduleBytes record = dbio::empty_schedule_record();
    // Indexed by slot number, 1 to 25. A 0 means the slot has not been seen, which is free because
    // line numbers start at 1.
    std::array<std::size_t, SLOT_COUNT + 1> line_of_slot{};
    const std::vector<std::string_view> lines = split_lines(text);
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::size_t line_number = index + 1;
        // Comment and blank lines are skipped before the carriage return check, so a CR there is
        // not an error.
        if (is_comment_or_blank(lines[index])) continue;
        if (const auto stray = stray_carriage_return(lines[index])) {
            return Parsed<ScheduleBytes>::failure(at_line(line_number, *stray));
        }
        const auto slot = read_slot_line(lines[index], today_year);
        if (!slot) return Parsed<ScheduleBytes>::failure(at_line(line_number, slot.error()));
        const std::size_t number = slot.value().number;
        if (line_of_slot[number] != 0) {
            return Parsed<ScheduleBytes>::failure(at_line(
                line_number, "slot " + std::to_string(number) + " is already given on line " +
                                 std::to_string(line_of_slot[number])));
        }
        line_of_slot[number] = line_number;
        const auto& [text, interval, due_date, next_due] = slot.value().fields;
        // The four fields are already in stored form; put_slot writes them into the slot's place
        // in the record.
        dbio::put_slot(record, number, {text, interval, due_date, next_due});
    }
    return Parsed<ScheduleBytes>::success(record);
}

}  // namespace kv::formats
