/*
 * Tests split_path and locate_database with tables of cases. They check where a FILE argument is
 * cut, which base names the routine receives, and which names are refused and with what words.
 * They also check that messages carry escaped bytes while the routine gets the raw ones.
 */
#include "tools/database_location.h"

#include <gtest/gtest.h>

#include <string>

namespace kv::tools {
namespace {

TEST(DatabaseLocation, SplitsAtTheLastSlash) {
    const struct {
        std::string file, directory, base_name;
    } cases[] = {
        {"KV.DAT", "", "KV.DAT"},
        {"house/KV.DAT", "house", "KV.DAT"},
        {"../a/b/KV.DAT", "../a/b", "KV.DAT"},
        {"/KV.DAT", "/", "KV.DAT"},
        {"house/", "house", ""},
    };
    for (const auto& c : cases) {
        const PathParts parts = split_path(c.file);
        EXPECT_EQ(parts.directory, c.directory) << c.file;
        EXPECT_EQ(parts.base_name, c.base_name) << c.file;
    }
}

TEST(DatabaseLocation, TheRoutineGetsTheBaseNameWhenItFits) {
    // Thirty characters is exactly the routine's limit, so "a/b/" plus thirty is accepted and one
    // more character, 31 in all, is refused.
    const std::string thirty(30, 'n');
    const struct {
        std::string file;
        std::string name;     // "" when refused
        std::string message;  // part of the refusal
    } cases[] = {
        {"KV.DAT", "KV.DAT", ""},
        {"a/b/" + thirty, thirty, ""},
        {"a/b/" + thirty + "x", "", "31 characters long"},
        {"house/", "", "names a directory"},
        {"", "", "the database file's name is empty; give one, for example KV.DAT"},
        {"house/KV.DAT ", "", "ends with a space"},
    };
    for (const auto& c : cases) {
        const auto location = locate_database(c.file);
        // An empty expected name marks a refusal; the ASSERT ends the test before error() or
        // value() is read from the wrong kind of result.
        if (c.name.empty()) {
            ASSERT_FALSE(location) << c.file;
            EXPECT_NE(location.error().find(c.message), std::string::npos) << location.error();
        } else {
            ASSERT_TRUE(location) << location.error();
            EXPECT_EQ(location.value().name, c.name);
            // Here shown equals the argument because none of these names holds a byte that needs
            // escaping.
            EXPECT_EQ(location.value().shown, c.file);
        }
    }
}

TEST(DatabaseLocation, MessagesShowTheNameEscapedWhileTheRoutineGetsItsBytes) {
    // Both the directory and the base name hold control bytes: name must keep them byte for byte,
    // while shown has them written out as \xNN text.
    const auto location = locate_database("h\x9Bouse/\x1B]0;X\x07.DAT");
    ASSERT_TRUE(location) << location.error();
    EXPECT_EQ(location.value().name, "\x1B]0;X\x07.DAT");
    EXPECT_EQ(location.value().shown, R"(h\x9Bouse/\x1B]0;X\x07.DAT)");

    // Four bytes plus thirty make a 34-character name, which is refused; the name quoted in the
    // refusal is escaped as well.
    const auto refused = locate_database("\x1B[2J" + std::string(30, 'n'));
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find(R"(the file name \x1B[2Jnnn)"), std::string::npos)
        << refused.error();
}

}  // namespace
}  // namespace kv::tools
