#include "formats/screen_text.h"

#include <gtest/gtest.h>

#include <string>

#include "reminder/screens.h"

namespace kv::formats {
namespace {

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

TEST(ScreenText, EachLineIsCutIntoEightyColumnRows) {
    // An error line, then a screen of two full rows and a shorter last one, as the reminder
    // writes them: one line, trailing spaces dropped, CR LF.
    const std::string row1 = "\xC9" + std::string(78, '\xCD') + "\xBB";
    const std::string row2 = "\xBA" + std::string(78, ' ') + "\xBA";
    const std::string last = "\xC8\xCD\xBC";
    const std::string console = " STATUS-CD-INFC = CRER\r\n" + row1 + row2 + last + "\r\n";

    const std::string expected =
        " STATUS-CD-INFC = CRER\n"
        "╔" +
        repeated("═", 78) +
        "╗\n"
        "║" +
        std::string(78, ' ') +
        "║\n"
        "╚═╝\n";
    EXPECT_EQ(console_output_as_utf8_rows(console), expected);
}

TEST(ScreenText, EmptyLinesAndAnUnendedLastLineAreRowsToo) {
    EXPECT_EQ(console_output_as_utf8_rows("\r\nab"), "\nab\n");
    EXPECT_EQ(console_output_as_utf8_rows(""), "");
    EXPECT_EQ(console_output_as_utf8_rows(std::string(80, 'x') + "\r\n"),
              std::string(80, 'x') + "\n")
        << "a full row is not followed by an empty one";
}

// A screen image as the reminder writes it: without the trailing spaces, then CR LF.
std::string written(const std::string& image) {
    return image.substr(0, image.find_last_not_of(' ') + 1) + "\r\n";
}

TEST(ReadReminderOutput, MessageLinesAndReadErrorOfEachKindOfOutput) {
    reminder::MessageLines lines;
    lines.line1 = "Next scheduled maintenance:   ";
    lines.line2 = std::string("D\x82tartrer") + std::string(21, ' ');
    lines.line3 = "is due Tomorrow-03/02/26      ";
    const std::string screen = written(reminder::reminder_screen_image(lines));
    const std::string error_lines = " BAD RETURN AFTER SETUP GET\r\n STATUS-CD-INFC = CRER\r\n";
    const struct {
        std::string bytes;
        std::optional<std::string> read_error;
        std::vector<std::string> message;
    } cases[] = {
        {screen,
         std::nullopt,
         {"Next scheduled maintenance:", "D\xC3\xA9tartrer", "is due Tomorrow-03/02/26"}},
        {error_lines + written(reminder::reminder_screen_image(reminder::no_maintenance_texts())),
         "CRER",
         {"No Kelvaquist maintenance", "   has been scheduled!", "  (no maintenance due)"}},
        {written(reminder::database_missing_screen_image()), std::nullopt, {}},
        {"", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        const ReminderOutput output = read_reminder_output(c.bytes);
        EXPECT_EQ(output.read_error, c.read_error);
        EXPECT_EQ(output.message, c.message);
    }
}

TEST(ConsoleOutputWithoutControlBytes, KeepsLineEndsAndEveryOtherByte) {
    EXPECT_EQ(console_output_without_control_bytes("\xC9\x1B[31m\x7Fred\r\nok\r\n"),
              "\xC9?[31m?red\r\nok\r\n");
    EXPECT_EQ(console_output_without_control_bytes("a\rb\nc\r"), "a?b?c?");
}

}  // namespace
}  // namespace kv::formats
