/*
 * Checks the completion record's fixed byte layout, that reading gives back what was written for
 * both markers, that keys sort by day and then sequence after the first key, and that
 * read_completion refuses each kind of malformed key or data.
 */
#include "tools/completion_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dbio/kvdb_records.h"

namespace kv::tools {
namespace {

Completion sample() {
    // Slot 7, sequence 42, done a day after the due date it settled; the text carries a byte
    // outside ASCII, so the layout is checked on code page 437 bytes and not only on plain
    // letters.
    return {42, 7, "D\x82tartrer                ", "030", {2026, 3, 3}, {2026, 3, 2}, true};
}

TEST(CompletionRecord, KeyAndDataAreLaidOutAsDocumented) {
    const Completion completion = sample();
    // Sequence 42 is zero-padded to ten digits, 0000000042, and sits between the done day 20260303
    // and eight trailing spaces.
    EXPECT_EQ(completion_key(completion), "~KVDB           HISTORY 202603030000000042        ");
    EXPECT_EQ(completion_data(completion), "07D\x82tartrer                0302026030320260302T");
    EXPECT_EQ(completion_key_sequence(completion_key(completion)), 42u);
    // A single letter among the ten sequence digits makes the whole sequence read as 0.
    EXPECT_EQ(completion_key_sequence("~KVDB           HISTORY 20260303000000004x        "), 0u);
    Completion ended = completion;
    ended.tracking = false;
    EXPECT_EQ(completion_data(ended).back(), 'E');
}

TEST(CompletionRecord, ReadsBackWhatItWrites) {
    for (const bool tracking : {true, false}) {
        Completion completion = sample();
        completion.tracking = tracking;
        const auto read = read_completion(completion_key(completion), completion_data(completion));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, completion);
    }
}

// Keys sort by the day done, then in the order recorded, and all follow the first key.
TEST(CompletionRecord, KeysSortByDayThenSequence) {
    Completion early = sample();
    early.done = {2025, 12, 31};
    early.sequence = 9;
    Completion later = sample();
    later.sequence = 3;
    Completion latest = later;
    latest.sequence = 10;
    // Zero-padding makes text order follow number order: "0000000003" sorts before "0000000010",
    // while unpadded "3" would follow "10". The key with sequence 9 still sorts first because its
    // day, 20251231, precedes 20260303.
    std::vector<std::string> keys = {completion_key(latest), completion_key(early),
                                     completion_key(later)};
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{completion_key(early), completion_key(later),
                                              completion_key(latest)}));
    // The first key has spaces where completion keys have digits, and a space sorts below every
    // digit.
    EXPECT_LT(first_completion_key(), keys.front());
    EXPECT_TRUE(is_completion_key(keys.front()));
    EXPECT_FALSE(is_completion_key(dbio::kvdb_record_key(dbio::KVDB_IDENTITY_NAME)));
}

TEST(CompletionRecord, RefusesWhatItDoesNotWrite) {
    const std::string key = completion_key(sample());
    const std::string data = completion_data(sample());
    // Offsets are zero-based: key offset 24 is the done day (bytes 25-32), and data offsets 30 and
    // 38 are the done day and the due date.
    auto with = [](std::string text, std::size_t at, std::string_view bytes) {
        return text.replace(at, bytes.size(), bytes);
    };
    // The bad done date goes into key and data alike, so the two still agree and only the calendar
    // check can refuse the record.
    const struct {
        const char* what;
        std::string key;
        std::string data;
    } cases[] = {
        {"a data byte short", key, data.substr(1)},
        {"slot 0", key, with(data, 0, "00")},
        {"slot 26", key, with(data, 0, "26")},
        {"a slot that is not digits", key, with(data, 0, " 7")},
        {"a done date that is no calendar date", with(key, 24, "20260230"),
         with(data, 30, "20260230")},
        {"a due date that is no calendar date", key, with(data, 38, "2026 302")},
        {"an unknown marker", key, with(data, 46, "X")},
        {"key and data naming different days", with(key, 24, "20260304"), data},
        {"a sequence that is not digits", with(key, 32, "000000004x"), data},
        {"bytes after the sequence", with(key, 49, "x"), data},
        {"another record name", with(key, 16, "IDENTITY"), data},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(read_completion(c.key, c.data).has_value()) << c.what;
    }
}

}  // namespace
}  // namespace kv::tools
