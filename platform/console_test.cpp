/*
 * Tests the Console contract: write_line drops only trailing spaces and adds CR LF in a single
 * put, write_text passes every byte through, and StandardOutputConsole reaches descriptor 1
 * unchanged. CapturingConsole records the bytes for comparison, and CountingConsole counts put
 * calls. The broken-pipe tests run in forked children so that a SIGPIPE ends only the child, and
 * each child first resets SIGPIPE to its default so the outcome does not depend on how the test
 * runner set it.
 */
#include "platform/console.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace kv::platform {
namespace {

using namespace std::string_literals;

struct LineCase {
    std::string text;
    std::string written;
};

TEST(ConsoleWriteLine, DropsTrailingSpacesOnlyAndEndsWithCrLf) {
    // Only the space byte is trimmed: a tab before the final space stays, and an embedded NUL is
    // kept as a byte. The s suffix makes std::string literals, so bytes after a NUL are part of
    // the text.
    const LineCase cases[] = {
        {"", "\r\n"},
        {"     ", "\r\n"},
        {"ABC", "ABC\r\n"},
        {"ABC   ", "ABC\r\n"},
        {"  A  B  ", "  A  B\r\n"},
        {"tab\t ", "tab\t\r\n"},
        {"\x00\xFF\xCD\xBA  "s, "\x00\xFF\xCD\xBA\r\n"s},
        {"x \x00 "s, "x \x00\r\n"s},
    };
    for (const auto& c : cases) {
        // A new console for each case, so bytes() holds that case's output only.
        CapturingConsole console;
        console.write_line(c.text);
        // The message gives the size, not the text, because the text may hold NUL and control
        // bytes.
        EXPECT_EQ(console.bytes(), c.written) << "text of " << c.text.size() << " bytes";
    }
}

TEST(ConsoleWriteText, KeepsEveryByteIncludingTrailingSpaces) {
    std::string all_bytes;
    // All 256 byte values, the space and NUL among them, then three trailing spaces that
    // write_text must keep, unlike write_line.
    for (int b = 0; b < 256; ++b) all_bytes.push_back(static_cast<char>(b));
    all_bytes += "   ";

    CapturingConsole console;
    console.write_text(" STATUS = ");
    console.write_text(all_bytes);
    console.write_line("NF  ");
    EXPECT_EQ(console.bytes(), " STATUS = " + all_bytes + "NF\r\n");
}

// Counts the put() calls, so that a line is known to leave in one write.
class CountingConsole final : public Console {
  public:
    int puts = 0;
    std::string last;

  protected:
    void put(std::string_view bytes) override {
        ++puts;
        last.assign(bytes);
    }
};

TEST(ConsoleWriteLine, SendsTextAndLineEndInOneWrite) {
    CountingConsole console;
    console.write_line("ROW  ");
    EXPECT_EQ(console.puts, 1);
    EXPECT_EQ(console.last, "ROW\r\n");
}

// Runs body in a child process and returns its wait status.
template <typename Body>
int wait_status_of_child(Body body) {
    const pid_t child = fork();
    // The child leaves by _exit(0), skipping the test framework's exit handlers, so status 0 means
    // body returned normally.
    if (child == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// Points descriptor 1 at a pipe nobody reads any more, then writes a few lines to it.
void write_to_closed_pipe() {
    int ends[2];
    // Status 3 rather than 0, so a failed pipe fails the test instead of passing it.
    if (pipe(ends) != 0) _exit(3);
    // With the read end closed there is no reader, so the first write raises SIGPIPE or fails with
    // EPIPE.
    close(ends[0]);
    dup2(ends[1], STDOUT_FILENO);
    close(ends[1]);
    StandardOutputConsole console;
    console.write_line("nobody reads this");
    console.write_text("nor this");
}

TEST(StandardOutputConsole, ClosedPipeDoesNotEndTheProcessOnceBrokenPipeIsIgnored) {
    const int status = wait_status_of_child([] {
        std::signal(SIGPIPE, SIG_DFL);
        ignore_broken_pipe();
        write_to_closed_pipe();
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(StandardOutputConsole, ClosedPipeKillsTheProcessWithoutIgnoring) {
    const int status = wait_status_of_child([] {
        std::signal(SIGPIPE, SIG_DFL);
        write_to_closed_pipe();
    });
    // Without ignore_broken_pipe the first write ends the child by signal, before it reaches
    // _exit(0).
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
}

TEST(StandardOutputConsole, WritesTheBytesUnchangedToDescriptorOne) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // Descriptor 1 is saved so the test framework's output goes back to it afterwards.
    const int saved_stdout = dup(STDOUT_FILENO);
    ASSERT_GE(saved_stdout, 0);
    ASSERT_GE(dup2(ends[1], STDOUT_FILENO), 0);
    // Closing ends[1] leaves descriptor 1 as the only write end, so once it is restored the read
    // loop sees end-of-file instead of blocking.
    close(ends[1]);

    StandardOutputConsole console;
    console.write_text("\xC9\xCD\x00 "s);
    console.write_line("\xBA x  ");

    dup2(saved_stdout, STDOUT_FILENO);  // also closes the last write end of the pipe
    close(saved_stdout);

    std::string received;
    char buffer[256];
    ssize_t got;
    while ((got = read(ends[0], buffer, sizeof buffer)) > 0) received.append(buffer, got);
    close(ends[0]);
    // write_text keeps the space after NUL; write_line trims the two spaces after x.
    EXPECT_EQ(received, "\xC9\xCD\x00 \xBA x\r\n"s);
}

}  // namespace
}  // namespace kv::platform
