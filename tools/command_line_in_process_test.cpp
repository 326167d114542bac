// kvdb's command line run in-process: every word it writes (help, the version, a wrong command
// line) and every command it runs go through the context it is given, the commands on the
// context's clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/command_line.h"
#include "tools/command_test_support.h"
#include "tools/commands.h"

namespace kv::tools {
namespace {

using testing::CommandRun;

class CommandLineInProcessTest : public testing::InProcessCommandTest {
  protected:
    // Runs kvdb with the arguments, its clock saying TEST_TODAY.
    CommandRun kvdb(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "kvdb");
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        return run_as_new_process([&](const CommandContext& context) {
            return run_command_line(context, static_cast<int>(argv.size()), argv.data());
        });
    }
};

TEST_F(CommandLineInProcessTest, ItsOwnWordsGoToTheContextsOutputs) {
    const struct {
        std::vector<std::string> arguments;
        int exit_status;
        std::string output;  // the start of standard output ("": nothing written there)
        std::string errors;  // found in standard error ("": nothing written there)
    } cases[] = {
        {{"--version"}, EXIT_OK, std::string("kvdb ") + kvdb_version() + "\n", ""},
        {{"schedule", "show", "--help"}, EXIT_OK, "Show the schedule as a table", ""},
        {{"remnid"},
         EXIT_USAGE,
         "",
         "kvdb: unknown command 'remnid' (did you mean 'remind'?); see: kvdb --help\n"},
        {{"schedule", "show", "--dte", "today"},
         EXIT_USAGE,
         "",
         "kvdb schedule show: unknown option '--dte' (did you mean '--date'?); see: kvdb "
         "schedule show --help\n"},
        {{"schedule", "set", "1"}, EXIT_USAGE, "", "--text is required"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const CommandRun result = kvdb(c.arguments);
        EXPECT_EQ(result.exit_status, c.exit_status);
        EXPECT_TRUE(result.output.starts_with(c.output)) << result.output;
        EXPECT_EQ(result.output.empty(), c.output.empty()) << result.output;
        EXPECT_NE(result.errors.find(c.errors), std::string::npos) << result.errors;
        EXPECT_EQ(result.errors.empty(), c.errors.empty()) << result.errors;
    }
}

TEST_F(CommandLineInProcessTest, TheCommandsRunInTheContext) {
    EXPECT_EQ(kvdb({"create"}).output, "Created an empty maintenance database: KV.DAT\n");
    const CommandRun stored =
        kvdb({"schedule", "set", "3", "--text", "Clean gutters", "--every", "365", "--due", "+9"});
    EXPECT_EQ(stored.exit_status, EXIT_OK) << stored.errors;
    EXPECT_EQ(stored.output,
              "Slot 3 of KV.DAT: \"Clean gutters\", every 365 days from 03/10/2026 (the schedule "
              "record was created)\n");
    const CommandRun shown = kvdb({"schedule", "show"});
    EXPECT_EQ(shown.output.substr(0, shown.output.find('\n')),
              "Schedule in KV.DAT on 03/01/2026: 1 of 25 slots in use");
}

// The options of the edits, of done, of the history and of remind --line reach their commands as
// typed.
TEST_F(CommandLineInProcessTest, TheNewOptionsReachTheirCommands) {
    ASSERT_EQ(kvdb({"create"}).exit_status, EXIT_OK);
    ASSERT_EQ(kvdb({"schedule", "add", "--text", "Clean gutters", "--every", "365", "--due", "+9"})
                  .exit_status,
              EXIT_OK);
    const struct {
        std::vector<std::string> arguments;
        int exit_status;
        std::string output;  // the start of standard output
    } cases[] = {
        {{"schedule", "edit", "1", "--every", "30"},
         EXIT_OK,
         "Slot 1 of KV.DAT: \"Clean gutters\", every 30 days from 03/10/2026\n"},
        {{"schedule", "set", "1", "--text", "Oil", "--every", "1", "--due", "today"},
         EXIT_FAILED,
         ""},
        {{"schedule", "set", "1", "--text", "Oil", "--every", "1", "--due", "today", "--replace"},
         EXIT_OK,
         "Slot 1 of KV.DAT: \"Oil\", every 1 days from 03/01/2026\n"},
        {{"schedule", "done", "1", "--date", "tomorrow"}, EXIT_FAILED, ""},
        {{"schedule", "done", "1", "--date", "tomorrow", "--force"},
         EXIT_OK,
         "Slot 1 of KV.DAT: \"Oil\" was done on 03/02/2026"},
        {{"schedule", "history", "KV.DAT"},
         EXIT_OK,
         "History of KV.DAT: 1 completion, newest first\n"},
        {{"remind", "--line"}, EXIT_OK, "Oil: due in 2 days on 03/03/26\n"},
        {{"remind", "--line", "--json"}, EXIT_USAGE, ""},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& argument : c.arguments) line += argument + " ";
        SCOPED_TRACE(line);
        const CommandRun result = kvdb(c.arguments);
        EXPECT_EQ(result.exit_status, c.exit_status) << result.errors;
        EXPECT_TRUE(result.output.starts_with(c.output)) << result.output;
        EXPECT_EQ(result.output.empty(), c.output.empty()) << result.output;
    }
}

}  // namespace
}  // namespace kv::tools
