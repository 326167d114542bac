/*
 * Checks the screen images cell by cell against the layout the reminder shows: frame corners and
 * sides, fixed text columns, notice rows centred to within one cell, and the message area of rows
 * 9 to 11, columns 25 to 64. It also checks the console bytes: each screen as one line with
 * trailing spaces cut and CR LF, and the error lines with the status trimmed. Expected rows are
 * built from counted spaces and code page 437 bytes, so a layout change must change these counts
 * too.
 */
#include "reminder/screens.h"

#include <gtest/gtest.h>

#include <string>

namespace kv::reminder {
namespace {

// Row r (from 1) of a screen image.
std::string row_of(const std::string& image, std::size_t r) {
    // Rows are consecutive 80-byte slices of the image.
    return image.substr((r - 1) * SCREEN_COLUMNS, SCREEN_COLUMNS);
}

// Column c (from 1) of a row.
char at(const std::string& row, std::size_t c) { return row[c - 1]; }

std::string spaces(std::size_t n) { return std::string(n, ' '); }
std::string repeated(std::size_t n, char c) { return std::string(n, c); }

// A framed row: spaces before the left side, the sides, spaces after the right side.
void expect_framed(const std::string& row, std::size_t left, std::size_t right) {
    // The columns before the left side and after the right side must be spaces; row.substr(right)
    // starts just after the right side.
    EXPECT_EQ(row.substr(0, left - 1), spaces(left - 1));
    EXPECT_EQ(at(row, left), '\xBA');
    EXPECT_EQ(at(row, right), '\xBA');
    EXPECT_EQ(row.substr(right), spaces(SCREEN_COLUMNS - right));
}

// A notice row: framed, with one non-blank text between the sides, centred.
void expect_notice_row(const std::string& row, std::size_t left, std::size_t right) {
    expect_framed(row, left, right);
    const std::string inside = row.substr(left, right - left - 1);
    const std::size_t first = inside.find_first_not_of(' ');
    ASSERT_NE(first, std::string::npos) << "the notice row carries a text";
    const std::size_t after_last = inside.find_last_not_of(' ') + 1;
    const std::size_t right_margin = inside.size() - after_last;
    // The gaps may differ by at most one, which allows centre's odd space on the right. Row 4 has
    // 3 spaces on the left and 4 on the right.
    EXPECT_LE(first > right_margin ? first - right_margin : right_margin - first, 1u) << row;
}

// 6 + 1 + 4 + 1 + 53 + 1 + 4 + 1 + 9 = 80: frame sides at columns 7 and 71, box sides at 12 and
// 66.
const std::string BLANK_MESSAGE_ROW =
    spaces(6) + "\xBA" + spaces(4) + "\xB3" + spaces(53) + "\xB3" + spaces(4) + "\xBA" + spaces(9);

TEST(ReminderScreen, RowsAndFrameAsDrawn) {
    const std::string image = reminder_screen_image(MessageLines{});
    ASSERT_EQ(image.size(), 1200u);

    EXPECT_EQ(row_of(image, 1), spaces(80));
    // Corners at columns 7 and 71 with 63 horizontals between, then 9 spaces for columns 72 to 80.
    EXPECT_EQ(row_of(image, 2), spaces(6) + "\xC9" + repeated(63, '\xCD') + "\xBB" + spaces(9));
    EXPECT_EQ(row_of(image, 15), spaces(6) + "\xC8" + repeated(63, '\xCD') + "\xBC" + spaces(9));
    for (std::size_t r = 3; r <= 14; ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        expect_framed(row_of(image, r), 7, 71);
    }
    // 11 spaces for columns 8 to 18, the title in 19 to 59, then 11 spaces to column 70.
    EXPECT_EQ(row_of(image, 3), spaces(6) + "\xBA" + spaces(11) +
                                    "Kelvaquist Automatic Maintenance Reminder" + spaces(11) +
                                    "\xBA" + spaces(9));
    EXPECT_EQ(row_of(image, 6), spaces(6) + "\xBA" + spaces(63) + "\xBA" + spaces(9));
    // 15 spaces for columns 8 to 22, the 31-character heading in 23 to 53, then 17 spaces to
    // column 70.
    EXPECT_EQ(row_of(image, 7), spaces(6) + "\xBA" + spaces(15) +
                                    "AUTOMATIC MAINTENANCE REMINDER:" + spaces(17) + "\xBA" +
                                    spaces(9));
    EXPECT_EQ(row_of(image, 8), spaces(6) + "\xBA" + spaces(4) + "\xDA" + repeated(53, '\xC4') +
                                    "\xBF" + spaces(4) + "\xBA" + spaces(9));
    for (std::size_t r = 9; r <= 11; ++r) EXPECT_EQ(row_of(image, r), BLANK_MESSAGE_ROW);
    EXPECT_EQ(row_of(image, 12), spaces(6) + "\xBA" + spaces(4) + "\xC0" + repeated(53, '\xC4') +
                                     "\xD9" + spaces(4) + "\xBA" + spaces(9));
    EXPECT_EQ(row_of(image, 13), row_of(image, 6));
    for (const std::size_t r : {4, 5, 14}) {
        SCOPED_TRACE("notice row " + std::to_string(r));
        expect_notice_row(row_of(image, r), 7, 71);
    }
}

TEST(ReminderScreen, MessageLinesGoToColumns25To54OfRows9To11) {
    // Line two is 31 characters and line three 36, so both test the cut to 30.
    const MessageLines lines{std::string(30, 'X'), "  middle   line  with  spaces  ",
                             "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"};
    const std::string image = reminder_screen_image(lines);
    ASSERT_EQ(image.size(), 1200u);

    const std::string row9 = row_of(image, 9);
    EXPECT_EQ(row9.substr(24, 30), std::string(30, 'X'));
    EXPECT_EQ(row9.substr(54, 10), spaces(10));
    // Column 65 is the one cell inside the box after the message area.
    EXPECT_EQ(at(row9, 65), ' ');
    EXPECT_EQ(at(row9, 66), '\xB3');
    EXPECT_EQ(at(row9, 12), '\xB3');
    // Columns 13 to 24, between the box side and the message start, stay blank.
    EXPECT_EQ(row9.substr(12, 12), spaces(12));
    EXPECT_EQ(row_of(image, 10).substr(24, 30), lines.line2.substr(0, 30));
    // A line longer than 30 is cut: columns 55-64 stay spaces.
    EXPECT_EQ(row_of(image, 11).substr(24, 40), lines.line3.substr(0, 30) + spaces(10));
    // Nothing outside the 120 message positions changes.
    const std::string blank = reminder_screen_image(MessageLines{});
    // Compares every byte outside the 3 × 40 message area with a blank-message image.
    for (std::size_t i = 0; i < image.size(); ++i) {
        const std::size_t row = i / 80 + 1, column = i % 80 + 1;
        const bool message_position = row >= 9 && row <= 11 && column >= 25 && column <= 64;
        if (message_position) continue;
        ASSERT_EQ(image[i], blank[i]) << "row " << row << " col " << column;
    }
}

TEST(ReminderScreen, NoMaintenanceTextsStartAtColumn25) {
    const MessageLines texts = no_maintenance_texts();
    EXPECT_EQ(texts.line1, "No Kelvaquist maintenance     ");
    EXPECT_EQ(texts.line2, "   has been scheduled!        ");
    EXPECT_EQ(texts.line3, "  (no maintenance due)        ");
    const std::string image = reminder_screen_image(texts);
    EXPECT_EQ(row_of(image, 9).substr(24, 25), "No Kelvaquist maintenance");
    EXPECT_EQ(row_of(image, 10).substr(24, 25), "   has been scheduled!   ");
    EXPECT_EQ(row_of(image, 11).substr(24, 25), "  (no maintenance due)   ");
}

TEST(DatabaseMissingScreen, RowsAndFrameAsDrawn) {
    const std::string& image = database_missing_screen_image();
    ASSERT_EQ(image.size(), 800u);

    EXPECT_EQ(row_of(image, 1), spaces(80));
    // This frame starts one column further right, at 8, so 7 spaces lead and 62 horizontals fill
    // columns 9 to 70.
    EXPECT_EQ(row_of(image, 2), spaces(7) + "\xC9" + repeated(62, '\xCD') + "\xBB" + spaces(9));
    EXPECT_EQ(row_of(image, 10), spaces(7) + "\xC8" + repeated(62, '\xCD') + "\xBC" + spaces(9));
    for (std::size_t r = 3; r <= 9; ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        expect_framed(row_of(image, r), 8, 71);
    }
    const struct {
        std::size_t row, first_column;
        std::string text;
    } texts[] = {
        {3, 16, "The Kelvaquist Reminder program cannot find your"},
        {4, 13, "maintenace database. Be sure you have the KVAUTORM.EXE"},
        {5, 14, "executible file in the same directory as Kelvaquist."},
        {6, 20, "(Usually C:\\KELVAQUI or D:\\KELVAQUI)"},
    };
    for (const auto& t : texts) {
        const std::string row = row_of(image, t.row);
        const std::size_t after = t.first_column - 1 + t.text.size();
        // Columns 9 to first_column − 1 must be spaces. For row 3 (column 16, 48 characters),
        // after is 63, so columns 64 to 70 must be spaces.
        EXPECT_EQ(row.substr(8, t.first_column - 9), spaces(t.first_column - 9)) << t.row;
        EXPECT_EQ(row.substr(t.first_column - 1, t.text.size()), t.text);
        EXPECT_EQ(row.substr(after, 70 - after), spaces(70 - after)) << t.row;
    }
    EXPECT_EQ(row_of(image, 7), spaces(7) + "\xBA" + spaces(62) + "\xBA" + spaces(9));
    for (const std::size_t r : {8, 9}) {
        SCOPED_TRACE("notice row " + std::to_string(r));
        expect_notice_row(row_of(image, r), 8, 71);
    }
}

TEST(WriteScreen, WholeImageWithoutTrailingSpacesThenOneLineEnd) {
    const MessageLines lines = no_maintenance_texts();
    platform::CapturingConsole reminder;
    write_reminder_screen(reminder, lines);
    // Row 15 ends with 9 spaces (columns 72 to 80); cutting them leaves 1200 − 9 = 1191 bytes,
    // plus CR LF makes 1193.
    EXPECT_EQ(reminder.bytes().size(), 1193u);
    EXPECT_EQ(reminder.bytes(), reminder_screen_image(lines).substr(0, 1191) + "\r\n");

    platform::CapturingConsole missing;
    write_database_missing_screen(missing);
    // Likewise 800 − 9 = 791 bytes, plus CR LF makes 793.
    EXPECT_EQ(missing.bytes().size(), 793u);
    EXPECT_EQ(missing.bytes(), database_missing_screen_image().substr(0, 791) + "\r\n");
}

TEST(ScheduleReadErrorLines, StatusFollowsTheLabelWithoutTrailingSpaces) {
    const struct {
        const char* io_status;
        std::size_t line2_length;
    } cases[] = {{"CRER", 22}, {"NF  ", 20}, {"    ", 18}};
    for (const auto& c : cases) {
        platform::CapturingConsole console;
        write_schedule_read_error_lines(console, c.io_status);
        const std::string line1 = " BAD RETURN AFTER SETUP GET\r\n";
        ASSERT_EQ(console.bytes().substr(0, line1.size()), line1);
        const std::string line2 = console.bytes().substr(line1.size());
        EXPECT_EQ(line2.size(), c.line2_length + 2) << c.io_status;
        EXPECT_EQ(
            line2,
            (" STATUS-CD-INFC = " + std::string(c.io_status)).substr(0, c.line2_length) + "\r\n");
    }
}

}  // namespace
}  // namespace kv::reminder
