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
        {"house/KV.DAT ", "", "ends with a space"},
    };
    for (const auto& c : cases) {
        const auto location = locate_database(c.file);
        if (c.name.empty()) {
            ASSERT_FALSE(location) << c.file;
            EXPECT_NE(location.error().find(c.message), std::string::npos) << location.error();
        } else {
            ASSERT_TRUE(location) << location.error();
            EXPECT_EQ(location.value().name, c.name);
            EXPECT_EQ(location.value().shown, c.file);
        }
    }
}

}  // namespace
}  // namespace kv::tools
