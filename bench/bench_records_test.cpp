/*
 * Checks the benchmark record formulas byte for byte: the key and data layouts, the schedule
 * record's entries, the generator's first outputs and the properties of KeyOrder's shuffles. The
 * text helper turns a fixed byte array into a string, so gtest can compare the arrays and print
 * them on failure.
 */
#include "bench/bench_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace kv::bench {
namespace {

template <std::size_t N>
std::string text(const std::array<unsigned char, N>& bytes) {
    // Copies all N bytes, trailing spaces included, so the padding of each key is compared too.
    return std::string(bytes.begin(), bytes.end());
}

// The cases show the group arithmetic (k-1)/100: k 100 stays in group 0, k 101 starts group 1, and
// k 99,999,999 falls in group 999999, which prints as 0999999.
TEST(BenchKey, GroupOfAHundredThenEightDigitNameThenSpaces) {
    const struct {
        long k;
        std::string expected;
    } cases[] = {
        {1, "GRP0000000      00000001" + std::string(26, ' ')},
        {100, "GRP0000000      00000100" + std::string(26, ' ')},
        {101, "GRP0000001      00000101" + std::string(26, ' ')},
        {99'999'999, "GRP0999999      99999999" + std::string(26, ' ')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.k);
        EXPECT_EQ(text(bench_key(c.k)), c.expected);
    }
}

TEST(BenchKey, ByteOrderIsNumericOrder) {
    for (long k : {1L, 99L, 100L, 999L, 9'999L, 123'456L, 9'999'999L}) {
        SCOPED_TRACE(k);
        // std::array's operator< compares byte by byte, as a stored key order would. The pair 100
        // and 101 crosses a group boundary, so the group prefix must also rise with k.
        EXPECT_LT(bench_key(k), bench_key(k + 1));
    }
}

TEST(BenchData, NumberThenFill) {
    // The 8 digits plus 992 fill bytes make up the whole 1000-byte area.
    EXPECT_EQ(text(bench_data(42, 'D')), "00000042" + std::string(992, 'D'));
    EXPECT_EQ(text(bench_data(12'345'678, 'R')), "12345678" + std::string(992, 'R'));
}

TEST(ScheduleRecord, KeyAndEntriesByTheFormula) {
    EXPECT_EQ(text(schedule_key()), std::string(16, ' ') + "SETUP" + std::string(29, ' '));
    // Entry i starts at byte (i-1)*40, and its task text is padded with spaces to 25 bytes.
    const std::string data = text(schedule_data());
    ASSERT_EQ(data.size(), 1000u);
    // Entry 1: interval 30+37 = 67, month 6, day 8, year 25.
    EXPECT_EQ(data.substr(0, 40), "CHANGE ENGINE OIL #01    067060825000000");
    // Entry 8: interval 30+296 = 326, month 5, day 1, year 26.
    EXPECT_EQ(data.substr(7 * 40, 40), "REPLACE AIR FILTER #08   326050126000000");
    // Entry 25: interval 30+325%300 = 55, month 6, day 8, year 25.
    EXPECT_EQ(data.substr(24 * 40, 40), "FLUSH COOLANT #25        055060825000000");
}

TEST(SplitMix64, GivesTheReferenceSequence) {
    // The first outputs of splitmix64 from state 1234567, as its author publishes them.
    SplitMix64 random(1234567);
    // Each next() advances the state, so the expected values hold only in this order of calls.
    EXPECT_EQ(random.next(), 6457827717110365317ULL);
    EXPECT_EQ(random.next(), 3203168211198807973ULL);
    EXPECT_EQ(random.next(), 9817491932198370423ULL);
}

TEST(KeyOrder, EachShuffleIsAPermutationAndTheSeedFixesTheSequence) {
    // The same seed must give the same order in every round, and a different seed must give a
    // different one.
    KeyOrder first(1000, 7), second(1000, 7), other(1000, 8);
    std::vector<long> previous = first.numbers();
    for (int round = 0; round < 3; ++round) {
        first.shuffle();
        second.shuffle();
        other.shuffle();
        std::vector<long> sorted = first.numbers();
        std::sort(sorted.begin(), sorted.end());
        // With a minimum of 1, a maximum of 1000 and 1000 distinct values, the numbers are exactly
        // 1..1000.
        ASSERT_EQ(sorted.front(), 1);
        ASSERT_EQ(sorted.back(), 1000);
        EXPECT_EQ(std::set<long>(sorted.begin(), sorted.end()).size(), 1000u);
        EXPECT_EQ(first.numbers(), second.numbers());
        EXPECT_NE(first.numbers(), other.numbers());
        // Shuffles keep drawing from one generator, so consecutive rounds give different orders.
        EXPECT_NE(first.numbers(), previous);
        previous = first.numbers();
    }
}

}  // namespace
}  // namespace kv::bench
