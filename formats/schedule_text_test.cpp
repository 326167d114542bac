/*
 * Exercises the schedule text format from both sides: export and import against written-out
 * expectations, round trips of hand-built, patterned and pseudo-random records, and the exact
 * wording of refusals. Record builds a 1000-byte record slot by slot on top of the empty record.
 * slot_lines keeps only an export's slot lines, so tests need not depend on its explanatory
 * comment lines. expect_round_trip exports a record, imports the text with TODAY_YEAR and demands
 * the same bytes, printing the text on failure.
 */
#include "formats/schedule_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace kv::formats {
namespace {

// One empty slot of 40 bytes: 25 spaces of task text, then "000" interval, "000000" due and
// "000000" next; 25 of them make the empty record.
const std::string EMPTY_SLOT = std::string(25, ' ') + "000000000000000";
// The year the files are imported in: two-digit years 76-99 are 1976-1999, 00-75 2000-2075.
constexpr int TODAY_YEAR = 2026;

// A record built slot by slot; slots not set are empty.
class Record {
  public:
    // Starting from the empty record makes every slot that a test does not set compare equal to an
    // empty slot.
    Record() : bytes_(dbio::empty_schedule_record()) {}
    // Slots count from 1: slot 1 starts at byte 0, slot 9 at byte 320, slot 25 at byte 960.
    Record& set(std::size_t slot, const std::string& forty_bytes) {
        EXPECT_EQ(forty_bytes.size(), 40u);
        std::copy(forty_bytes.begin(), forty_bytes.end(), bytes_.begin() + (slot - 1) * 40);
        return *this;
    }
    Record& set(std::size_t slot, std::string text, const std::string& every,
                const std::string& due, const std::string& next) {
        // The text is filled with spaces or cut to 25 characters, so every, due and next must
        // bring the slot to 40 bytes (3 + 6 + 6).
        text.resize(25, ' ');
        return set(slot, text + every + due + next);
    }
    const dbio::ScheduleBytes& bytes() const { return bytes_; }

