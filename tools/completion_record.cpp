/*
 * Builds and parses fixed-width history records. The key holds the day done as eight digits and a
 * ten-digit sequence. The data holds the slot, the padded task text and interval, the done and due
 * dates, and a T or E marker. read_completion checks every field of both before returning a
 * Completion.
 */
#include "tools/completion_record.h"

#include <algorithm>
#include <cstdio>

#include "dbio/kvdb_records.h"
#include "formats/calendar_text.h"

namespace kv::tools {
namespace {

// The data offsets follow from these widths: the slot is at 0 and the text at 2, then come the
// interval, done, due and the one-byte marker, which ends exactly at COMPLETION_DATA_LENGTH.
constexpr std::size_t DATE_LENGTH = 8;
constexpr std::size_t SEQUENCE_LENGTH = 10;
constexpr std::size_t SLOT_LENGTH = 2;
constexpr std::size_t TEXT_AT = SLOT_LENGTH;
constexpr std::size_t INTERVAL_AT = TEXT_AT + dbio::TASK_TEXT.length;
constexpr std::size_t DONE_AT = INTERVAL_AT + dbio::TASK_INTERVAL.length;
constexpr std::size_t DUE_AT = DONE_AT + DATE_LENGTH;
constexpr std::size_t MARKER_AT = DUE_AT + DATE_LENGTH;
static_assert(MARKER_AT + 1 == COMPLETION_DATA_LENGTH);

constexpr char TRACKING = 'T';
constexpr char ENDED = 'E';

// Where the key's own part (bytes 25-50) begins.
constexpr std::size_t KEY_REST_AT = dbio::DB_KEY_NAME_OFFSET + dbio::DB_KEY_NAME_LENGTH;

std::string date_digits(const platform::CalendarDate& date) {
    char text[16];
    // Taking the year modulo 10000 keeps it at four digits; 2026-03-01 gives "20260301".
    std::snprintf(text, sizeof text, "%04d%02u%02u", date.year % 10000, date.month, date.day);
    return text;
}

bool all_digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

unsigned long long digits_value(std::string_view digits) {
    unsigned long long value = 0;
    // Every caller checks for digits first and passes at most ten, whose value fits in unsigned
    // long long.
    for (const char c : digits) value = value * 10 + static_cast<unsigned>(c - '0');
    return value;
}

std::optional<platform::CalendarDate> date_of_digits(std::string_view digits) {
    if (digits.size() != DATE_LENGTH || !all_digits(digits)) return std::nullopt;
    const platform::CalendarDate date{static_cast<int>(digits_value(digits.substr(0, 4))),
                                      static_cast<unsigned>(digits_value(digits.substr(4, 2))),
                                      static_cast<unsigned>(digits_value(digits.substr(6, 2)))};
    if (!formats::is_calendar_date(date.year, date.month, date.day)) return std::nullopt;
    return date;
}

}  // namespace

Completion completion_of(dbio::ScheduleSlot slot, std::size_t n, const platform::CalendarDate& done,
                         const platform::CalendarDate& due) {
    const dbio::SlotFields fields = dbio::slot_fields(slot);
    // The sequence of 0 here is replaced by add_completion with the next number.
    return {0, n, std::string(fields.text), std::string(fields.interval), done, due, true};
}

std::string completion_key(const Completion& completion) {
    char sequence[32];
    std::snprintf(sequence, sizeof sequence, "%010llu",
                  static_cast<unsigned long long>(completion.sequence));
    // With done 2026-03-01 and sequence 42, the key's own part is "20260301" then "0000000042", so
    // keys sort by day done and then by sequence.
    return dbio::kvdb_record_key(dbio::KVDB_HISTORY_NAME, date_digits(completion.done) + sequence);
}

std::string completion_data(const Completion& completion) {
    char slot[8];
    // Only the last two digits of the slot are kept, so the field is always two bytes.
    std::snprintf(slot, sizeof slot, "%02zu", completion.slot % 100);
    std::string data = slot;
    data += completion.text;
    // resize pads with spaces or cuts a longer text, so the interval always starts at INTERVAL_AT,
    // and the next resize puts the done date at DONE_AT.
    data.resize(INTERVAL_AT, ' ');
    data += completion.interval;
    data.resize(DONE_AT, ' ');
    data += date_digits(completion.done);
    data += date_digits(completion.due);
    data += completion.tracking ? TRACKING : ENDED;
    return data;
}

std::string first_completion_key() { return dbio::kvdb_record_key(dbio::KVDB_HISTORY_NAME); }

bool is_completion_key(std::string_view key) {
    return key.size() == dbio::DB_KEY_LENGTH && dbio::is_kvdb_record_key(key) &&
           key.substr(dbio::DB_KEY_NAME_OFFSET, dbio::DB_KEY_NAME_LENGTH) ==
               dbio::KVDB_HISTORY_NAME;
}

std::uint64_t completion_key_sequence(std::string_view key) {
    // A key that is too short, or whose sequence holds a non-digit, counts as 0, which never
    // raises highest_sequence.
    if (key.size() < KEY_REST_AT + DATE_LENGTH + SEQUENCE_LENGTH) return 0;
    const std::string_view sequence = key.substr(KEY_REST_AT + DATE_LENGTH, SEQUENCE_LENGTH);
    return all_digits(sequence) ? digits_value(sequence) : 0;
}

std::optional<Completion> read_completion(std::string_view key, std::string_view data) {
    if (!is_completion_key(key) || data.size() != COMPLETION_DATA_LENGTH) return std::nullopt;
    const std::string_view key_date = key.substr(KEY_REST_AT, DATE_LENGTH);
    const std::string_view sequence = key.substr(KEY_REST_AT + DATE_LENGTH, SEQUENCE_LENGTH);
    const std::string_view slot = data.substr(0, SLOT_LENGTH);
    if (!all_digits(sequence) || !all_digits(slot)) return std::nullopt;
    // Everything after the sequence must be blank, or the key is not read as a completion.
    if (key.find_first_not_of(' ', KEY_REST_AT + DATE_LENGTH + SEQUENCE_LENGTH) !=
        std::string_view::npos) {
        return std::nullopt;
    }
    const auto done = date_of_digits(data.substr(DONE_AT, DATE_LENGTH));
    const auto due = date_of_digits(data.substr(DUE_AT, DATE_LENGTH));
    const char marker = data[MARKER_AT];
    const std::size_t number = digits_value(slot);
    // The date in the key must equal the done date in the data. The slot must lie from 1 to
    // SCHEDULE_SLOT_COUNT, and the marker must be T or E.
    if (!done || !due || key_date != data.substr(DONE_AT, DATE_LENGTH) || number == 0 ||
        number > dbio::SCHEDULE_SLOT_COUNT || (marker != TRACKING && marker != ENDED)) {
        return std::nullopt;
    }
    // The text and interval keep their full field width, trailing spaces included; only a T marker
    // means tracking.
    return Completion{digits_value(sequence),
                      number,
                      std::string(data.substr(TEXT_AT, dbio::TASK_TEXT.length)),
                      std::string(data.substr(INTERVAL_AT, dbio::TASK_INTERVAL.length)),
                      *done,
                      *due,
                      marker == TRACKING};
}

}  // namespace kv::tools
