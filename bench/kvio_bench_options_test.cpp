/*
 * Table-driven tests of parse_kvio_bench_options. Each accepted line checks every field, defaults
 * included, and each refused line needs only ok false and a non-empty error message.
 */
#include "bench/kvio_bench_options.h"

#include <gtest/gtest.h>

namespace kv::bench {
namespace {

TEST(KvioBenchOptions, AcceptedCommandLines) {
    const struct {
        std::vector<std::string> arguments;
        long records;
        std::string directory;
        std::string file_name;
        std::uint64_t seed;
        // Empty by default, so only the --server case has to name one.
        std::string server = "";
    } cases[] = {
        {{"--records", "100000"}, 100000, ".", "KVBENCH.DAT", 12345},
        {{"--records", "1", "--file", "X.DAT"}, 1, ".", "X.DAT", 12345},
        {{"--file", "/tmp/run/B.DAT", "--records", "99999999", "--seed", "7"},
         99999999,
         "/tmp/run",
         "B.DAT",
         7},
        {{"--records", "5", "--file", "/K.DAT"}, 5, "/", "K.DAT", 12345},
        {{"--records", "5", "--seed", "18446744073709551615"},
         5,
         ".",
         "KVBENCH.DAT",
         18446744073709551615ULL},
        {{"--records", "5", "--file", "a/" + std::string(30, 'N')},
         5,
         "a",
         std::string(30, 'N'),
         12345},
        {{"--records", "5", "--server", "kvbench"}, 5, ".", "KVBENCH.DAT", 12345, "kvbench"},
    };
    for (const auto& c : cases) {
        // Labels each case by its first value, or by nothing when it has none.
        SCOPED_TRACE(c.arguments.size() > 1 ? c.arguments[1] : "");
        const ParsedOptions parsed = parse_kvio_bench_options(c.arguments);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        EXPECT_EQ(parsed.options.records, c.records);
        EXPECT_EQ(parsed.options.directory, c.directory);
        EXPECT_EQ(parsed.options.file_name, c.file_name);
        EXPECT_EQ(parsed.options.seed, c.seed);
        EXPECT_EQ(parsed.options.server, c.server);
    }
}

TEST(KvioBenchOptions, RefusedCommandLines) {
    // The refused lines cover the edges: 100000000 is one above the maximum count,
    // 18446744073709551616 is one past UINT64_MAX, "dir/" leaves an empty name, 31 characters is
    // one too many, and a bare "10" is not a name/value pair.
    const std::vector<std::string> cases[] = {
        {},
        {"--file", "X.DAT"},
        {"--records"},
        {"--records", "0"},
        {"--records", "100000000"},
        {"--records", "-5"},
        {"--records", "12a"},
        {"--records", ""},
        {"--records", "10", "--seed", "18446744073709551616"},
        {"--records", "10", "--file", "dir/"},
        {"--records", "10", "--file", std::string(31, 'N')},
        {"--records", "10", "--verbose", "1"},
        {"--records", "10", "--server"},
        {"--records", "10", "--server", ""},
        {"10"},
    };
    for (const auto& arguments : cases) {
        const ParsedOptions parsed = parse_kvio_bench_options(arguments);
        EXPECT_FALSE(parsed.ok) << ::testing::PrintToString(arguments);
        EXPECT_FALSE(parsed.error.empty());
    }
}

}  // namespace
}  // namespace kv::bench
