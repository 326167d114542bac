#include "formats/screen_text.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace kv::formats
