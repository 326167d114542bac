/*
 * Starts a program in a child process with its standard input, output and error on pipes (output
 * can instead be a raw pseudo-terminal, closed, or a pipe with no reader) and serves them from the
 * test process. Every exchange runs through serve_until, which polls the parent's three
 * descriptors together, sending queued input only as the program accepts it and appending what it
 * writes to pending_ and errors_. send, next_line and wait call it with different stop conditions,
 * each bounded by the session's deadline, and wait then reaps the child, killing it at the
 * deadline. run_program is one session fed its input and waited for.
 */
#include "tests/program_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

namespace kv::tests {
namespace {

using Clock = std::chrono::steady_clock;

// How long an ended program's output is still taken in (from descendants that keep it open).
constexpr auto OUTPUT_AFTER_THE_END = std::chrono::seconds(1);
// How often the end of a program that closed its output is looked for.
constexpr int REAP_INTERVAL_MILLISECONDS = 10;
// Command lines longer than this many characters are cut in messages and end in "...".
constexpr std::size_t LONGEST_NAME = 200;

// Both ends are close-on-exec, so the program keeps only the copies dup2 puts on 0, 1 and 2.
bool make_pipe(int ends[2]) { return pipe2(ends, O_CLOEXEC) == 0; }

// A pseudo-terminal for standard output, as ends[0] the side the test reads and ends[1] the
// terminal the program writes to, with output processing off: the bytes pass unchanged.
bool make_raw_terminal(int ends[2]) {
    if (openpty(&ends[0], &ends[1], nullptr, nullptr, nullptr) != 0) return false;
    termios settings{};
    tcgetattr(ends[1], &settings);
    cfmakeraw(&settings);
    tcsetattr(ends[1], TCSANOW, &settings);
    for (int i = 0; i < 2; ++i) fcntl(ends[i], F_SETFD, FD_CLOEXEC);
    return true;
}

void close_both(int ends[2]) {
    for (int i = 0; i < 2; ++i) {
        if (ends[i] >= 0) close(ends[i]);
        ends[i] = -1;
    }
}

// The command line as messages name it.
std::string command_text(const std::vector<std::string>& argv) {
    // For {"sleep", "600"} the result is `sleep 600`; text past 200 characters is cut and followed
    // by "..." inside the backquotes.
    std::string text;
    for (const std::string& argument : argv) text += (text.empty() ? "" : " ") + argument;
    if (text.size() > LONGEST_NAME) text = text.substr(0, LONGEST_NAME) + "...";
    return "`" + text + "`";
}

// In the child: the program, its descriptors in place, its signals as a new process has them.
[[noreturn]] void become_program(const std::vector<std::string>& argv,
                                 const std::filesystem::path& directory, int input, int output,
                                 int errors, bool output_closed) {
    // The child inherits the forking thread's signal mask and ignored dispositions, and ignored
    // signals stay ignored across exec, so both are reset here.
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    dup2(input, 0);
    dup2(errors, 2);
    if (output_closed) {
        close(1);
    } else {
        dup2(output, 1);
    }
    // Exit statuses 126 and 127 let the wait status tell a directory that cannot be entered from a
    // program that cannot be executed.
    if (chdir(directory.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// write(2) with SIGPIPE blocked for its length: a reader that has gone away makes it fail with
// EPIPE, and the signal it raised for this thread is taken back before the mask is restored.
ssize_t write_without_broken_pipe_signal(int descriptor, std::string_view bytes) {
    sigset_t broken_pipe, previous, pending;
    sigemptyset(&broken_pipe);
    sigaddset(&broken_pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &broken_pipe, &previous);
    sigpending(&pending);
    // A SIGPIPE already pending was not raised by this write, so only one that appears now is
    // taken back, with a zero-wait sigtimedwait retried when interrupted.
    const bool pending_before = sigismember(&pending, SIGPIPE) == 1;
    const ssize_t written = write(descriptor, bytes.data(), bytes.size());
    const int error = errno;
    if (written < 0 && error == EPIPE && !pending_before) {
        const timespec no_wait{0, 0};
        while (sigtimedwait(&broken_pipe, nullptr, &no_wait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // errno is restored after the mask calls, so callers see the write's own error, such as EAGAIN
    // or EPIPE.
    errno = error;
    return written;
}

int poll_timeout(Clock::duration left) {
    // Rounded up so that less than a millisecond left still waits instead of polling with 0; 1.2
    // ms becomes 2, and negative times become 0.
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::clamp<long long>(milliseconds, 0, INT_MAX));
}

int exit_status_of(int wait_status) {
    // A program killed by SIGKILL (signal 9) gives 128 + 9 = 137.
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

}  // namespace

ProgramSession::ProgramSession(const std::vector<std::string>& argv,
                               const std::filesystem::path& directory,
                               StandardOutput standard_output, std::chrono::milliseconds time_limit)
    : name_(command_text(argv)), time_limit_(time_limit), deadline_(Clock::now() + time_limit) {
    int input_pipe[2] = {-1, -1}, output_ends[2] = {-1, -1}, error_pipe[2] = {-1, -1};
    const bool made = make_pipe(input_pipe) &&
                      (standard_output == StandardOutput::TERMINAL ? make_raw_terminal(output_ends)
                                                                   : make_pipe(output_ends)) &&
                      make_pipe(error_pipe);
    // When any pipe or the terminal could not be made, pid_ stays -1, no child is made and the
    // descriptors are closed below.
    if (made) pid_ = fork();
    if (pid_ == 0) {
        become_program(argv, directory, input_pipe[0], output_ends[1], error_pipe[1],
                       standard_output == StandardOutput::CLOSED);
    }
    // std::exchange moves the parent's ends out of the arrays, so close_both closes only the
    // child's ends; the parent must drop those copies, or reading would never see the program's
    // end.
    input_ = std::exchange(input_pipe[1], -1);
    output_ = std::exchange(output_ends[0], -1);
    error_output_ = std::exchange(error_pipe[0], -1);
    close_both(input_pipe);
    close_both(output_ends);
    close_both(error_pipe);
    if (pid_ < 0) {
        close_descriptor(input_);
        close_descriptor(output_);
        close_descriptor(error_output_);
        return;
    }
    // Input is sent only as the program takes it, so that its output is taken in meanwhile.
    fcntl(input_, F_SETFL, fcntl(input_, F_GETFL) | O_NONBLOCK);
    // The read end is closed only after fork, so the program holds the pipe's only write end and
    // no process reads it.
    if (standard_output == StandardOutput::BROKEN_PIPE) close_descriptor(output_);
}

ProgramSession::~ProgramSession() {
    if (pid_ > 0 && !reaped_) {
        kill_now();
        while (waitpid(pid_, &wait_status_, 0) < 0 && errno == EINTR) {
        }
    }
    close_descriptor(input_);
    close_descriptor(output_);
    close_descriptor(error_output_);
}

void ProgramSession::close_descriptor(int& descriptor) {
    if (descriptor >= 0) close(descriptor);
    descriptor = -1;
}

template <class Done>
bool ProgramSession::serve_until(Moment until, Done done) {
    while (!done()) {
        const bool sending = input_ >= 0 && !unsent_.empty();
        if (!sending && outputs_ended()) return false;  // nothing can change any more
        const Clock::duration left = until - Clock::now();
        if (left <= Clock::duration::zero()) return false;
        // poll skips entries with a negative descriptor, so a closed pipe, or input with nothing
        // to send, is left out of the array as it stands.
        pollfd ready[3] = {
            {sending ? input_ : -1, POLLOUT, 0}, {output_, POLLIN, 0}, {error_output_, POLLIN, 0}};
        const int count = poll(ready, 3, poll_timeout(left));
        if (count < 0 && errno != EINTR) return false;
        if (count <= 0) continue;
        if (ready[0].revents != 0) send_some();
        if (ready[1].revents != 0) take_in(output_, pending_);
        if (ready[2].revents != 0) take_in(error_output_, errors_);
    }
    return true;
}

void ProgramSession::send_some() {
    const ssize_t written = write_without_broken_pipe_signal(input_, unsent_);
    // The descriptor is non-blocking, so a write may take only part of unsent_; the rest waits for
    // the next POLLOUT.
    if (written > 0) {
        unsent_.erase(0, static_cast<std::size_t>(written));
    } else if (written == 0 || (errno != EAGAIN && errno != EINTR)) {
        close_descriptor(input_);  // the program no longer reads its input
    }
}

void ProgramSession::take_in(int& descriptor, std::string& sink) {
    char chunk[8192];
    const ssize_t got = read(descriptor, chunk, sizeof chunk);
    if (got > 0) {
        sink.append(chunk, static_cast<std::size_t>(got));
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        close_descriptor(descriptor);  // the end, or a terminal whose program has gone (EIO)
    }
}

bool ProgramSession::send(std::string_view text) {
    if (input_ < 0) return false;
    unsent_.append(text);
    serve_until(deadline_, [this] { return unsent_.empty() || input_ < 0; });
    // True only when every byte was taken and the input is still open; a program that stopped
    // reading makes it false even when part of text went.
    return unsent_.empty() && input_ >= 0;
}

void ProgramSession::close_input() {
    close_descriptor(input_);
    unsent_.clear();
}

bool ProgramSession::take_buffered_line(std::string& line) {
    const std::size_t end = pending_.find('\n');
    if (end == std::string::npos) return false;
    line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    return true;
}

std::optional<std::string> ProgramSession::next_line(std::chrono::milliseconds timeout) {
    std::string line;
    if (take_buffered_line(line)) return line;
    // The wait ends at the timeout or the session's deadline, whichever is first; with a timeout
    // of 0, serve_until finds no time left and returns without polling, so only lines already read
    // are handed out.
    const Moment until = std::min(deadline_, Clock::now() + timeout);
    serve_until(until, [this] { return output_ < 0 || pending_.find('\n') != std::string::npos; });
    if (take_buffered_line(line)) return line;
    return std::nullopt;
}

void ProgramSession::kill_now() {
    if (pid_ > 0 && !reaped_) kill(pid_, SIGKILL);
}

int ProgramSession::wait() {
    if (pid_ <= 0 || reaped_) return wait_status_;
    close_input();
    // Output is drained to end of file before reaping, so a program blocked writing to a full pipe
    // can still finish.
    serve_until(deadline_, [this] { return outputs_ended(); });
    reap();
    return wait_status_;
}

void ProgramSession::reap() {
    for (;;) {
        // WNOHANG lets the loop check the deadline every 10 ms instead of blocking in waitpid.
        const pid_t ended = waitpid(pid_, &wait_status_, WNOHANG);
        if (ended == pid_ || (ended < 0 && errno != EINTR)) break;
        if (Clock::now() >= deadline_) {
            ADD_FAILURE() << name_ << " did not end within " << time_limit_.count()
                          << " ms of its start; it was killed. Its standard error so far:\n"
                          << errors_;
            kill(pid_, SIGKILL);
            while (waitpid(pid_, &wait_status_, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        poll(nullptr, 0, REAP_INTERVAL_MILLISECONDS);
    }
    // Set before the draining below, so kill_now and the destructor no longer signal a process id
    // that may have been reused.
    reaped_ = true;
    // Descendants that inherited the output or error pipes can keep them open after the program
    // ends; their output is taken for at most one second, then the pipes are closed.
    serve_until(Clock::now() + OUTPUT_AFTER_THE_END, [this] { return outputs_ended(); });
    close_descriptor(output_);
    close_descriptor(error_output_);
}

std::string ProgramSession::take_output() { return std::exchange(pending_, std::string()); }

ProgramResult run_program(const std::vector<std::string>& argv,
                          const std::filesystem::path& directory, const std::string& input,
                          StandardOutput standard_output) {
    ProgramSession program(argv, directory, standard_output);
    ProgramResult result;
    if (!program.started()) {
        ADD_FAILURE() << "cannot start " << command_text(argv) << ": " << std::strerror(errno);
        return result;
    }
    program.send(input);  // a program that ends without reading all of it is no failure here
    result.exit_status = exit_status_of(program.wait());
    result.output = program.take_output();
    result.errors = program.errors();
    return result;
}

std::string project_program(const std::string& name) {
    return std::string(KV_BIN_DIR) + "/" + name;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace kv::tests
