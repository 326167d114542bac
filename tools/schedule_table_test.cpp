/*
 * Checks the schedule table text against hand-built records on 03/01/2026. The tests cover rows
 * for the slots in use or for all slots, the today, tomorrow and in-N-days wording, the two
 * not-shown cases, quoted odd fields and the overdue suffix taken from tracking. Records are
 * assembled byte by byte with record_with and slot, and the output is split into lines so each row
 * is compared on its own.
 */
#include "tools/schedule_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "dbio/schedule_record.h"

namespace kv::tools {
namespace {

const platform::CalendarDate MARCH_1_2026{2026, 3, 1};

// Each slot occupies 40 bytes starting at (number - 1) * 40, so slot 4 starts at byte 120; every
// other slot stays as empty_schedule_record leaves it.
dbio::ScheduleBytes record_with(const std::vector<std::pair<std::size_t, std::string>>& slots) {
    dbio::ScheduleBytes record = dbio::empty_schedule_record();
    for (const auto& [number, bytes] : slots) {
        EXPECT_EQ(bytes.size(), 40u) << number;
        std::copy(bytes.begin(), bytes.end(), record.begin() + (number - 1) * 40);
    }
    return record;
}

// Pads the task text to 25 characters and appends the 15 that follow it: a three-character
// interval, a six-character MMDDYY due date and six more, as in "090" "010526" "000000".
std::string slot(std::string text, const std::string& every_due_next) {
    text.resize(25, ' ');
    return text + every_due_next;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(ScheduleTable, ShowsEachSlotInUseWithItsNextOccurrence) {
    const dbio::ScheduleBytes record = record_with({
        {1, slot("Replace furnace filter", "090010526000000")},  // every 90 days from Jan 5
        {2, slot("Due today", "000030126000000")},
        {3, slot("Due tomorrow", "000030226000000")},
        {5, slot("Long past, no repeat", "000010126000000")},
        {7, slot("Kept text", "030000000123456")},       // no due date
        {9, slot("\x99l wechseln", "  70315 6000000")},  // odd fields, code page 437
    });
    const std::vector<std::string> lines =
        lines_of(format_schedule_table(record, ScheduleTracking{}, MARCH_1_2026, false));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "slot  task text                  every  due       next occurrence");
    // Every 90 days from 01/05/26 first falls on 04/05/26, which is 35 days after 03/01/26.
    EXPECT_EQ(lines[1], "   1  Replace furnace filter        90  01/05/26  04/05/26  in 35 days");
    EXPECT_EQ(lines[2], "   2  Due today                      0  03/01/26  03/01/26  today");
    EXPECT_EQ(lines[3], "   3  Due tomorrow                   0  03/02/26  03/02/26  tomorrow");
    EXPECT_EQ(lines[4],
              "   5  Long past, no repeat           0  01/01/26  -         "
              "not shown (no occurrence from today on)");
    EXPECT_EQ(lines[5],
              "   7  Kept text                     30  00/00/00  -         "
              "not shown (no due date)");
    // Only the start of the row is compared, so the next-occurrence column for these fields is
    // left unchecked.
    const std::string odd_fields = "   9  Öl wechseln                \"  7\"  \"0315 6\"  ";
    EXPECT_EQ(lines[6].substr(0, odd_fields.size()), odd_fields);
    EXPECT_EQ(slots_in_use(record), 6u);
}

TEST(ScheduleTable, AllListsEveryOneOfTheTwentyFiveSlots) {
    const dbio::ScheduleBytes record = record_with({{4, slot("Clean gutters", "365101026000000")}});
    const std::vector<std::string> lines =
        lines_of(format_schedule_table(record, ScheduleTracking{}, MARCH_1_2026, true));
    // The heading plus all 25 slots, empty ones included.
    ASSERT_EQ(lines.size(), 26u);
    for (std::size_t number = 1; number <= 25; ++number) {
        const std::string start = (number < 10 ? "   " : "  ") + std::to_string(number) + "  ";
        EXPECT_EQ(lines[number].substr(0, start.size()), start);
    }
    EXPECT_NE(lines[4].find("Clean gutters"), std::string::npos);
    // From 03/01/26 to 10/10/26 is 30 + 30 + 31 + 30 + 31 + 31 + 30 + 10 = 223 days.
    EXPECT_NE(lines[4].find("10/10/26  in 223 days"), std::string::npos) << lines[4];
    EXPECT_EQ(
        lines_of(format_schedule_table(record, ScheduleTracking{}, MARCH_1_2026, false)).size(),
        2u);
}

TEST(ScheduleTable, AnOverdueTaskSaysSinceWhenAfterItsNextOccurrence) {
    const dbio::ScheduleBytes record = record_with({{2, slot("Descale", "030020126000000")}});
    ScheduleTracking tracking;
    tracking[1].last_done = platform::CalendarDate{2026, 1, 2};
    tracking[1].overdue_since = platform::CalendarDate{2026, 2, 1};
    tracking[1].overdue_days = 28;
    // Due 02/01/26 every 30 days, the next occurrence is 03/03/26, two days off, and the
    // tracking's overdue date and count are appended after it.
    EXPECT_EQ(lines_of(format_schedule_table(record, tracking, MARCH_1_2026, false))[1],
              "   2  Descale                       30  02/01/26  03/03/26  in 2 days; overdue "
              "since 02/01/26 (28 days)");
}

}  // namespace
}  // namespace kv::tools
