// The oracle of the routine's contract on its own, for the requests that change records: what
// each reports, what it leaves, and what it may leave when interrupted. The fuzz target and the
// crash test judge the routine by it, so a fault here would hide the same fault there.
#include "tests/routine_mirror.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv::tests {
namespace {

// Builds a 50-byte key: the group padded with spaces (or cut) to 16 bytes, then the name, the
// whole padded or cut to 50; key("G1", "A") is "G1", 14 spaces, "A" and 33 spaces, and key("G1",
// "") is "G1" and 48 spaces.
std::string key(const std::string& group, const std::string& name) {
    std::string text = group;
    text.resize(16, ' ');
    text += name;
    text.resize(50, ' ');
    return text;
}

// RESERVED_GROUP is the reserved key's first 16 bytes, so key(RESERVED_GROUP, name) lies in the
// reserved key's group.
const std::string RESERVED_KEY(50, '\xFF');
const std::string RESERVED_GROUP(16, '\xFF');

// Every record gets tag 7 and data made from the key's first 18 bytes, so contents built from the
// same keys compare equal.
DatabaseContent with(std::initializer_list<std::string> keys) {
    DatabaseContent content;
    for (const std::string& k : keys) content[k] = StoredRecord{7, "data of " + k.substr(0, 18)};
    return content;
}

TEST(RoutineMirror, EachChangeReportsAndLeavesWhatTheContractSays) {
    const DatabaseContent three = with({key("G1", "A"), key("G1", "B"), key("G2", "A")});
    DatabaseContent added = three;
    // IOAR with tag 10001 stores 10001 % 10000 = 1, hence tag 1 here.
    added[key("G1", "C")] = StoredRecord{1, "new"};
    // For IODK the expected outcome count is one more than the records removed when any are
    // removed: deleting group G1 from its start removes G1 A and G1 B, giving 3.
    const struct {
        const char* what;
        DatabaseContent before;
        RecordRequest request;
        std::string status;
        DatabaseContent after;
        std::size_t outcomes;  // contents an interruption may leave, the unchanged one included
    } cases[] = {
        {"add: the tag modulo 10000",
         three,
         {"IOAR", key("G1", "C"), 10001, "new"},
         "    ",
         added,
         2},
        {"delete",
         three,
         {"IODR", key("G2", "A"), 0, ""},
         "    ",
         with({key("G1", "A"), key("G1", "B")}),
         2},
        {"delete of no record", three, {"IODR", key("G2", "Z"), 0, ""}, "NF  ", three, 2},
        {"group delete, another group follows",
         three,
         {"IODK", key("G1", ""), 0, ""},
         "    ",
         with({key("G2", "A")}),
         3},
        {"group delete from a key on",
         three,
         {"IODK", key("G1", "B"), 0, ""},
         "    ",
         with({key("G1", "A"), key("G2", "A")}),
         2},
        {"group delete to the end of the file",
         three,
         {"IODK", key("G2", ""), 0, ""},
         "NF  ",
         with({key("G1", "A"), key("G1", "B")}),
         2},
        {"group delete past the last record",
         three,
         {"IODK", key("G3", ""), 0, ""},
         "NF  ",
         three,
         2},
        {"group delete up to the reserved key",
         with({key(RESERVED_GROUP, "A"), RESERVED_KEY}),
         {"IODK", key(RESERVED_GROUP, ""), 0, ""},
         "NF  ",
         with({RESERVED_KEY}),
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RoutineMirror mirror(c.before);
        // The outcomes are taken before expect_status, from the content before the request; the
        // next check shows that taking them left the mirror unchanged.
        const std::vector<DatabaseContent> outcomes = mirror.interrupted_outcomes(c.request);
        EXPECT_EQ(mirror.content(), c.before) << "looking ahead moves nothing";
        EXPECT_EQ(mirror.expect_status(c.request), c.status);
        EXPECT_EQ(mirror.content(), c.after) << content_difference(c.after, mirror.content());
        // ASSERT ends the whole test on a mismatch, so front() and back() are never taken from a
        // vector of the wrong size.
        ASSERT_EQ(outcomes.size(), c.outcomes);
        EXPECT_EQ(outcomes.front(), c.before);
        EXPECT_EQ(outcomes.back(), c.after);
    }
}

TEST(RoutineMirror, AGroupDeleteInterruptedHasRemovedAFirstPartOfItsRecords) {
    RoutineMirror mirror(with({key("G1", "A"), key("G1", "B"), key("G1", "C"), key("G2", "A")}));
    const std::vector<DatabaseContent> outcomes =
        mirror.interrupted_outcomes({"IODK", key("G1", ""), 0, ""});
    // Removal goes in key order, one record at a time; G2 A, of another group, is never touched.
    const std::vector<DatabaseContent> expected = {
        with({key("G1", "A"), key("G1", "B"), key("G1", "C"), key("G2", "A")}),
        with({key("G1", "B"), key("G1", "C"), key("G2", "A")}),
        with({key("G1", "C"), key("G2", "A")}),
        with({key("G2", "A")}),
    };
    EXPECT_EQ(outcomes, expected);
    // interrupted_outcomes is const, so the mirror still holds all four records; from G1 B on only
    // B and C are taken, because the walk starts at the key, not at the group's first record.
    EXPECT_EQ(group_delete_keys(mirror.content(), key("G1", "B")),
              (std::vector<std::string>{key("G1", "B"), key("G1", "C")}));
}

}  // namespace
}  // namespace kv::tests
