// kvdb's command line run in-process: every word it writes (help, the version, a wrong command
// line) and every command it runs go through the context it is given, the commands on the
// context's clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
        {{"remnid"}, EXIT_USAGE, "", "kvdb: unknown command 'remnid'"},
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

// Every wrong command line is one line on standard error, "kvdb CMD: what is wrong; see kvdb
// CMD --help", with exit status 2 and nothing on standard output or in any file.
TEST_F(CommandLineInProcessTest, EveryUsageErrorSaysWhatIsWrongAndWhichHelpToRead) {
    const struct {
        std::vector<std::string> arguments;
        std::string errors;  // all of standard error
    } cases[] = {
        // Unknown words, named with the closest known one.
        {{"remnid"}, "kvdb: unknown command 'remnid' (did you mean 'remind'?); see kvdb --help\n"},
        {{"schedule", "shwo"},
         "kvdb schedule: unknown command 'shwo' (did you mean 'show'?); see kvdb schedule "
         "--help\n"},
        {{"schedule", "show", "--dte", "today"},
         "kvdb schedule show: unknown option '--dte' (did you mean '--date'?); see kvdb "
         "schedule show --help\n"},
        {{"schedule", "show", "-date", "today"},
         "kvdb schedule show: unknown option '-date' (did you mean '--date'?); see kvdb "
         "schedule show --help\n"},
        {{"--frob"}, "kvdb: unknown option '--frob'; see kvdb --help\n"},
        // A typo of a required option is named as such, not as the required option missing.
        {{"schedule", "set", "1", "--txt", "Fix", "--every", "3", "--due", "today"},
         "kvdb schedule set: unknown option '--txt' (did you mean '--text'?); see kvdb schedule "
         "set --help\n"},
        {{"schedule", "set", "1", "--txt=Fix"},
         "kvdb schedule set: unknown option '--txt' (did you mean '--text'?); see kvdb schedule "
         "set --help\n"},
        // A value that starts with '-' is the option's value, not an unknown option.
        {{"upcoming", "--date", "-1", "7"},
         "kvdb upcoming: there is no file 7 (did you mean --days 7?); see kvdb upcoming --help\n"},
        // What is missing, all of it.
        {{"schedule", "set"},
         "kvdb schedule set: SLOT, --text, --every and --due are required; see kvdb schedule set "
         "--help\n"},
        {{"schedule", "set", "1", "--text", "Fix", "--every", "3"},
         "kvdb schedule set: --due is required; see kvdb schedule set --help\n"},
        {{"load"}, "kvdb load: DUMP is required; see kvdb load --help\n"},
        {{"schedule", "set", "1", "--text"},
         "kvdb schedule set: --text needs a value after it; see kvdb schedule set --help\n"},
        // Numbers: what the option takes, its range first.
        {{"upcoming", "--days", "seven"},
         "kvdb upcoming: --days takes days from 1 to 36600, not 'seven'; see kvdb upcoming "
         "--help\n"},
        {{"upcoming", "--days", "0"},
         "kvdb upcoming: --days takes days from 1 to 36600, not '0'; see kvdb upcoming --help\n"},
        {{"remind", "--wait", "1e3"},
         "kvdb remind: --wait takes seconds from 0 to 3600, not '1e3'; see kvdb remind --help\n"},
        {{"schedule", "show", "--wait", "-1"},
         "kvdb schedule show: --wait takes seconds from 0 to 3600, not '-1'; see kvdb schedule "
         "show --help\n"},
        // Options that exclude each other.
        {{"remind", "--raw", "--json"},
         "kvdb remind: --raw and --json cannot be given together; choose one; see kvdb remind "
         "--help\n"},
        // Arguments: too many, empty, or a number where a FILE goes.
        {{"upcoming", "a", "b", "c"},
         "kvdb upcoming: unexpected arguments 'b' and 'c'; see kvdb upcoming --help\n"},
        {{"load", "dump.txt", ""},
         "kvdb load: NEW-FILE is empty; give the database file to create (default KV.DAT); it "
         "must not exist; see kvdb load --help\n"},
        {{"schedule", "clear", ""},
         "kvdb schedule clear: SLOT is empty; give the slot number, 1 to 25; see kvdb schedule "
         "clear --help\n"},
        {{"run", ""},
         "kvdb run: SCRIPT is empty; give the file of requests (- for standard input); see kvdb "
         "run --help\n"},
        {{"upcoming", "7"},
         "kvdb upcoming: there is no file 7 (did you mean --days 7?); see kvdb upcoming --help\n"},
        {{"upcoming", "+7"},
         "kvdb upcoming: there is no file +7 (did you mean --date +7?); see kvdb upcoming "
         "--help\n"},
        // Days whose two-digit years would reach past 9999, or a list that would.
        {{"upcoming", "--date", "9999-12-31"},
         "kvdb upcoming: --date 12/31/9999: kvdb works on days from 01/01/1651 to 12/31/9950, as "
         "the schedule's two-digit years then stand for years from 1601 to 9999; see kvdb "
         "upcoming --help\n"},
        {{"schedule", "show", "--date", "1650-12-31"},
         "kvdb schedule show: --date 12/31/1650: kvdb works on days from 01/01/1651 to "
         "12/31/9950, as the schedule's two-digit years then stand for years from 1601 to 9999; "
         "see kvdb schedule show --help\n"},
        {{"upcoming", "--date", "9950-12-01", "--days", "36600"},
         "kvdb upcoming: --days 36600 from 12/01/9950 would run past 12/31/9999, the last day "
         "kvdb shows; give at most 17928 days; see kvdb upcoming --help\n"},
        // A usage error a command finds itself reads the same.
        {{"schedule", "clear", "26"},
         "kvdb schedule clear: slot \"26\" does not exist; slots are 1 to 25; see kvdb schedule "
         "clear --help\n"},
    };
    for (const auto& c : cases) {
        std::string named;
        for (const std::string& argument : c.arguments) named += " " + argument;
        const CommandRun result = kvdb(c.arguments);
        EXPECT_EQ(result.exit_status, EXIT_USAGE) << named;
        EXPECT_EQ(result.errors, c.errors) << named;
        EXPECT_EQ(result.output, "") << named;
    }
    EXPECT_TRUE(std::filesystem::is_empty(directory_.path())) << "a wrong command line made a file";
}

