/*
 * Runs one list of writes two ways: through a TerminalConsole whose descriptor 1 is redirected
 * into a pipe and read back, and through a CapturingConsole's terminal_rows, and expects both to
 * give the literal rows. Further tests feed all 256 byte values and compare CapturingConsole's
 * code page bytes with its rows.
 */
#include "platform/terminal_console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kv::platform {
namespace {

using namespace std::string_literals;

// One call on a console: write_text, or write_line when line is set.
struct Write {
    bool line;
    std::string text;
};

Write text(std::string bytes) { return {false, std::move(bytes)}; }
Write line(std::string bytes) { return {true, std::move(bytes)}; }

void replay(Console& console, const std::vector<Write>& writes) {
    for (const Write& write : writes) {
        if (write.line) {
            console.write_line(write.text);
        } else {
            console.write_text(write.text);
        }
    }
}

// What a TerminalConsole writes to descriptor 1 for the writes, read back through a pipe.
std::string terminal_console_output(const std::vector<Write>& writes) {
    int ends[2];
    if (pipe(ends) != 0) return "pipe failed";
    // stdout is saved with dup so it can be restored, and ends[1] is closed after dup2 so
    // descriptor 1 holds the only write end; restoring it then lets read reach end of file.
    const int saved_stdout = dup(STDOUT_FILENO);
    dup2(ends[1], STDOUT_FILENO);
    close(ends[1]);
    {
        TerminalConsole console;
        replay(console, writes);
    }
    dup2(saved_stdout, STDOUT_FILENO);  // also closes the last write end of the pipe
    close(saved_stdout);
    std::string received;
    char buffer[4096];
    ssize_t got;
    while ((got = read(ends[0], buffer, sizeof buffer)) > 0) received.append(buffer, got);
    close(ends[0]);
    return received;
}

std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(TerminalConsole, WritesEachLineAsUtf8RowsOfEightyBytes) {
    // Both pieces are exactly 80 bytes: one corner or side byte, 78 fill bytes, one more.
    const std::string top = "\xC9" + std::string(78, '\xCD') + "\xBB";
    const std::string side = "\xBA" + std::string(78, ' ') + "\xBA";
    // Worked example for the pieces case: 70 + 4 bytes leave 6 columns, so the line's 10 y bytes,
    // its two trailing spaces trimmed, split 6 and 4; the pieces' own trailing spaces stay because
    // only write_line's text is trimmed.
    const struct {
        const char* what;
        std::vector<Write> writes;
        std::string rows;
    } cases[] = {
        {"a screen is one line cut into rows, the last one short",
         {line(top + side + "\xC8\xCD\xBC   ")},
         "╔" + repeated("═", 78) + "╗\n║" + std::string(78, ' ') + "║\n╚═╝\n"},
        {"a full row is not followed by an empty one",
         {line(std::string(80, 'x'))},
         std::string(80, 'x') + "\n"},
        {"a line of spaces and an empty line are one empty row each",
         {line(std::string(80, ' ')), line("")},
         "\n\n"},
        {"write text pieces and the write line after them make one line",
         {text(" STATUS-CD-INFC = "), line("CRER")},
         " STATUS-CD-INFC = CRER\n"},
        {"a row fills across the pieces; their trailing spaces are kept",
         {text(std::string(70, 'x')), text("ab  "), line(std::string(10, 'y') + "  ")},
         std::string(70, 'x') + "ab  " + std::string(6, 'y') + "\n" + std::string(4, 'y') + "\n"},
        {"CR, LF and control bytes inside a text are glyphs, never line ends",
         {line("a\r\nb\x1B]0;X\x07\x1B[2J\x7F"), line("c")},
         "a♪◙b←]0;X•←[2J⌂\nc\n"},
        {"0x00 shows as a space, 0xFF as a no-break space", {line("\x00x\xFF"s)}, " x\u00A0\n"},
        {"the error lines before a screen",
         {line(" BAD RETURN AFTER SETUP GET"), text(" STATUS-CD-INFC = "), line("CRER"), line(top)},
         " BAD RETURN AFTER SETUP GET\n STATUS-CD-INFC = CRER\n╔" + repeated("═", 78) + "╗\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(terminal_console_output(c.writes), c.rows) << c.what;
        CapturingConsole capturing;
        replay(capturing, c.writes);
        EXPECT_EQ(capturing.terminal_rows(), c.rows) << c.what << " (capturing console)";
    }
}

TEST(TerminalConsole, NoByteOfAnyLineReachesTheTerminalAsAControl) {
    std::string every_byte;
    for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
    const std::string rows = terminal_console_output({line(every_byte)});

    // 256 bytes make rows of 80, 80, 80 and 16; the last byte is not a space, so nothing is
    // trimmed.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 4) << "256 bytes are four rows";
    // UTF-8 lead and continuation bytes are all 0x80 or above, so only a raw control byte can trip
    // this check.
    const bool control_byte = std::any_of(rows.begin(), rows.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\n') || byte == 0x7F;
    });
    EXPECT_FALSE(control_byte) << rows;
    // Each searched run comes from consecutive bytes inside one 80-byte row, so no "\n" falls
    // within it.
    EXPECT_NE(rows.find("☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼ !\"#"), std::string::npos) << rows;
    EXPECT_NE(rows.find("}~⌂ÇüéâäàåçêëèïîìÄÅ"), std::string::npos) << rows;
}

TEST(CapturingConsole, KeepsTheCodePageBytesBesideTheTerminalRows) {
    CapturingConsole console;
    console.write_text(" STATUS = ");
    console.write_line("\xC9\r\n  ");
    // bytes keeps the stored CR LF as is, drops the line's trailing spaces and ends the line with
    // CR LF.
    EXPECT_EQ(console.bytes(), " STATUS = \xC9\r\n\r\n");
    EXPECT_EQ(console.terminal_rows(), " STATUS = ╔♪◙\n");
}

}  // namespace
}  // namespace kv::platform
