// A program that runs alongside a test: started in a directory with pipes on its standard input
// and standard output, fed text and read line by line while it runs, and stopped whenever the
// test chooses, SIGKILL included. Standard error is discarded.
//
// The test drives the exchange: a program whose output the test stops reading blocks once its
// pipe is full, so keep the amount of unread output well below the pipe's capacity (64 KiB).
#pragma once

#include <chrono>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace kv::tests {

class ProgramSession {
public:
    // Starts argv[0] (a path) with the arguments argv[1..] in directory. started() tells
    // whether the process could be made; a program that cannot be executed ends at once with
    // exit status 127.
    ProgramSession(const std::vector<std::string>& argv, const std::filesystem::path& directory);
    // Kills the program when it still runs, and reaps it.
    ~ProgramSession();
    ProgramSession(const ProgramSession&) = delete;
    ProgramSession& operator=(const ProgramSession&) = delete;

    bool started() const { return pid_ > 0; }

    // Writes all of text to the program's standard input. False when the program no longer
    // reads it (it has ended, or its input was closed).
    bool send(std::string_view text);
    // Closes the program's standard input: it sees the end of its input.
    void close_input();

    // The next whole line of output (without its '\n'), waiting up to timeout for it. Nothing
    // when the output has ended, or when no whole line came in time.
    std::optional<std::string> next_line(std::chrono::milliseconds timeout);

    // Sends SIGKILL. The program dies wherever it is.
    void kill_now();
    // Waits for the program to end and returns its wait status; then reads the rest of its
    // output, whose whole lines next_line() goes on handing out.
    int wait();

private:
    bool take_buffered_line(std::string& line);
    void read_to_end();

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    bool reaped_ = false;
    int wait_status_ = 0;
    std::string pending_;  // output read but not yet handed out
};

}  // namespace kv::tests
