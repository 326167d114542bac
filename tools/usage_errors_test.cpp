// The messages of a wrong command line come from what CLI11 holds about the commands and
// options, so any command gets them, also one defined with CLI11's own checks: here a group
// made only for the test, not kvdb's.
#include "tools/usage_errors.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace kv::tools {
namespace {

// What a command line of the test's application says when it is wrong: the application "kvdb"
// has the group "tool" with the commands "frob" and "twiddle"; frob takes THING (required),
// --count TIMES (CLI::Range 1 to 9), --level (a plain int) and the switches --loud and --quiet,
// which exclude each other.
std::string wrong(std::vector<std::string> arguments) {
    CLI::App app{"test", "kvdb"};
    auto* group = app.add_subcommand("tool", "A group");
    group->require_subcommand(1);
    auto* frob = group->add_subcommand("frob", "A command");
    group->add_subcommand("twiddle", "Another command");
    std::string thing;
    int count = 0;
    int level = 0;
    bool loud = false;
    bool quiet = false;
    frob->add_option("THING", thing, "The thing")->required();
    frob->add_option("--count", count, "How often")->type_name("TIMES")->check(CLI::Range(1, 9));
    frob->add_option("--level", level, "A level");
    frob->add_flag("--loud", loud, "Loud")->excludes(frob->add_flag("--quiet", quiet, "Quiet"));

    arguments.insert(arguments.begin(), "kvdb");
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    const int argc = static_cast<int>(argv.size());
    if (const auto unknown = unknown_word_message(app, argc, argv.data())) return *unknown;
    try {
        app.parse(argc, argv.data());
    } catch (const CLI::ParseError& e) {
        return parse_failure_message(app, e);
    }
    return "(no error)";
}

TEST(UsageErrors, AnyCommandGetsMessagesFromWhatItsOptionsAre) {
    const struct {
        std::vector<std::string> arguments;
        std::string said;
    } cases[] = {
        {{"tool", "frbo"},
         "kvdb tool: unknown command 'frbo' (did you mean 'frob'?); see kvdb tool --help"},
        {{"tool", "frob", "x", "--lodu"},
         "kvdb tool frob: unknown option '--lodu' (did you mean '--loud'?); see kvdb tool frob "
         "--help"},
        {{"tool"}, "kvdb tool: a command is required: frob or twiddle; see kvdb tool --help"},
        {{"tool", "frob"}, "kvdb tool frob: THING is required; see kvdb tool frob --help"},
        {{"tool", "frob", "x", "--count", "10"},
         "kvdb tool frob: --count takes times from 1 to 9, not '10'; see kvdb tool frob --help"},
        {{"tool", "frob", "x", "--level", "high"},
         "kvdb tool frob: --level takes a whole number, not 'high'; see kvdb tool frob --help"},
        {{"tool", "frob", "x", "--level"},
         "kvdb tool frob: --level needs a value after it; see kvdb tool frob --help"},
        {{"tool", "frob", "x", "--loud", "--quiet"},
         "kvdb tool frob: --loud and --quiet cannot be given together; choose one; see kvdb tool "
         "frob --help"},
        {{"tool", "frob", "x", "y"},
         "kvdb tool frob: unexpected argument 'y'; see kvdb tool frob --help"},
        // Typed bytes a terminal would act on are escaped.
        {{"tool", "frob", "x", "--level", "\x1B[2J"},
         "kvdb tool frob: --level takes a whole number, not '\\x1B[2J'; see kvdb tool frob "
         "--help"},
        {{"tool", "frob", "x", "--count", "5"}, "(no error)"},
    };
    for (const auto& c : cases) {
        std::string named;
        for (const std::string& argument : c.arguments) named += " " + argument;
        EXPECT_EQ(wrong(c.arguments), c.said) << named;
    }
}

}  // namespace
}  // namespace kv::tools
