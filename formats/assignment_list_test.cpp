/*
 * Checks parse_assignments on a list that mixes quoted and bare values, on empty text, and on each
 * malformed shape, matching a part of each failure message.
 */
#include "formats/assignment_list.h"

#include <gtest/gtest.h>

#include <string>

namespace kv::formats {
namespace {

TEST(AssignmentList, CutsQuotedAndBareValues) {
    // Decoded, key holds A, a space, B, an escaped quote and a trailing space, and x is an empty
    // quoted string. y's value starts bare, so its '"' is an ordinary byte of the word.
    const auto list = parse_assignments("key=\"A B\\\" \" len=12 x=\"\" y=a\"b");
    ASSERT_TRUE(list) << list.error();
    ASSERT_EQ(list.value().size(), 4u);
    const struct {
        std::string name;
        bool quoted;
        std::string value;
    } expected[] = {
        {"key", true, "A B\" "}, {"len", false, "12"}, {"x", true, ""}, {"y", false, "a\"b"}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(list.value()[i].name, expected[i].name);
        EXPECT_EQ(list.value()[i].quoted, expected[i].quoted) << expected[i].name;
        EXPECT_EQ(list.value()[i].value, expected[i].value) << expected[i].name;
    }
}

TEST(AssignmentList, EmptyTextHasNoAssignments) {
    const auto list = parse_assignments("");
    ASSERT_TRUE(list);
    EXPECT_TRUE(list.value().empty());
}

TEST(AssignmentList, RefusesMalformedLists) {
    const struct {
        std::string text;
        std::string message_part;
    } cases[] = {
        {"len=1  tag=2", "extra space"},
        {" len=1", "extra space"},
        {"len=1 ", "a space ends the line"},
        {"len", "expected NAME=VALUE, found \"len\""},
        {"len=1 tag", "expected NAME=VALUE, found \"tag\""},
        {"=3", "expected NAME=VALUE"},
        {"len= tag=1", "len= has no value"},
        {"len=", "len= has no value"},
        {"key=\"abc\"x", "key=: unexpected \"x\" after the closing quote"},
        {"key=\"abc", "key=: the closing double quote is missing"},
        {"key=\"a\\tb\"", "key=: unknown escape \\t"},
        {"\"key\"=\"a\"", "expected NAME=VALUE"},
    };
    // Only a part of each message is checked. A case that unexpectedly succeeds stops the test at
    // ASSERT_FALSE, before error() is read.
    for (const auto& c : cases) {
        const auto list = parse_assignments(c.text);
        ASSERT_FALSE(list) << c.text;
        EXPECT_NE(list.error().find(c.message_part), std::string::npos)
            << c.text << " -> " << list.error();
    }
}

}  // namespace
}  // namespace kv::formats
