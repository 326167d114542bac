// The reminder's screen images and console lines, in code page 437.
#include "reminder/screens.h"

#include <cstddef>
#include <iterator>
#include <string_view>

namespace kv::reminder {

namespace {

// Code page 437 box-drawing characters.
constexpr char OUTER_TOP_LEFT = '\xC9';
constexpr char OUTER_HORIZONTAL = '\xCD';
constexpr char OUTER_TOP_RIGHT = '\xBB';
constexpr char OUTER_VERTICAL = '\xBA';
constexpr char OUTER_BOTTOM_LEFT = '\xC8';
constexpr char OUTER_BOTTOM_RIGHT = '\xBC';
constexpr char INNER_TOP_LEFT = '\xDA';
constexpr char INNER_HORIZONTAL = '\xC4';
constexpr char INNER_TOP_RIGHT = '\xBF';
constexpr char INNER_VERTICAL = '\xB3';
constexpr char INNER_BOTTOM_LEFT = '\xC0';
constexpr char INNER_BOTTOM_RIGHT = '\xD9';

// A block of rows of SCREEN_COLUMNS characters; rows and columns count from 1.
class ScreenImage {
  public:
    // The image is rows × 80 spaces, so every cell not drawn on stays a space and the size is
    // fixed from the start.
    explicit ScreenImage(std::size_t rows) : bytes_(rows * SCREEN_COLUMNS, ' ') {}

    // Overwrites exactly text.size() bytes from the cell, so the image keeps its length while the
    // text fits. Callers keep each text inside its row, or it runs into the next row.
    void put(std::size_t row, std::size_t column, std::string_view text) {
        bytes_.replace(offset(row, column), text.size(), text);
    }
    void put(std::size_t row, std::size_t column, char c) { bytes_[offset(row, column)] = c; }
    // Both ends are included: columns 8 to 70 give 63 characters.
    void repeat(std::size_t row, std::size_t first_column, std::size_t last_column, char c) {
        for (std::size_t column = first_column; column <= last_column; ++column)
            put(row, column, c);
    }
    // Text centred between two columns (both excluded), the odd space going to the right.
    void centre(std::size_t row, std::size_t left_side, std::size_t right_side,
                std::string_view text) {
        // width counts the cells strictly between the sides. Example: row 4's 56-character notice
        // between sides 7 and 71 has width 63, so (63 − 56) / 2 = 3. It starts at column 11 and
        // ends at 66, leaving 3 spaces on the left and 4 on the right. The static_asserts below
        // keep width − text.size() from going negative.
        const std::size_t width = right_side - left_side - 1;
        put(row, left_side + 1 + (width - text.size()) / 2, text);
    }
    // The outer frame: corners and edges in the first and last rows, sides in the rows between.
    void outer_frame(std::size_t top, std::size_t bottom, std::size_t left, std::size_t right) {
        // Top and bottom rows get corners and a run of horizontals; rows strictly between get only
        // the two side characters, so drawing inside the frame must come after this call or avoid
        // the side columns.
        put(top, left, OUTER_TOP_LEFT);
        repeat(top, left + 1, right - 1, OUTER_HORIZONTAL);
        put(top, right, OUTER_TOP_RIGHT);
        for (std::size_t row = top + 1; row < bottom; ++row) {
            put(row, left, OUTER_VERTICAL);
            put(row, right, OUTER_VERTICAL);
        }
        put(bottom, left, OUTER_BOTTOM_LEFT);
        repeat(bottom, left + 1, right - 1, OUTER_HORIZONTAL);
        put(bottom, right, OUTER_BOTTOM_RIGHT);
    }
    // The inner box, drawn the same way with single lines.
    void inner_box(std::size_t top, std::size_t bottom, std::size_t left, std::size_t right) {
        put(top, left, INNER_TOP_LEFT);
        repeat(top, left + 1, right - 1, INNER_HORIZONTAL);
        put(top, right, INNER_TOP_RIGHT);
        for (std::size_t row = top + 1; row < bottom; ++row) {
            put(row, left, INNER_VERTICAL);
            put(row, right, INNER_VERTICAL);
        }
        put(bottom, left, INNER_BOTTOM_LEFT);
        repeat(bottom, left + 1, right - 1, INNER_HORIZONTAL);
        put(bottom, right, INNER_BOTTOM_RIGHT);
    }
    const std::string& bytes() const { return bytes_; }