  private:
    dbio::ScheduleBytes bytes_;
};

// The record's unsigned bytes as a string, so that EXPECT_EQ can compare them and print both sides
// on a mismatch.
std::string as_string(const dbio::ScheduleBytes& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The lines of an export that are not comments.
std::vector<std::string> slot_lines(const std::string& text) {
    // Relies on every export line ending in '\n'; a line is a comment when its first character is
    // '#'.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        if (line.front() != '#') lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The import error and the exported text are printed together, so a failure shows which line the
// importer refused.
void expect_round_trip(const dbio::ScheduleBytes& record) {
    const std::string text = export_schedule_text(record);
    const auto back = import_schedule_text(text, TODAY_YEAR);
    ASSERT_TRUE(back) << back.error() << "\n" << text;
    EXPECT_EQ(as_string(back.value()), as_string(record)) << text;
}

// Checks the empty record itself, that its export lists no slot, and that an empty text, a
// comment-only text and blank lines with a tab all import to it.
TEST(ScheduleText, TheEmptyRecordIsTwentyFiveCanonicalSlots) {
    const dbio::ScheduleBytes empty = dbio::empty_schedule_record();
    std::string expected;
    for (int i = 0; i < 25; ++i) expected += EMPTY_SLOT;
    EXPECT_EQ(as_string(empty), expected);
    EXPECT_TRUE(slot_lines(export_schedule_text(empty)).empty());
    for (const std::string text : {"", "# nothing here\n", "\n  \t\n"}) {
        const auto imported = import_schedule_text(text, TODAY_YEAR);
        ASSERT_TRUE(imported) << imported.error();
        EXPECT_EQ(as_string(imported.value()), expected);
    }
}

// Slot 7 holds code page 437 bytes 0x99, 0x82 and 0xE9, exported as Ö, é and Θ, with a non-digit
// interval and dates quoted as they are. Slot 12 is set to the empty slot and so is left out. Slot
// 25 shows '"' and '\' escaped as \" and \\. Digit-only dates are written MM/DD/YY even when no
// such day exists (13/15/99).
TEST(ScheduleText, OrdinarySlotsArePlainAndOddValuesAreQuotedExactly) {
    const Record record = Record()
                              .set(1, "Replace furnace filter", "090", "010526", "000000")
                              .set(3, "Check tire pressure", "007", "131599", "123199")
                              .set(7, "\x99l wechseln \x82t\xE9", "  7", "0315 6", "00000 ")
                              .set(12, "", "000", "000000", "000000")  // the empty slot
                              .set(25, "say \"hi\" \\", "0A0", "000000", "000000");
    EXPECT_EQ(slot_lines(export_schedule_text(record.bytes())),
              (std::vector<std::string>{
                  "    1  \"Replace furnace filter   \"     90  01/05/26  00/00/00",
                  "    3  \"Check tire pressure      \"      7  13/15/99  12/31/99",
                  "    7  \"Öl wechseln étΘ          \"  \"  7\"  \"0315 6\"  \"00000 \"",
                  "   25  \"say \\\"hi\\\" \\\\               \"  \"0A0\"  00/00/00  00/00/00",
              }));
}

// Each slot differs from the empty slot in one field, or holds all spaces, or holds a 25-character
// task text. Each must still be listed as slot 9 and come back byte for byte.
TEST(ScheduleText, OnlyTheCanonicalEmptySlotIsLeftOut) {
    const std::string not_quite_empty[] = {
        std::string(24, ' ') + "x" + "000000000000000",  // text
        std::string(25, ' ') + "000000000000001",        // next due date
        std::string(25, ' ') + "   000000000000",        // blank interval
        std::string(40, ' '),                            // what a short record leaves
        "Reminder skips this slot " + std::string("000000000000000"),
    };
    for (const std::string& slot : not_quite_empty) {
        const Record record = Record().set(9, slot);
        const auto lines = slot_lines(export_schedule_text(record.bytes()));
        ASSERT_EQ(lines.size(), 1u) << slot;
        EXPECT_EQ(lines[0].substr(0, 5), "    9");
        expect_round_trip(record.bytes());
    }
}

// The patterned record puts non-digit bytes into the interval and date fields, which export must
// quote.
TEST(ScheduleText, EveryByteValueSurvivesInEveryField) {
    // Each field position of every slot in turn carries each of the 256 byte values.
    for (std::size_t shift = 0; shift < 256; shift += 40) {
        // Every byte is set in the loop below. With shift 0, byte i is i % 256, so slot 1's task
        // text holds 0x00..0x18 and its interval 0x19..0x1B.
        dbio::ScheduleBytes record;
        for (std::size_t i = 0; i < record.size(); ++i) {
            record[i] = static_cast<unsigned char>((i + shift) % 256);
        }
        expect_round_trip(record);
    }
}

TEST(ScheduleText, RandomRecordsSurvive) {
    // A fixed seed makes std::mt19937 give the same sequence on every run, so a failing record can
    // be reproduced.
    std::mt19937 random(1826);
    // n decimal digit characters, the form that export writes without quotes.
    const auto digits = [&random](std::size_t n) {
        std::string s(n, '0');
        for (char& c : s) c = static_cast<char>('0' + random() % 10);
        return s;
    };
    // n arbitrary bytes, NUL included, the form that export must quote or escape.
    const auto any_bytes = [&random](std::size_t n) {
        std::string s(n, '\0');
        for (char& c : s) c = static_cast<char>(random() % 256);
        return s;
    };
    for (int round = 0; round < 200; ++round) {
        Record record;
        for (std::size_t slot = 1; slot <= 25; ++slot) {
            // There are four kinds of slot. Case 1 is "Task " plus three digits and four spaces
            // (12 characters, filled to 25) with digit fields, the plain exported form. Case 2 has
            // arbitrary text and next-date bytes. The default case is 40 arbitrary bytes in every
            // field.
            switch (random() % 4) {
                case 0:
                    break;  // stays empty
                case 1:
                    record.set(slot, "Task " + digits(3) + "    ", digits(3), digits(6), digits(6));
                    break;
                case 2:
                    record.set(slot, any_bytes(25), digits(3), digits(6), any_bytes(6));
                    break;
                default:
                    record.set(slot, any_bytes(40));
                    break;
            }
        }
        expect_round_trip(record.bytes());
    }
}

// One text covers most of import's leniency. It has a byte order mark, CR LF line ends and an
// indented comment. Slots come out of order, are separated by tabs or several spaces, and slot 3
// is written "03". NEXT is left out, and the last line has no '\n'.
TEST(ScheduleText, ImportFillsShortValuesAndAcceptsLooseSpacing) {
    const std::string full_text = "\"" + std::string(25, 'x') + "\"";
    const auto imported = import_schedule_text(
        "\xEF\xBB\xBF# made by hand\r\n"
        "  # an indented comment\r\n"
        "12 \"Öl\" 7 03/15/26\r\n"
        "\t2\t\"Clean gutters\"\t365   10/10/26   01/01/27\n"
        "1 \"\\x01☺\\\\\" \"0 1\" \"03 526\"\n"
        "03 " +
            full_text + " 999 01/01/00 \"\\xFF\\xFF\\xFF\\xFF\\xFF\\xFF\"",
        TODAY_YEAR);
    ASSERT_TRUE(imported) << imported.error();
    // The order of the set calls does not matter, since each writes only its own 40 bytes. "7" is
    // stored as "007". Both "\x01" and ☺ become byte 0x01, and "\\" becomes one backslash. The six
    // \xFF escapes become six 0xFF bytes.
    const Record expected =
        Record()
            .set(12, "\x99l", "007", "031526", "000000")
            .set(2, "Clean gutters", "365", "101026", "010127")
            .set(1, "\x01\x01\\", "0 1", "03 526", "000000")
            .set(3, std::string(25, 'x'), "999", "010100", std::string(6, '\xFF'));
    EXPECT_EQ(as_string(imported.value()), as_string(expected.bytes()));
}

// A date may be written YYYY-MM-DD, as on the command line; it is stored as MMDDYY, so it must
// be a real day whose year the two digits keep when read in the year of the import.
TEST(ScheduleText, IsoDatesAreStoredAsTheirSixDigits) {
    // 2026-3-5 shows that one-digit months and days are accepted and stored as 030526. 1999 keeps
    // "99", and 2075 is the last year whose "75" reads back as 20xx in 2026.
    const auto imported = import_schedule_text(
        "1 \"Replace furnace filter\" 90 2026-01-05\n"
        "2 \"Test smoke detectors\" 180 2026-3-5 2026-09-01\n"
        "3 \"Old task\" 30 1999-12-31 03/01/26\n"
        "4 \"Far ahead\" 0 2075-2-28\n",
        TODAY_YEAR);
    ASSERT_TRUE(imported) << imported.error();
    const Record expected = Record()
                                .set(1, "Replace furnace filter", "090", "010526", "000000")
                                .set(2, "Test smoke detectors", "180", "030526", "090126")
                                .set(3, "Old task", "030", "123199", "030126")
                                .set(4, "Far ahead", "000", "022875", "000000");
    EXPECT_EQ(as_string(imported.value()), as_string(expected.bytes()));

    // Each refusal is checked by its full message. It covers 29 February in a non-leap year, month
    // 13, a three-digit month, and 2076, whose "76" would read back as 1976.
    const struct {
        std::string text;
        std::string message;
    } refused[] = {
        {"1 \"Oil\" 90 2026-02-29\n",
         "line 1: the due date \"2026-02-29\" is not a real calendar date"},
        {"1 \"Oil\" 90 2026-13-01\n",
         "line 1: the due date \"2026-13-01\" is not a real calendar date"},
        {"1 \"Oil\" 90 01/05/26 2026-001-01\n",
         "line 1: the next due date \"2026-001-01\" is not a day; write it as YYYY-MM-DD"},
        {"1 \"Oil\" 90 2076-01-01\n",
         "line 1: the due date 01/01/2076 cannot be stored: the schedule keeps two-digit years, "
         "and 76 stands for 1976; due dates from 1976 to 2075 can be stored"},
    };
    for (const auto& c : refused) {
        const auto refusal = import_schedule_text(c.text, TODAY_YEAR);
        ASSERT_FALSE(refusal) << c.text;
        EXPECT_EQ(refusal.error(), c.message);
    }
    // The same date read in another year: 2076 is kept from 2027 on.
    EXPECT_TRUE(import_schedule_text("1 \"Oil\" 90 2076-01-01\n", 2027));
}

TEST(ScheduleText, RefusesBadFilesNamingTheLine) {
    const std::string ok = "1 \"Oil\" 90 01/05/26 00/00/00\n";
    // The 26 Ö's are 52 bytes of UTF-8, and the message counts 26, so the limit counts characters,
    // not bytes. A slot of eleven digits is echoed as written. A sign makes a slot "not a number".
    // A line with DUE missing is refused, although NEXT may be left out.
    const struct {
        std::string text;
        std::string message;  // the start of the message
    } cases[] = {
        {"0 \"Oil\" 90 01/05/26\n", "line 1: slot 0 does not exist"},
        {"# c\n26 \"Oil\" 90 01/05/26\n", "line 2: slot 26 does not exist"},
        {"99999999999 \"Oil\" 90 01/05/26\n", "line 1: slot 99999999999 does not exist"},
        {"x \"Oil\" 90 01/05/26\n", "line 1: the slot \"x\" is not a number"},
        {"\"1\" \"Oil\" 90 01/05/26\n", "line 1: the slot \"1\" is not a number"},
        {"-1 \"Oil\" 90 01/05/26\n", "line 1: the slot \"-1\" is not a number"},
        {ok + "\n" + ok, "line 3: slot 1 is already given on line 1"},
        {"1 \"" + std::string(26, 'x') + "\" 90 01/05/26\n",
         "line 1: the task text is 26 characters long; at most 25 fit"},
        {"1 \"ÖÖÖÖÖÖÖÖÖÖÖÖÖÖÖÖÖÖÖÖÖÖÖÖÖÖ\" 90 01/05/26\n", "line 1: the task text is 26"},
        {"1 Oil 90 01/05/26\n", "line 1: the task text \"Oil\" must be in double quotes"},
        {"1 \"Oil \\n\" 90 01/05/26\n", "line 1: field 2: unknown escape \\n"},
        {"1 \"Oil \\x4\" 90 01/05/26\n", "line 1: field 2: \\x must be followed by two hex"},
        {"1 \"Oil €\" 90 01/05/26\n", "line 1: field 2: \"€\" (U+20AC) has no code page 437"},
        {"1 \"Oil \xC3\" 90 01/05/26\n", "line 1: field 2: invalid UTF-8"},
        {"1 \"Oil 90 01/05/26\n", "line 1: field 2: the closing double quote is missing"},
        {"1 \"Oil\"90 01/05/26\n", "line 1: field 2: a space must follow the closing"},
        {"1 \"Oil\" 90\n", "line 1: a slot line is SLOT \"TASK TEXT\" EVERY DUE NEXT"},
        {"1 \"Oil\" 90 01/05/26 00/00/00 x\n", "line 1: a slot line is"},
        {"1\n", "line 1: a slot line is"},
        {"1 \"Oil\" 1000 01/05/26\n", "line 1: the interval \"1000\" is not 0 to 999 days"},
        {"1 \"Oil\" 9x 01/05/26\n", "line 1: the interval \"9x\" is not 0 to 999 days"},
        {"1 \"Oil\" \"90\" 01/05/26\n",
         "line 1: the interval in double quotes must be exactly 3 characters, found 2"},
        {"1 \"Oil\" 90 3/15/26\n", "line 1: the due date \"3/15/26\" is not a date MM/DD/YY"},
        {"1 \"Oil\" 90 031526\n", "line 1: the due date \"031526\" is not a date"},
        {"1 \"Oil\" 90 03-15-26\n", "line 1: the due date \"03-15-26\" is not a date"},
        {"1 \"Oil\" 90 \"03152\"\n",
         "line 1: the due date in double quotes must be exactly 6 characters, found 5"},
        {"1 \"Oil\" 90 01/05/26 1/1/27\n", "line 1: the next due date \"1/1/27\" is not a date"},
        {"1 \"Oil\" 90 01/05/26 \"0101270\"\n",
         "line 1: the next due date in double quotes must be exactly 6 characters, found 7"},
        // One CR before the LF is a line end; another is named, not blamed on the last field.
        {"# header\r\r\n1 \"Oil\" 90 01/05/26 00/00/00\r\r\n",
         "line 2: a stray carriage return (\\x0D) ends the line (CR CR LF line ends); save the "
         "file with LF or CR LF line ends"},
        {"1 \"Oil\" 90 01/05/26\r\r\n", "line 1: a stray carriage return (\\x0D) ends the line"},
        {"1 \"Oil\" 90\r01/05/26\n", "line 1: a stray carriage return (\\x0D) is inside the line"},
        {"\r\r\n", "line 1: a stray carriage return"},
    };
    for (const auto& c : cases) {
        const auto imported = import_schedule_text(c.text, TODAY_YEAR);
        ASSERT_FALSE(imported) << c.message;
        // rfind(message, 0) can only match at position 0, so this checks that the error starts
        // with the expected text. That lets a case give just the start of a long message.
        EXPECT_EQ(imported.error().rfind(c.message, 0), 0u)
            << "expected: " << c.message << "\nfound:    " << imported.error();
    }
}

}  // namespace
}  // namespace kv::formats
