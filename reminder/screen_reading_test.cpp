/*
 * Checks that read_reminder_output recovers the read-error status and the three message lines from
 * bytes made by the writers of screens.h, so the reader is tested against what the writer really
 * emits. The cases cover a plain reminder screen, error lines before a no-maintenance screen, a
 * status with trailing spaces, the database-missing screen, and outputs one byte too long or too
 * short or empty, each of which must give no message lines.
 */
#include "reminder/screen_reading.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "reminder/screens.h"

namespace kv::reminder {
namespace {

// What the reminder writes for a screen image, or for the error lines of a status.
std::string written(const std::string& image) {
    platform::CapturingConsole console;
    console.write_line(image);
    return console.bytes();
}
std::string written_error_lines(std::string_view status) {
    platform::CapturingConsole console;
    write_schedule_read_error_lines(console, status);
    return console.bytes();
}

TEST(ReadReminderOutput, MessageLinesAndReadErrorOfEachKindOfOutput) {
    MessageLines lines;
    lines.line1 = "Next scheduled maintenance:   ";
    // Line two holds a byte above 0x7F, so the test also checks that the reader hands back the raw
    // code page 437 bytes unchanged.
    lines.line2 = std::string("D\x82tartrer") + std::string(21, ' ');
    lines.line3 = "is due Tomorrow-03/02/26      ";
    const std::vector<std::string> shown = {lines.line1, lines.line2, lines.line3};
    const MessageLines none = no_maintenance_texts();
    const std::vector<std::string> none_shown = {none.line1, none.line2, none.line3};
    const std::string screen = written(reminder_screen_image(lines));
    const std::string no_maintenance = written(reminder_screen_image(none));
    // The literal pins the exact bytes of the error lines, and the ASSERT stops the test if the
    // writer no longer produces them, since the "CRER" case below relies on this string.
    const std::string error_lines = " BAD RETURN AFTER SETUP GET\r\n STATUS-CD-INFC = CRER\r\n";
    ASSERT_EQ(written_error_lines("CRER"), error_lines);
    // In the "NF  " case the status reads back as "NF" because the console drops the trailing
    // spaces. The last three cases give a byte count other than the reminder screen's, so message
    // stays empty.
    const struct {
        std::string bytes;
        std::optional<std::string> read_error;
        std::vector<std::string> message;
    } cases[] = {
        {screen, std::nullopt, shown},
        {error_lines + no_maintenance, "CRER", none_shown},
        {written_error_lines("NF  ") + no_maintenance, "NF", none_shown},
        {written(database_missing_screen_image()), std::nullopt, {}},
        {screen + "\r\n", std::nullopt, {}},
        {screen.substr(1), std::nullopt, {}},
        {"", std::nullopt, {}},
    };
    // The raw bytes are streamed on failure, so a broken case shows exactly what the reader was
    // given.
    for (const auto& c : cases) {
        const ReminderOutput output = read_reminder_output(c.bytes);
        EXPECT_EQ(output.read_error, c.read_error) << c.bytes;
        EXPECT_EQ(output.message, c.message) << c.bytes;
    }
}

}  // namespace
}  // namespace kv::reminder
