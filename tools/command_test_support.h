// For tests that run kvdb's commands in-process (commands.h), without a process: each run gets
// a context (command_context.h) whose clock says a fixed day and whose standard output and
// standard error are kept, and InProcessCommandTest gives every test a scratch directory as its
// current directory, with the database routine in the state of a new run before every command,
// as a new kvdb process finds it. Test code only.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "dbio/kviortn_state.h"
#include "platform/scratch_directory_test_support.h"
#include "platform/system_date.h"
#include "tools/command_context.h"

namespace kv::tools::testing {

// The day the in-process tests take for today unless they say otherwise.
inline constexpr platform::CalendarDate TEST_TODAY{2026, 3, 1};

// What a command did: its exit status and what it wrote.
struct CommandRun {
    int exit_status = -1;
    std::string output;  // standard output, byte for byte
    std::string errors;  // standard error
};

// How a run's context is made: the day its clock says, whether its standard output counts as a
// terminal, and whether every write to standard output fails (as a closed pipe or a full disk
// makes it fail).
struct RunSettings {
    platform::CalendarDate today = TEST_TODAY;
    bool output_is_terminal = false;
    bool output_broken = false;
};

// Runs body with a context made as settings say, keeping what it writes.
inline CommandRun run_with_context(const std::function<int(const CommandContext&)>& body,
                                   const RunSettings& settings = {}) {
    const platform::FixedClock clock(settings.today);
    std::ostringstream output;
    std::ostream broken_output(nullptr);  // no buffer: every write fails
    std::ostringstream errors;
    const CommandContext context{clock, settings.output_broken ? broken_output : output, errors,
                                 settings.output_is_terminal};
    CommandRun run;
    run.exit_status = body(context);
    run.output = output.str();
    run.errors = errors.str();
    return run;
}

// Runs command with options in a context made as settings say, keeping what it writes.
template <class Options>
CommandRun run_in_process(int (*command)(const CommandContext&, const Options&),
                          const Options& options, const RunSettings& settings = {}) {
    return run_with_context(
        [&](const CommandContext& context) { return command(context, options); }, settings);
}

class InProcessCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_directory_ = std::filesystem::current_path();
        std::filesystem::current_path(directory_.path());
    }
    void TearDown() override {
        dbio::reset_kviortn();
        std::filesystem::current_path(previous_directory_);
    }

    // Runs body as a new kvdb process started in the scratch directory would: the routine in
    // the state of a new run, the scratch directory current (a command enters the directory of
    // its database).
    CommandRun run_as_new_process(const std::function<int(const CommandContext&)>& body,
                                  const RunSettings& settings = {}) {
        dbio::reset_kviortn();
        std::filesystem::current_path(directory_.path());
        return run_with_context(body, settings);
    }

    // run_as_new_process for command with options.
    template <class Options>
    CommandRun run(int (*command)(const CommandContext&, const Options&), const Options& options,
                   const RunSettings& settings = {}) {
        return run_as_new_process(
            [&](const CommandContext& context) { return command(context, options); }, settings);
    }

    // The path of name in the scratch directory.
    std::string path(const std::string& name) const { return directory_.file(name); }

    platform::testing::ScratchDirectory directory_;
    std::filesystem::path previous_directory_;
};

}  // namespace kv::tools::testing
