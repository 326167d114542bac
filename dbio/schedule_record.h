// The schedule record: the one record the reminder reads, and the one description of its bytes
// for every program that reads, writes or shows it.
//
//   key   16 spaces (the group), then the name "SETUP" and 29 spaces
//   data  1000 bytes: 25 slots of 40 bytes, slot 1 first. Each slot:
//           bytes  1-25  TASK_TEXT      the task text in code page 437, filled with spaces
//           bytes 26-28  TASK_INTERVAL  the repeat interval in days, digit characters
//           bytes 29-34  TASK_DUE_DATE  month, day and two-digit year (MMDDYY), digit characters
//           bytes 35-40  TASK_NEXT_DUE  MMDDYY; kept, never read by the reminder
//
// A date of "000000" is unset; a slot whose due date is unset has no due date, and the reminder
// skips it. The empty slot, which a new schedule holds in every slot and clearing a slot
// writes, is 25 spaces, "000", "000000" and "000000".
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "dbio/db_record.h"

namespace kv::dbio {

inline constexpr std::string_view SCHEDULE_RECORD_NAME = "SETUP";

// The key of the schedule record: 16 spaces, "SETUP", 29 spaces.
inline constexpr std::array<char, DB_KEY_LENGTH> SCHEDULE_RECORD_KEY_BYTES = [] {
    std::array<char, DB_KEY_LENGTH> key{};
    key.fill(' ');
    for (std::size_t i = 0; i < SCHEDULE_RECORD_NAME.size(); ++i) {
        key[DB_KEY_NAME_OFFSET + i] = SCHEDULE_RECORD_NAME[i];
    }
    return key;
}();
inline constexpr std::string_view SCHEDULE_RECORD_KEY{SCHEDULE_RECORD_KEY_BYTES.data(),
                                                      SCHEDULE_RECORD_KEY_BYTES.size()};
static_assert(SCHEDULE_RECORD_NAME.size() <= DB_KEY_NAME_LENGTH);
static_assert(SCHEDULE_RECORD_KEY.find_first_not_of(' ') == 16 &&
                  SCHEDULE_RECORD_KEY.substr(16, 5) == "SETUP" &&
                  SCHEDULE_RECORD_KEY.find_last_not_of(' ') == 20,
              "16 spaces, SETUP, 29 spaces");

inline constexpr std::size_t SCHEDULE_SLOT_COUNT = 25;
inline constexpr std::size_t SCHEDULE_SLOT_LENGTH = 40;
inline constexpr std::size_t SCHEDULE_RECORD_LENGTH = 1000;
static_assert(SCHEDULE_SLOT_COUNT * SCHEDULE_SLOT_LENGTH == SCHEDULE_RECORD_LENGTH);
static_assert(SCHEDULE_RECORD_LENGTH == DB_DATA_MAX, "the schedule fills a record's data");

// Where a field lies: its first byte, counted from 0, and its length.
struct FieldPlace {
    std::size_t at;
    std::size_t length;
};

// The fields of a slot.
inline constexpr FieldPlace TASK_TEXT{0, 25};
inline constexpr FieldPlace TASK_INTERVAL{25, 3};
inline constexpr FieldPlace TASK_DUE_DATE{28, 6};
inline constexpr FieldPlace TASK_NEXT_DUE{34, 6};
static_assert(TASK_TEXT.at == 0 && TASK_TEXT.at + TASK_TEXT.length == TASK_INTERVAL.at);
static_assert(TASK_INTERVAL.at + TASK_INTERVAL.length == TASK_DUE_DATE.at);
static_assert(TASK_DUE_DATE.at + TASK_DUE_DATE.length == TASK_NEXT_DUE.at);
static_assert(TASK_NEXT_DUE.at + TASK_NEXT_DUE.length == SCHEDULE_SLOT_LENGTH);

inline constexpr std::size_t TASK_TEXT_LENGTH = TASK_TEXT.length;

// The parts of a date field MMDDYY, counted from the start of the field.
inline constexpr FieldPlace DATE_MONTH{0, 2};
inline constexpr FieldPlace DATE_DAY{2, 2};
inline constexpr FieldPlace DATE_YEAR{4, 2};
static_assert(DATE_YEAR.at + DATE_YEAR.length == TASK_DUE_DATE.length);
static_assert(TASK_DUE_DATE.length == TASK_NEXT_DUE.length);

inline constexpr std::string_view UNSET_DATE = "000000";
static_assert(UNSET_DATE.size() == TASK_DUE_DATE.length);

// The schedule record's data, and read-only views of it and of one slot.
using ScheduleBytes = std::array<unsigned char, SCHEDULE_RECORD_LENGTH>;
using ScheduleRecord = std::span<const unsigned char, SCHEDULE_RECORD_LENGTH>;
using ScheduleSlot = std::span<const unsigned char, SCHEDULE_SLOT_LENGTH>;

// The four fields of a slot as characters.
struct SlotFields {
    std::string_view text;
    std::string_view interval;
    std::string_view due_date;
    std::string_view next_due;
};

// The empty slot's fields (the text is filled with spaces when written).
inline constexpr SlotFields EMPTY_SLOT{"", "000", UNSET_DATE, UNSET_DATE};

// Slot n (1..25) of a record, as a view of its 40 bytes. Throws std::out_of_range for any other
// n.
ScheduleSlot schedule_slot(ScheduleRecord record, std::size_t n);

// One field of a slot (a slot field above), as the characters stored there.
std::string_view slot_field(ScheduleSlot slot, FieldPlace field);

// The four fields of a slot, viewing the slot's bytes (the text with its trailing spaces).
SlotFields slot_fields(ScheduleSlot slot);

// True when the slot's due date is unset ("000000"): the reminder skips the slot.
bool has_no_due_date(ScheduleSlot slot);

// True when the slot holds exactly the empty slot.
bool is_empty_slot(ScheduleSlot slot);

// Writes the fields into slot n (1..25) of the record: the text filled with spaces to its 25
// bytes, the interval and both dates exactly as given. The fields may view the record itself
// (a slot's fields with one of them replaced). Throws std::out_of_range for a slot other than
// 1..25, and std::invalid_argument for a text longer than 25 bytes or an interval or date of
// another length than its field's; the record is unchanged then.
void put_slot(ScheduleBytes& record, std::size_t n, const SlotFields& fields);

// A record of 25 empty slots.
ScheduleBytes empty_schedule_record();

}  // namespace kv::dbio
