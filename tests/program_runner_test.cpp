// The process runner itself: a program that outlives its time is killed and the test is told
// so; input that a program never reads neither blocks the runner nor, the program gone, kills
// the test process with SIGPIPE, whose handling stays as it was; a session hands out the lines
// of standard output as they come and keeps standard error.
#include "tests/program_runner.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>

#include "platform/scratch_directory_test_support.h"

namespace kv::tests {
namespace {

using platform::testing::ScratchDirectory;

TEST(ProgramRunner, AProgramThatOutlivesItsTimeIsKilledAndTheTestFails) {
    ScratchDirectory directory;
    ProgramSession sleeper({"sleep", "600"}, directory.path(), StandardOutput::CAPTURED,
                           std::chrono::milliseconds(200));
    ASSERT_TRUE(sleeper.started());
    int status = 0;
    EXPECT_NONFATAL_FAILURE(status = sleeper.wait(),
                            "`sleep 600` did not end within 200 ms of its start; it was killed");
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

TEST(ProgramRunner, InputAProgramNeverReadsLeavesTheTestProcessAndItsSignalsAlone) {
    ScratchDirectory directory;
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &before), 0);
    // More than a pipe holds, to a program that ends without reading any of it.
    const ProgramResult result = run_program({"true"}, directory.path(), std::string(1 << 20, 'x'));
    EXPECT_EQ(result.exit_status, 0);
    struct sigaction after {};
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler) << "SIGPIPE is handled as it was";
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "no SIGPIPE is left waiting";
}

TEST(ProgramRunner, ASessionHandsOutLinesAsTheyComeAndKeepsStandardError) {
    ScratchDirectory directory;
    ProgramSession echo({"sh", "-c", "echo started >&2; exec cat"}, directory.path());
    ASSERT_TRUE(echo.started());
    ASSERT_TRUE(echo.send("one\ntwo"));
    EXPECT_EQ(echo.next_line(std::chrono::seconds(10)), "one");
    EXPECT_EQ(echo.next_line(std::chrono::milliseconds(0)), std::nullopt) << "two is no whole line";
    ASSERT_TRUE(echo.send("\nthree\n"));
    EXPECT_EQ(echo.next_line(std::chrono::seconds(10)), "two");
    const int status = echo.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(echo.next_line(std::chrono::milliseconds(0)), "three") << "read before the end";
    EXPECT_EQ(echo.next_line(std::chrono::milliseconds(0)), std::nullopt);
    EXPECT_EQ(echo.errors(), "started\n");
    EXPECT_FALSE(echo.send("late\n")) << "its input is closed";
}

}  // namespace
}  // namespace kv::tests
