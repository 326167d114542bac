/*
 * Tests the dump format. It covers the exact text written for chosen records and a round trip of
 * all-byte-value and random records. It also covers the empty dump, reading fields in any order
 * with comments and CR LF, and the line-numbered message for each kind of bad input.
 */
#include "formats/dump_format.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kv::formats {
namespace {

// Pads with spaces to the 50-byte key length; start must be at most 50 bytes long.
std::string key_of(const std::string& start) { return start + std::string(50 - start.size(), ' '); }

std::string random_bytes(std::mt19937& random, std::size_t length) {
    std::string bytes(length, '\0');
    // random() % 256 yields every byte value, including 0, 0xFF and the bytes that need escapes.
    for (char& b : bytes) b = static_cast<char>(random() % 256);
    return bytes;
}

TEST(DumpFormat, WritesTheHeaderAndOneExactLinePerRecord) {
    const std::string setup_key = key_of("                SETUP");
    const std::vector<DumpRecord> records{
        {setup_key, 0, "Oil  \"5W\" \\ \x01  "},
        {std::string(50, '\0'), 9999, ""},
    };
    std::string zero_key;
    for (int i = 0; i < 50; ++i) zero_key += "\\x00";
    // Quote and backslash get a backslash, 0x01 becomes \x01, and spaces stay as they are,
    // trailing ones included.
    const std::string first =
        "key=\"" + setup_key + "\" tag=0 data=\"Oil  \\\"5W\\\" \\\\ \\x01  \"";
    const std::string second = "key=\"" + zero_key + "\" tag=9999 data=\"\"";
    EXPECT_EQ(format_dump(records), "# kvdb dump 1\n" + first + "\n" + second + "\n");
}

TEST(DumpFormat, RecordsSurviveARoundTripWithEveryByteValue) {
    // A fixed seed makes the random records the same on every run.
    std::mt19937 random(2024);
    std::vector<DumpRecord> records;
    std::string all_bytes;
    for (int b = 0; b < 256; ++b) all_bytes += static_cast<char>(b);
    // The key holds bytes 0..49, and the data holds all 256 byte values once.
    records.push_back({all_bytes.substr(0, 50), 1, all_bytes});
    // The key holds bytes 206..255, so it ends in 0xFF bytes without being the reserved key. The
    // data is 256 + 744 = 1000 bytes, exactly the limit.
    records.push_back({all_bytes.substr(206, 50), 9999, all_bytes + std::string(744, ' ')});
    records.push_back({key_of("trailing spaces"), 0, "data   "});
    for (int i = 0; i < 300; ++i) {
        // Every third record gets up to 1000 bytes of data and the others fewer than 40, so long
        // escaped lines are covered too.
        const std::size_t length = i % 3 == 0 ? random() % 1001 : random() % 40;
        records.push_back({random_bytes(random, 50), static_cast<std::uint16_t>(random() % 10000),
                           random_bytes(random, length)});
    }
    const auto back = parse_dump(format_dump(records));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back.value(), records);
}

TEST(DumpFormat, AnEmptyDatabaseIsJustTheHeader) {
    EXPECT_EQ(format_dump({}), "# kvdb dump 1\n");
    // A header without a trailing '\n' is enough.
    const auto back = parse_dump("# kvdb dump 1");
    ASSERT_TRUE(back) << back.error();
    EXPECT_TRUE(back.value().empty());
}

TEST(DumpFormat, ReadsFieldsInAnyOrderSkipsCommentsAndCrLf) {
    const std::string key_b = "key=\"" + key_of("B") + "\"";
    const std::string key_a = "key=\"" + key_of("A") + "\"";
    // Combines CR LF endings, a blank line, a comment, fields out of order, a line of spaces and a
    // tab, a last line without '\n', and tag=007, which reads as 7.
    const std::string text =
        "# kvdb dump 1\r\n\r\n# edited by hand\r\n"
        "data=\"x \" tag=12 " +
        key_b + "\r\n  \t\ntag=007 " + key_a + " data=\"\"";
    const auto records = parse_dump(text);
    ASSERT_TRUE(records) << records.error();
    const std::vector<DumpRecord> expected{{key_of("B"), 12, "x "}, {key_of("A"), 7, ""}};
    EXPECT_EQ(records.value(), expected);
}