// A command group given no command lists its commands, whatever they are.
TEST_F(CommandLineInProcessTest, AGroupWithoutACommandListsItsCommands) {
    const struct {
        std::vector<std::string> arguments;
        std::string start;  // the message up to its list of commands
        std::string help;   // what follows the list
    } cases[] = {
        {{}, "kvdb: a command is required: create, ", "; see kvdb --help\n"},
        {{"schedule"},
         "kvdb schedule: a command is required: show, set, ",
         "; see kvdb schedule --help\n"},
    };
    for (const auto& c : cases) {
        const CommandRun result = kvdb(c.arguments);
        EXPECT_EQ(result.exit_status, EXIT_USAGE);
        // "A, B, ... or Z": names of lowercase letters, the last after " or ".
        ASSERT_TRUE(result.errors.starts_with(c.start) && result.errors.ends_with(c.help))
            << result.errors;
        const std::string list = result.errors.substr(
            c.start.size(), result.errors.size() - c.start.size() - c.help.size());
        const std::size_t last = list.rfind(" or ");
        ASSERT_NE(last, std::string::npos) << list;
        // Every name, the last one followed by the ", " that ends the loop.
        const std::string names = list.substr(0, last) + ", " + list.substr(last + 4) + ", ";
        for (std::size_t at = 0, end; (end = names.find(", ", at)) != std::string::npos;
             at = end + 2) {
            const std::string name = names.substr(at, end - at);
            EXPECT_TRUE(!name.empty() &&
                        name.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos)
                << "'" << name << "' in: " << list;
        }
    }
}

// A FILE that looks like a number is the database it names when there is one.
TEST_F(CommandLineInProcessTest, ANumberThatNamesADatabaseIsOne) {
    ASSERT_EQ(kvdb({"create", "7"}).exit_status, EXIT_OK);
    const CommandRun listed = kvdb({"upcoming", "7"});
    EXPECT_EQ(listed.exit_status, EXIT_OK) << listed.errors;
    EXPECT_TRUE(listed.output.starts_with("Upcoming in 7 from 03/01/2026")) << listed.output;
}

// A schedule file whose lines end in CR CR LF is refused naming the stray carriage return.
TEST_F(CommandLineInProcessTest, AStrayCarriageReturnInAScheduleFileIsNamed) {
    ASSERT_EQ(kvdb({"create"}).exit_status, EXIT_OK);
    std::ofstream(path("crcrlf.txt"), std::ios::binary)
        << "1 \"Replace the filter\" 90 01/05/26 00/00/00\r\r\n";
    const CommandRun imported = kvdb({"schedule", "import", "crcrlf.txt"});
    EXPECT_EQ(imported.exit_status, EXIT_FAILED);
    EXPECT_EQ(imported.errors,
              "kvdb schedule import: crcrlf.txt:line 1: a stray carriage return (\\x0D) ends the "
              "line (CR CR LF line ends); save the file with LF or CR LF line ends (nothing was "
              "imported)\n");
}

// kvdb run sends an operation the routine does not know as it stands (the routine does
// nothing) and warns, naming the line.
TEST_F(CommandLineInProcessTest, RunWarnsOfAnOperationTheRoutineDoesNotKnow) {
    ASSERT_EQ(kvdb({"create"}).exit_status, EXIT_OK);
    std::ofstream(path("requests.txt")) << "IOOF\niogr status=\"ABCD\"\nIOCF\n";
    const CommandRun run = kvdb({"run", "requests.txt"});
    EXPECT_EQ(run.exit_status, EXIT_OK);
    EXPECT_EQ(run.errors,
              "kvdb run: line 2: warning: the database routine knows no operation \"iogr\", so "
              "the request did nothing (operation codes are capitals: did you mean IOGR?)\n");
    // The routine left the status as the line set it.
    const std::string second_line = run.output.substr(run.output.find('\n') + 1, 24);
    EXPECT_EQ(second_line, "iogr rc=0 status=\"ABCD\" ") << run.output;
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
