/*
 * Runs read_reminder_output on output made by the reminder's own screen builders. The cases are a
 * plain reminder screen, the no-maintenance screen preceded by the read-error lines, the
 * database-missing screen, and empty output. line2 carries byte 0x82, code page 437 é, which must
 * come back as UTF-8 C3 A9. Each message line loses its trailing spaces.
 */
#include "formats/screen_text.h"

#include <gtest/gtest.h>

#include <string>

#include "reminder/screens.h"

namespace kv::formats {
namespace {

// A screen image as the reminder writes it: without the trailing spaces, then CR LF.
std::string written(const std::string& image) {
    // An image of only spaces would give just CR LF, since npos + 1 is 0.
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

}  // namespace
}  // namespace kv::formats
