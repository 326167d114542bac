// Runs the project's programs (and the shell tools the tests use) as whole processes for
// end-to-end tests, in a given directory, in one of two ways:
//   - run_program: to completion, fed its standard input, its standard output, standard error
//     and exit status captured;
//   - ProgramSession: alongside the test, fed text and read line by line while it runs, and
//     stopped whenever the test chooses, SIGKILL included.
// Both are the same running program: started with execvp (a name without '/' is looked for on
// PATH), with pipes on its standard input, output and error that are served together, so that
// no side can block the other.
//
// Every wait is bounded. A program must end within its time limit (PROGRAM_TIME_LIMIT unless a
// session is given another) of its start: one that has not when the test waits for it is
// killed, and the test fails with a message naming it, instead of hanging until ctest gives up
// on the whole test binary. The test process's handling of SIGPIPE is never changed: while a
// write to a program's standard input runs, SIGPIPE is blocked, and one that the write raised
// is taken back, so a program that has gone away makes the write fail instead of killing the
// test. The program itself starts with SIGPIPE as a new process has it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::tests {

inline constexpr std::chrono::seconds PROGRAM_TIME_LIMIT{120};

struct ProgramResult {
    int exit_status = -1;  // the exit status, or 128 + signal number when killed
    std::string output;    // standard output, byte for byte
    std::string errors;    // standard error
};

enum class StandardOutput { CAPTURED, CLOSED, BROKEN_PIPE, TERMINAL };

// Runs argv[0] with the arguments argv[1..] in directory, feeding input on standard input, and
// waits for it to end. With CLOSED the program starts with descriptor 1 closed; with BROKEN_PIPE
// it writes to a pipe whose reading end is already closed; with TERMINAL its standard output is
// a pseudo-terminal whose output processing is off, so that what it writes is captured byte for
// byte ("\n" is not made "\r\n"). A program that cannot be started, or does not end in time,
// fails the test with a message.
ProgramResult run_program(const std::vector<std::string>& argv,
                          const std::filesystem::path& directory, const std::string& input = "",
                          StandardOutput standard_output = StandardOutput::CAPTURED);

// A program running alongside the test. The test drives the exchange: what the program writes
// (standard output and standard error) is taken in whenever the session sends, waits for a line
// or waits for the end, so keep the amount it writes between two of those well below a pipe's
// capacity (64 KiB).
class ProgramSession {
  public:
    // Starts argv[0] with the arguments argv[1..] in directory; it must end within time_limit.
    // started() tells whether the process could be made; a program that cannot be executed ends
    // at once with exit status 127 (126 when directory cannot be entered).
    ProgramSession(const std::vector<std::string>& argv, const std::filesystem::path& directory,
                   StandardOutput standard_output = StandardOutput::CAPTURED,
                   std::chrono::milliseconds time_limit = PROGRAM_TIME_LIMIT);
    // Kills the program when it still runs, and reaps it.
    ~ProgramSession();
    ProgramSession(const ProgramSession&) = delete;
    ProgramSession& operator=(const ProgramSession&) = delete;

    bool started() const { return pid_ > 0; }

    // Writes all of text to the program's standard input, taking in its output meanwhile. False
    // when the program no longer reads it (it has ended, or its input was closed) or did not
    // take it before its time ran out.
    bool send(std::string_view text);
    // Closes the program's standard input: it sees the end of its input.
    void close_input();

    // The next whole line of standard output (without its '\n'), waiting up to timeout for it.
    // Nothing when the output has ended, or when no whole line came in time.
    std::optional<std::string> next_line(std::chrono::milliseconds timeout);

    // Sends SIGKILL. The program dies wherever it is.
    void kill_now();
    // Closes its standard input, waits for the program to end and returns its wait status,
    // having read the rest of its output, whose whole lines next_line() goes on handing out. A
    // program that does not end within its time limit is killed, and the test fails saying so.
    int wait();

    // Standard output that next_line() has not handed out; taking it empties it.
    std::string take_output();
    // Everything the program wrote to standard error so far.
    const std::string& errors() const { return errors_; }

  private:
    using Moment = std::chrono::steady_clock::time_point;

    // Serves the pipes until done() holds (true) or until passes (false): the input not yet
    // sent goes to the program as it takes it, and what it writes is kept.
    template <class Done>
    bool serve_until(Moment until, Done done);
    void send_some();
    void take_in(int& descriptor, std::string& sink);
    bool outputs_ended() const { return output_ < 0 && error_output_ < 0; }
    bool take_buffered_line(std::string& line);
    // Reaps the ended program; kills it first when it still runs at the deadline.
    void reap();
    void close_descriptor(int& descriptor);

    std::string name_;  // the command line, for messages
    std::chrono::milliseconds time_limit_;
    Moment deadline_;  // its start and time_limit_
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int error_output_ = -1;
    bool reaped_ = false;
    int wait_status_ = 0;
    std::string unsent_;   // input not yet taken by the program
    std::string pending_;  // standard output read but not yet handed out
    std::string errors_;   // standard error
};

// Path of a program built into the project's bin directory.
std::string project_program(const std::string& name);

// The whole content of a file ("" when it cannot be read).
std::string read_file(const std::filesystem::path& path);

}  // namespace kv::tests
