#include "formats/calendar_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kv::formats {
namespace {

TEST(CalendarText, IsoDates) {
    const auto day = parse_iso_date("2024-02-29");
    ASSERT_TRUE(day) << day.error();
    EXPECT_EQ(day.value(), (runtime::CalendarDate{2024, 2, 29}));

    for (const std::string bad :
         {"2026-02-29", "2026-04-31", "2026-13-01", "2026-00-10", "2026-01-00", "1900-02-29",
          "1600-12-31", "2026-3-1", "26-03-01", "2026/03/01", "", "2026-03-01 "}) {
        const auto refused = parse_iso_date(bad);
        ASSERT_FALSE(refused) << bad;
        EXPECT_NE(refused.error().find("\"" + bad + "\""), std::string::npos) << refused.error();
    }
}

TEST(CalendarText, DueDatesAreStoredAsSixDigits) {
    const auto due = parse_due_date("03/15/26", 2026);
    ASSERT_TRUE(due) << due.error();
    EXPECT_EQ(due.value(), "031526");
}

TEST(CalendarText, DueDatesMustExistInTheYearTheReminderReads) {
    const struct {
        std::string text;
        int today_year;
        bool accepted;
    } cases[] = {
        {"02/29/24", 2026, true},   // 2024
        {"02/29/26", 2026, false},  // 2026 is no leap year
        {"02/29/00", 2026, true},   // 2000
        {"02/29/00", 2160, false},  // 2200 is no leap year
        {"02/30/26", 2026, false}, {"04/31/26", 2026, false}, {"12/31/99", 2026, true},  // 1999
        {"00/10/26", 2026, false}, {"13/01/26", 2026, false}, {"01/00/26", 2026, false},
        {"1/05/26", 2026, false},  {"01-05-26", 2026, false}, {"01/05/2026", 2026, false},
    };
    for (const auto& c : cases) {
        const auto due = parse_due_date(c.text, c.today_year);
        EXPECT_EQ(due.ok(), c.accepted) << c.text << " in " << c.today_year << ": " << due.error();
        if (!due) {
            EXPECT_NE(due.error().find("\"" + c.text + "\""), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace kv::formats
