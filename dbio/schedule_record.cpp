// The schedule record's slots, read and written field by field.
#include "dbio/schedule_record.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace kv::dbio {
namespace {

using SlotBytes = std::array<unsigned char, SCHEDULE_SLOT_LENGTH>;

// Every field except the text must be exactly its field's length, and the message gives both
// sizes: an interval of "90" reads "an interval of 2 bytes for a field of 3".
void check_length(std::string_view value, FieldPlace field, const char* name) {
    if (value.size() != field.length) {
        throw std::invalid_argument(std::string(name) + " of " + std::to_string(value.size()) +
                                    " bytes for a field of " + std::to_string(field.length));
    }
}

// Copies the value to the field's first byte; callers check the length first, because a longer
// value would run into the next field or past the slot.
void place(SlotBytes& slot, FieldPlace field, std::string_view value) {
    std::copy(value.begin(), value.end(), slot.begin() + static_cast<std::ptrdiff_t>(field.at));
}

// The 40 bytes of a slot holding the fields, made apart from any record so that the fields
// may view the slot they are written into.
SlotBytes composed_slot(const SlotFields& fields) {
    // The text alone may be shorter than its field; the unused bytes keep the spaces put there by
    // the fill below.
    if (fields.text.size() > TASK_TEXT.length) {
        throw std::invalid_argument("a task text of " + std::to_string(fields.text.size()) +
                                    " bytes; at most 25 fit");
    }
    check_length(fields.interval, TASK_INTERVAL, "an interval");
    check_length(fields.due_date, TASK_DUE_DATE, "a due date");
    check_length(fields.next_due, TASK_NEXT_DUE, "a next due date");
    // All checks run before any byte is built, so a throw leaves the caller's record untouched.
    SlotBytes slot;
    slot.fill(' ');
    place(slot, TASK_TEXT, fields.text);
    place(slot, TASK_INTERVAL, fields.interval);
    place(slot, TASK_DUE_DATE, fields.due_date);
    place(slot, TASK_NEXT_DUE, fields.next_due);
    return slot;
}

const SlotBytes& empty_slot_bytes() {
    // Built once, on the first call, from EMPTY_SLOT: 25 spaces, "000", "000000" and "000000".
    static const SlotBytes bytes = composed_slot(EMPTY_SLOT);
    return bytes;
}

// Slot n starts at (n - 1) * 40, so slot 1 starts at 0 and slot 25 at 960, ending exactly at byte
// 1000.
std::size_t slot_offset(std::size_t n) {
    if (n < 1 || n > SCHEDULE_SLOT_COUNT) throw std::out_of_range("schedule slot number");
    return (n - 1) * SCHEDULE_SLOT_LENGTH;
}

}  // namespace

ScheduleSlot schedule_slot(ScheduleRecord record, std::size_t n) {
    return record.subspan(slot_offset(n)).first<SCHEDULE_SLOT_LENGTH>();
}

std::string_view slot_field(ScheduleSlot slot, FieldPlace field) {
    // The view points into the slot's bytes, so it stays valid only while the record's storage
    // does.
    return {reinterpret_cast<const char*>(slot.data()) + field.at, field.length};
}

SlotFields slot_fields(ScheduleSlot slot) {
    return {slot_field(slot, TASK_TEXT), slot_field(slot, TASK_INTERVAL),
            slot_field(slot, TASK_DUE_DATE), slot_field(slot, TASK_NEXT_DUE)};
}

bool has_no_due_date(ScheduleSlot slot) { return slot_field(slot, TASK_DUE_DATE) == UNSET_DATE; }

bool is_empty_slot(ScheduleSlot slot) {
    // A byte-by-byte comparison, so a slot that differs only in its text, such as "x", is not
    // empty.
    return std::equal(slot.begin(), slot.end(), empty_slot_bytes().begin());
}

void put_slot(ScheduleBytes& record, std::size_t n, const SlotFields& fields) {
    const std::size_t offset = slot_offset(n);
    // The slot is composed in a separate array first because the fields may view this very record,
    // and copying field by field into it could overwrite bytes still to be read.
    const SlotBytes slot = composed_slot(fields);
    std::copy(slot.begin(), slot.end(), record.begin() + static_cast<std::ptrdiff_t>(offset));
}

ScheduleBytes empty_schedule_record() {
    ScheduleBytes record;
    for (std::size_t n = 1; n <= SCHEDULE_SLOT_COUNT; ++n) put_slot(record, n, EMPTY_SLOT);
    return record;
}

}  // namespace kv::dbio