  private:
    // Example: row 9, column 25 gives 8 × 80 + 24 = 664.
    static std::size_t offset(std::size_t row, std::size_t column) {
        return (row - 1) * SCREEN_COLUMNS + (column - 1);
    }
    std::string bytes_;
};

// Reminder screen layout.
constexpr std::size_t REMINDER_FRAME_LEFT = 7, REMINDER_FRAME_RIGHT = 71;
constexpr std::size_t REMINDER_FRAME_TOP = 2, REMINDER_FRAME_BOTTOM = 15;
// The box's inside is columns 13 to 65 (53 cells). The message area, columns 25 to 64, sits inside
// it, leaving column 65 a space before the side at 66.
constexpr std::size_t MESSAGE_BOX_LEFT = 12, MESSAGE_BOX_RIGHT = 66;
constexpr std::size_t MESSAGE_BOX_TOP = 8, MESSAGE_BOX_BOTTOM = 12;
constexpr std::size_t MESSAGE_AREA_WIDTH = 40;  // the line's 30 characters, then 10 spaces

constexpr std::string_view REMINDER_TITLE = "Kelvaquist Automatic Maintenance Reminder";
constexpr std::string_view REMINDER_HEADING = "AUTOMATIC MAINTENANCE REMINDER:";
constexpr std::string_view REMINDER_NOTICE_ROW_4 =
    "Shows the maintenance task that falls due next in KV.DAT";
constexpr std::string_view REMINDER_NOTICE_ROW_5 = "Edit the schedule with: kvdb schedule set";
constexpr std::string_view REMINDER_NOTICE_ROW_14 =
    "This reminder reads KV.DAT only; it never changes it.";

// Database-missing screen layout.
constexpr std::size_t MISSING_FRAME_LEFT = 8, MISSING_FRAME_RIGHT = 71;
constexpr std::size_t MISSING_FRAME_TOP = 2, MISSING_FRAME_BOTTOM = 10;

constexpr std::string_view MISSING_LINE_3 = "The Kelvaquist Reminder program cannot find your";
constexpr std::string_view MISSING_LINE_4 =
    "maintenace database. Be sure you have the KVAUTORM.EXE";
constexpr std::string_view MISSING_LINE_5 = "executible file in the same directory as Kelvaquist.";
constexpr std::string_view MISSING_LINE_6 = "(Usually C:\\KELVAQUI or D:\\KELVAQUI)";
constexpr std::string_view MISSING_NOTICE_ROW_8 =
    "It reads KV.DAT from the current directory only.";
constexpr std::string_view MISSING_NOTICE_ROW_9 = "Start it from the directory that holds KV.DAT.";

constexpr std::string_view NO_MAINTENANCE_1 = "No Kelvaquist maintenance";
constexpr std::string_view NO_MAINTENANCE_2 = "   has been scheduled!   ";
constexpr std::string_view NO_MAINTENANCE_3 = "  (no maintenance due)   ";

// These lengths fix the placements in the draw functions. For example, the 41-character title at
// column 19 ends at 59, leaving 11 spaces on each side inside frame columns 8 to 70.
static_assert(REMINDER_TITLE.size() == 41 && REMINDER_HEADING.size() == 31);
static_assert(MISSING_LINE_3.size() == 48 && MISSING_LINE_4.size() == 54);
static_assert(MISSING_LINE_5.size() == 52 && MISSING_LINE_6.size() == 36);
static_assert(NO_MAINTENANCE_1.size() == 25 && NO_MAINTENANCE_2.size() == 25 &&
              NO_MAINTENANCE_3.size() == 25);
// Notice texts fit between the frame sides.
static_assert(REMINDER_NOTICE_ROW_4.size() <= REMINDER_FRAME_RIGHT - REMINDER_FRAME_LEFT - 1);
// Each bound is the frame's inside width (63 for the reminder, 62 for the missing screen), the
// width that centre computes.
static_assert(REMINDER_NOTICE_ROW_5.size() <= REMINDER_FRAME_RIGHT - REMINDER_FRAME_LEFT - 1);
static_assert(REMINDER_NOTICE_ROW_14.size() <= REMINDER_FRAME_RIGHT - REMINDER_FRAME_LEFT - 1);
static_assert(MISSING_NOTICE_ROW_8.size() <= MISSING_FRAME_RIGHT - MISSING_FRAME_LEFT - 1);
static_assert(MISSING_NOTICE_ROW_9.size() <= MISSING_FRAME_RIGHT - MISSING_FRAME_LEFT - 1);

// Draws everything except the message lines, so the same image can serve every run and only rows 9
// to 11 change.
ScreenImage draw_reminder_screen() {
    ScreenImage image(REMINDER_SCREEN_ROWS);
    image.outer_frame(REMINDER_FRAME_TOP, REMINDER_FRAME_BOTTOM, REMINDER_FRAME_LEFT,
                      REMINDER_FRAME_RIGHT);
    image.put(3, 19, REMINDER_TITLE);
    image.centre(4, REMINDER_FRAME_LEFT, REMINDER_FRAME_RIGHT, REMINDER_NOTICE_ROW_4);
    image.centre(5, REMINDER_FRAME_LEFT, REMINDER_FRAME_RIGHT, REMINDER_NOTICE_ROW_5);
    // The 31-character heading fills columns 23 to 53 of row 7, just above the message box's top
    // edge in row 8.
    image.put(7, 23, REMINDER_HEADING);
    image.inner_box(MESSAGE_BOX_TOP, MESSAGE_BOX_BOTTOM, MESSAGE_BOX_LEFT, MESSAGE_BOX_RIGHT);
    image.centre(14, REMINDER_FRAME_LEFT, REMINDER_FRAME_RIGHT, REMINDER_NOTICE_ROW_14);
    return image;
}

ScreenImage draw_database_missing_screen() {
    ScreenImage image(DATABASE_MISSING_SCREEN_ROWS);
    image.outer_frame(MISSING_FRAME_TOP, MISSING_FRAME_BOTTOM, MISSING_FRAME_LEFT,
                      MISSING_FRAME_RIGHT);
    image.put(3, 16, MISSING_LINE_3);
    image.put(4, 13, MISSING_LINE_4);
    image.put(5, 14, MISSING_LINE_5);
    image.put(6, 20, MISSING_LINE_6);
    image.centre(8, MISSING_FRAME_LEFT, MISSING_FRAME_RIGHT, MISSING_NOTICE_ROW_8);
    image.centre(9, MISSING_FRAME_LEFT, MISSING_FRAME_RIGHT, MISSING_NOTICE_ROW_9);
    return image;
}

// A message line and the ten spaces after it; a line of another length than 30 is cut or
// padded to 30 first.
std::string message_area(const std::string& line) {
    // A longer line is cut to its first 30 bytes and a shorter one padded with spaces. A
    // 36-character line gives its first 30 bytes plus 10 spaces; an empty line gives 40 spaces.
    std::string area = line.substr(0, MESSAGE_LINE_LENGTH);
    area.resize(MESSAGE_AREA_WIDTH, ' ');
    return area;
}

std::string followed_by_five_spaces(std::string_view text) {
    // Each no-maintenance text is 25 characters, so this adds 30 − 25 = 5 spaces.
    return std::string(text) + std::string(MESSAGE_LINE_LENGTH - text.size(), ' ');
}

}  // namespace

MessageLines no_maintenance_texts() {
    return MessageLines{followed_by_five_spaces(NO_MAINTENANCE_1),
                        followed_by_five_spaces(NO_MAINTENANCE_2),
                        followed_by_five_spaces(NO_MAINTENANCE_3)};
}

std::string reminder_screen_image(const MessageLines& lines) {
    // Drawn on the first call only and copied for each call, so the frame and fixed texts are
    // built once.
    static const ScreenImage empty_reminder_screen = draw_reminder_screen();
    ScreenImage image = empty_reminder_screen;
    // The lines go to rows 9, 10 and 11 in this order, and each call writes 40 cells, which also
    // blanks columns 55 to 64.
    const std::string* in_order[] = {&lines.line1, &lines.line2, &lines.line3};
    static_assert(std::size(in_order) == MESSAGE_ROWS);
    std::size_t row = FIRST_MESSAGE_ROW;
    for (const std::string* line : in_order) {
        image.put(row++, MESSAGE_FIRST_COLUMN, message_area(*line));
    }
    // The image is 15 × 80 = 1200 bytes.
    return image.bytes();
}

const std::string& database_missing_screen_image() {
    // Built on the first call; the returned reference stays valid for the rest of the program.
    static const std::string image = draw_database_missing_screen().bytes();
    return image;
}

void write_reminder_screen(platform::Console& console, const MessageLines& lines) {
    console.write_line(reminder_screen_image(lines));
}

void write_database_missing_screen(platform::Console& console) {
    console.write_line(database_missing_screen_image());
}

// The label goes out with write_text, with no line end, so the status follows on the same line.
// "CRER" gives " STATUS-CD-INFC = CRER".
void write_schedule_read_error_lines(platform::Console& console, std::string_view io_status) {
    console.write_line(BAD_RETURN_LINE);
    console.write_text(STATUS_LABEL);
    console.write_line(io_status);
}

}  // namespace kv::reminder
