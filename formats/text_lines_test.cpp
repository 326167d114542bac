/*
 * Pins down split_lines and is_blank_line, chiefly the edges: an empty text, a lone '\n', and a
 * missing final '\n'.
 */
#include "formats/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv::formats {
namespace {

// "a\r\r\n" keeps one '\r' on its line, and a '\r' not followed by '\n' is not a line end ("a\rb"
// stays one line).
TEST(TextLines, SplitsAtLineFeedsAndDropsOneCarriageReturn) {
    using Lines = std::vector<std::string_view>;
    const struct {
        std::string text;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"\n", {""}},
        {"a", {"a"}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\n\n b", {"a", "", " b"}},
        {"a\r\r\n", {"a\r"}},
        {"a\rb\n", {"a\rb"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_lines(c.text), c.lines) << c.text;
}

TEST(TextLines, BlankMeansOnlySpacesAndTabs) {
    EXPECT_TRUE(is_blank_line(""));
    EXPECT_TRUE(is_blank_line(" \t "));
    EXPECT_FALSE(is_blank_line(" # "));
    // A carriage return is not blank, so a line with a stray '\r' is never skipped as empty.
    EXPECT_FALSE(is_blank_line("\r"));
}

}  // namespace
}  // namespace kv::formats
