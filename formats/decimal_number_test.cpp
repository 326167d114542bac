/*
 * Tests parse_decimal with two tables: texts that are accepted with their values, and texts that
 * are refused with a piece that their message must contain.
 */
#include "formats/decimal_number.h"

#include <gtest/gtest.h>

#include <string>

namespace kv::formats {
namespace {

TEST(DecimalNumber, ReadsDigitsUpToTheLimit) {
    const struct {
        std::string digits;
        std::uint32_t max;
        std::uint32_t value;
    } cases[] = {
        {"0", 9, 0},
        {"007", 9, 7},
        {"16777215", 16777215, 16777215},
        {"4294967295", 4294967295u, 4294967295u},
    };
    for (const auto& c : cases) {
        const auto number = parse_decimal(c.digits, c.max);
        // Streams the text and the message, so a case that fails shows why it was refused.
        ASSERT_TRUE(number) << c.digits << ": " << number.error();
        EXPECT_EQ(number.value(), c.value);
    }
}

// The sign, space and hex cases fail the digit check. The last three fail the limit, one of them
// with 23 digits, far more than 32 bits, which the per-digit check stops early.
TEST(DecimalNumber, RefusesAnythingElse) {
    const struct {
        std::string digits;
        std::uint32_t max;
        std::string message_part;
    } cases[] = {
        {"", 10, "missing"},
        {"-1", 10, "not a decimal number"},
        {"+1", 10, "not a decimal number"},
        {"1 ", 10, "not a decimal number"},
        {"0x10", 100, "not a decimal number"},
        {"16777216", 16777215, "more than 16777215"},
        {"99999999999999999999999", 4294967295u, "more than 4294967295"},
        {"10000", 9999, "more than 9999"},
    };
    for (const auto& c : cases) {
        const auto number = parse_decimal(c.digits, c.max);
        ASSERT_FALSE(number) << c.digits;
        // Only part of the message is matched, so rewording the rest of it leaves the test
        // passing.
        EXPECT_NE(number.error().find(c.message_part), std::string::npos) << number.error();
    }
}

}  // namespace
}  // namespace kv::formats
