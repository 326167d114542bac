/*
 * Runs a program in a child with pipes on its standard input and output and standard error sent to
 * /dev/null, exchanging data by blocking reads and writes with no overall time limit. send writes
 * until all is taken, next_line polls and reads only until a whole line or its timeout, and wait
 * closes input, blocks in waitpid, then reads the rest of the output to end of file. The
 * constructor sets the test process to ignore SIGPIPE, which the child resets before exec.
 */
#include "tests/program_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace kv::tests {
namespace {

// execv does no PATH search, so argv[0] must be a path; 126 marks a directory that cannot be
// entered, 127 a failed exec.
[[noreturn]] void become_program(const std::vector<std::string>& argv,
                                 const std::filesystem::path& directory, int input, int output) {
    signal(SIGPIPE, SIG_DFL);
    dup2(input, 0);
    dup2(output, 1);
    const int null_device = open("/dev/null", O_WRONLY);
    if (null_device >= 0) dup2(null_device, 2);
    if (chdir(directory.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
}

}  // namespace

ProgramSession::ProgramSession(const std::vector<std::string>& argv,
                               const std::filesystem::path& directory) {
    int input_pipe[2], output_pipe[2];
    if (pipe2(input_pipe, O_CLOEXEC) != 0) return;
    if (pipe2(output_pipe, O_CLOEXEC) != 0) {
        close(input_pipe[0]);
        close(input_pipe[1]);
        return;
    }
    // With SIGPIPE ignored, a write to a program that has gone fails with EPIPE instead of ending
    // the test process; the setting is process-wide.
    signal(SIGPIPE, SIG_IGN);
    pid_ = fork();
    if (pid_ == 0) become_program(argv, directory, input_pipe[0], output_pipe[1]);
    close(input_pipe[0]);
    close(output_pipe[1]);
    input_ = input_pipe[1];
    output_ = output_pipe[0];
    if (pid_ < 0) {
        close_input();
        close(output_);
        output_ = -1;
    }
}

ProgramSession::~ProgramSession() {
    if (pid_ > 0 && !reaped_) {
        kill_now();
        wait();
    }
    close_input();
    if (output_ >= 0) close(output_);
}

bool ProgramSession::send(std::string_view text) {
    while (!text.empty() && input_ >= 0) {
        const ssize_t n = write(input_, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        // A write returning 0, or failing with anything but EINTR (EPIPE included), ends the
        // attempt; partial writes advance text and loop.
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return text.empty();
}

void ProgramSession::close_input() {
    if (input_ >= 0) close(input_);
    input_ = -1;
}

bool ProgramSession::take_buffered_line(std::string& line) {
    const std::size_t end = pending_.find('\n');
    if (end == std::string::npos) return false;
    line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    return true;
}

std::optional<std::string> ProgramSession::next_line(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    while (!take_buffered_line(line)) {
        if (output_ < 0) return std::nullopt;
        // duration_cast truncates, so under 1 ms left counts as none; a timeout of 0 hands out
        // only lines already buffered, and a last fragment without '\n' stays in pending_.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd ready{output_, POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return std::nullopt;
        char chunk[8192];
        const ssize_t n = read(output_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(output_);
            output_ = -1;
        } else {
            pending_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    return line;
}

void ProgramSession::kill_now() {
    if (pid_ > 0 && !reaped_) kill(pid_, SIGKILL);
}

// Each read blocks until data or end of file, so this returns only when every holder of the pipe's
// write end has closed it.
void ProgramSession::read_to_end() {
    while (output_ >= 0) {
        char chunk[8192];
        const ssize_t n = read(output_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(output_);
            output_ = -1;
        } else {
            pending_.append(chunk, static_cast<std::size_t>(n));
        }
    }
}

int ProgramSession::wait() {
    if (pid_ <= 0 || reaped_) return wait_status_;
    // Input is closed first so a program that reads to end of file can end.
    close_input();
    while (waitpid(pid_, &wait_status_, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    read_to_end();
    return wait_status_;
}

}  // namespace kv::tests