TEST(DumpFormat, RefusesBadDumpsNamingTheLine) {
    const std::string header = "# kvdb dump 1\n";
    const std::string ok = "key=\"" + key_of("A") + "\" tag=1 data=\"d\"\n";
    const std::string k = "\"" + key_of("B") + "\"";
    const struct {
        std::string text;
        std::string message;  // the start of the message
    } cases[] = {
        {"", "line 1: a dump must begin with the line \"# kvdb dump 1\""},
        {"# kvdb dump 2\n" + ok, "line 1: a dump must begin"},
        {"\n" + header + ok, "line 1: a dump must begin"},
        {ok, "line 1: a dump must begin"},
        {header + ok + "key=\"" + std::string(49, 'k') + "\" tag=1 data=\"\"\n",
         "line 3: key=: the key is 49 bytes long; a key is exactly 50 bytes"},
        {header + "key=\"" + std::string(51, 'k') + "\" tag=1 data=\"\"\n",
         "line 2: key=: the key is 51 bytes long; at most 50"},
        {header + "key=" + k + " tag=10000 data=\"\"\n",
         "line 2: tag=: \"10000\" is more than 9999"},
        {header + "key=" + k + " tag=-1 data=\"\"\n", "line 2: tag=: \"-1\" is not a decimal"},
        {header + "key=" + k + " tag=\"1\" data=\"\"\n",
         "line 2: tag=: the value must be a number"},
        {header + "key=" + k + " tag=1 data=\"" + std::string(1001, 'd') + "\"\n",
         "line 2: data=: the data is 1001 bytes long; at most 1000"},
        {header + ok + "\n# again\n" + ok, "line 5: the key \"A"},
        {header + "key=" + k + " tag=1\n", "line 2: a record needs key=, tag= and data="},
        {header + "key=" + k + " tag=1 data=\"\" tag=2\n", "line 2: tag= is given twice"},
        {header + "key=" + k + " key=" + k + " tag=1 data=\"\"\n", "line 2: key= is given twice"},
        {header + "key=" + k + " tag=1 data=\"\" note=\"x\"\n", "line 2: unknown name \"note\""},
        {header + "key=B tag=1 data=\"\"\n", "line 2: key=: the value must be a double-quoted"},
        {header + "key=" + k + " tag=1 data=\"\\q\"\n", "line 2: data=: unknown escape \\q"},
        {header + "key=" + k + "  tag=1 data=\"\"\n", "line 2: an extra space"},
        {header + "key=" + k + " tag=1 data=\"\" \n", "line 2: a space ends the line"},
        {header + "key=\"" + std::string(50, '\xFF') + "\" tag=1 data=\"\"\n",
         "line 2: key=: fifty 0xFF bytes is the reserved"},
    };
    for (const auto& c : cases) {
        const auto records = parse_dump(c.text);
        ASSERT_FALSE(records) << c.message;
        // rfind with position 0 returns 0 only when the error starts with the expected message.
        EXPECT_EQ(records.error().rfind(c.message, 0), 0u) << records.error();
    }
}

TEST(DumpFormat, DuplicateKeyNamesTheFirstLine) {
    const std::string line = "key=\"" + key_of("A") + "\" tag=1 data=\"d\"\n";
    const auto records = parse_dump("# kvdb dump 1\n" + line + "\n" + line);
    ASSERT_FALSE(records);
    EXPECT_TRUE(records.error().ends_with("was already given on line 2")) << records.error();
}

}  // namespace
}  // namespace kv::formats
