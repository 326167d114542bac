/*
 * Tests the schedule record's layout through its public functions: the key, the empty record, slot
 * offsets, fields read back, refused input, the empty and no-due-date checks, and the year
 * placement done by window_year. Each test starts from a fresh empty_schedule_record, writes slots
 * with put_slot, and reads them back with schedule_slot and slot_fields. The as_string helpers
 * turn bytes into strings, so one expectation can compare a whole slot or record.
 */
#include "dbio/schedule_record.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "dbio/schedule_year.h"

namespace kv::dbio {
namespace {

// One empty slot spelled out character by character, without using EMPTY_SLOT, so that the empty
// record is checked against the layout itself.
const std::string EMPTY_SLOT_TEXT = std::string(25, ' ') + "000" + "000000" + "000000";

std::string as_string(ScheduleSlot slot) {
    return std::string(reinterpret_cast<const char*>(slot.data()), slot.size());
}

std::string as_string(const ScheduleBytes& record) {
    return std::string(reinterpret_cast<const char*>(record.data()), record.size());
}

TEST(ScheduleRecord, KeyIsSixteenSpacesSetupAndTwentyNineSpaces) {
    EXPECT_EQ(SCHEDULE_RECORD_KEY, std::string(16, ' ') + "SETUP" + std::string(29, ' '));
}

TEST(ScheduleRecord, AnEmptyRecordIsTwentyFiveEmptySlots) {
    std::string expected;
    for (int i = 0; i < 25; ++i) expected += EMPTY_SLOT_TEXT;
    EXPECT_EQ(as_string(empty_schedule_record()), expected);
}

TEST(ScheduleSlot, SlotsAreFortyBytesInOrder) {
    ScheduleBytes record = empty_schedule_record();
    put_slot(record, 1, {"first", "001", "010126", "000000"});
    put_slot(record, 25, {"last", "002", "020226", "000000"});
    EXPECT_EQ(schedule_slot(record, 1).data(), record.data());
    // Slot 25 begins at 24 * 40 = 960.
    EXPECT_EQ(schedule_slot(record, 25).data(), record.data() + 960);
    EXPECT_EQ(schedule_slot(record, 25)[0], 'l');
    EXPECT_THROW(schedule_slot(record, 0), std::out_of_range);
    EXPECT_THROW(schedule_slot(record, 26), std::out_of_range);
}

TEST(ScheduleSlot, FieldsComeBackWhereTheyWereWritten) {
    ScheduleBytes record = empty_schedule_record();
    // The interval " 7A", the due date "0315 6" and a byte above 127 are all stored as given,
    // because put_slot checks only lengths.
    put_slot(record, 7, {"Oil \xB3 change", " 7A", "0315 6", "123199"});
    const ScheduleSlot slot = schedule_slot(record, 7);
    // The text given is 12 bytes, so 13 spaces fill it out to 25.
    const std::string text = "Oil \xB3 change" + std::string(13, ' ');
    EXPECT_EQ(as_string(slot), text + " 7A" + "0315 6" + "123199");
    const SlotFields fields = slot_fields(slot);
    EXPECT_EQ(fields.text, text);
    EXPECT_EQ(fields.interval, " 7A");
    EXPECT_EQ(fields.due_date, "0315 6");
    EXPECT_EQ(fields.next_due, "123199");
    EXPECT_EQ(slot_field(slot, TASK_DUE_DATE).substr(DATE_YEAR.at, DATE_YEAR.length), " 6");
    // The neighbouring slots 6 and 8 stay empty, so the write stayed inside slot 7's 40 bytes.
    EXPECT_TRUE(is_empty_slot(schedule_slot(record, 6)));
    EXPECT_TRUE(is_empty_slot(schedule_slot(record, 8)));
}

TEST(ScheduleSlot, ASlotRewrittenFromItsOwnFieldsChangesOnlyTheReplacedOne) {
    ScheduleBytes record = empty_schedule_record();
    put_slot(record, 3, {"Clean gutters", "365", "101026", "000000"});
    // These fields view the record's own bytes, so the put_slot below reads from the same slot it
    // writes.
    SlotFields fields = slot_fields(schedule_slot(record, 3));
    fields.due_date = "101027";
    put_slot(record, 3, fields);
    // The 13-character text is padded with 12 spaces; the interval and next due date are
    // unchanged, and only the due date is new.
    EXPECT_EQ(as_string(schedule_slot(record, 3)), "Clean gutters            365101027000000");
}

TEST(ScheduleSlot, FieldsOfTheWrongLengthAreRefusedAndChangeNothing) {
    const struct {
        const char* what;
        SlotFields fields;
    } cases[] = {
        {"text of 26", {"abcdefghijklmnopqrstuvwxyz", "001", "010126", "000000"}},
        {"interval of 2", {"task", "90", "010126", "000000"}},
        {"interval of 4", {"task", "0090", "010126", "000000"}},
        {"due date of 5", {"task", "090", "01012", "000000"}},
        {"next due of 7", {"task", "090", "010126", "0000000"}},
    };
    for (const auto& c : cases) {
        // A fresh record for each case, so a failed write can be compared with an untouched empty
        // record.
        ScheduleBytes record = empty_schedule_record();
        EXPECT_THROW(put_slot(record, 1, c.fields), std::invalid_argument) << c.what;
        EXPECT_EQ(as_string(record), as_string(empty_schedule_record())) << c.what;
    }
    ScheduleBytes record = empty_schedule_record();
    // The slot number is checked too, and it throws std::out_of_range instead of
    // std::invalid_argument.
    EXPECT_THROW(put_slot(record, 26, EMPTY_SLOT), std::out_of_range);
}

TEST(ScheduleSlot, OnlyTheExactEmptySlotIsEmpty) {
    const struct {
        SlotFields fields;
        bool empty;
        bool no_due_date;
    } cases[] = {
        {EMPTY_SLOT, true, true},
        {{"x", "000", "000000", "000000"}, false, true},
        {{"", "001", "000000", "000000"}, false, true},
        {{"", "000", "000000", "000001"}, false, true},
        {{"", "000", "000001", "000000"}, false, false},
        {{"", "000", "      ", "000000"}, false, false},
        {{"", "000", "00 000", "000000"}, false, false},
        {{"", "000", "0000::", "000000"}, false, false},
        {{"task", "030", "031526", "000000"}, false, false},
    };
    // Only an exact match with the empty slot counts as empty, while the no-due-date check looks
    // only at the due date being "000000", so due dates of spaces, "00 000" or "0000::" count as
    // set.
    for (const auto& c : cases) {
        ScheduleBytes record = empty_schedule_record();
        put_slot(record, 2, c.fields);
        const ScheduleSlot slot = schedule_slot(record, 2);
        EXPECT_EQ(is_empty_slot(slot), c.empty) << as_string(slot);
        EXPECT_EQ(has_no_due_date(slot), c.no_due_date) << as_string(slot);
    }
}

// The expected years lie from 50 before to 49 after today's year: seen from 2026, 75 gives 2075
// but 76 gives 1976. Seen from 2050, 0 gives 2000, but seen from 2051 it gives 2100. Inputs above
// 99 act by their last two digits, so 110 gives 2010.
TEST(WindowYear, PlacesTheYearWithinFiftyBeforeAndFortyNineAfterToday) {
    const struct {
        unsigned two_digit_year;
        int today_year;
        int year;
    } cases[] = {
        {76, 2026, 1976}, {75, 2026, 2075},  {0, 2026, 2000},   {26, 2026, 2026},
        {99, 2026, 1999}, {110, 2026, 2010}, {165, 2026, 2065}, {50, 2000, 1950},
        {49, 2000, 2049}, {99, 2000, 1999},  {0, 2050, 2000},   {0, 2051, 2100},
        {0, 1950, 1900},  {0, 1951, 2000},   {95, 1995, 1995},  {30, 2130, 2130},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(window_year(c.two_digit_year, c.today_year), c.year)
            << c.two_digit_year << " seen from " << c.today_year;
    }
}

}  // namespace
}  // namespace kv::dbio
