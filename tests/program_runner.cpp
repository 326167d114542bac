#include "tests/program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kv::tests {
namespace {

void make_pipe(int ends[2]) {
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
}

// A pseudo-terminal for standard output, as ends[0] the side the test reads and ends[1] the
// terminal the program writes to, with output processing off: the bytes pass unchanged.
void make_raw_terminal(int ends[2]) {
    if (openpty(&ends[0], &ends[1], nullptr, nullptr, nullptr) != 0) {
        throw std::runtime_error("openpty failed");
    }
    termios settings{};
    tcgetattr(ends[1], &settings);
    cfmakeraw(&settings);
    tcsetattr(ends[1], TCSANOW, &settings);
    for (int i = 0; i < 2; ++i) fcntl(ends[i], F_SETFD, FD_CLOEXEC);
}

[[noreturn]] void start_child(const std::vector<std::string>& argv,
                              const std::filesystem::path& directory, int input_end,
                              int output_end, int error_end, StandardOutput standard_output) {
    signal(SIGPIPE, SIG_DFL);
    dup2(input_end, 0);
    dup2(error_end, 2);
    if (standard_output == StandardOutput::CLOSED) {
        close(1);
    } else {
        dup2(output_end, 1);
    }
    if (chdir(directory.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// Feeds input and drains both output pipes at once, so no side can block the other.
void exchange(const std::string& input, int to_child, int from_output, int from_errors,
              std::string& output, std::string& errors) {
    std::size_t written = 0;
    if (input.empty()) {
        close(to_child);
        to_child = -1;
    } else {
        // A write never blocks: input larger than the pipe goes in as the child takes it, while
        // its output is drained.
        fcntl(to_child, F_SETFL, fcntl(to_child, F_GETFL) | O_NONBLOCK);
    }
    while (to_child >= 0 || from_output >= 0 || from_errors >= 0) {
        pollfd fds[3] = {{to_child, POLLOUT, 0}, {from_output, POLLIN, 0},
                         {from_errors, POLLIN, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (to_child >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = write(to_child, input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            const bool full = n < 0 && (errno == EAGAIN || errno == EINTR);
            if ((n < 0 && !full) || written == input.size()) {
                close(to_child);
                to_child = -1;
            }
        }
        int* sources[2] = {&from_output, &from_errors};
        std::string* sinks[2] = {&output, &errors};
        for (int i = 0; i < 2; ++i) {
            if (*sources[i] < 0 || !(fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char chunk[4096];
            const ssize_t n = read(*sources[i], chunk, sizeof chunk);
            if (n > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(*sources[i]);
                *sources[i] = -1;
            }
        }
    }
}

}  // namespace

ProgramResult run_program(const std::vector<std::string>& argv,
                          const std::filesystem::path& directory, const std::string& input,
                          StandardOutput standard_output) {
    int input_pipe[2], output_pipe[2], error_pipe[2];
    make_pipe(input_pipe);
    if (standard_output == StandardOutput::TERMINAL) {
        make_raw_terminal(output_pipe);
    } else {
        make_pipe(output_pipe);
    }
    make_pipe(error_pipe);
    signal(SIGPIPE, SIG_IGN);

    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        start_child(argv, directory, input_pipe[0], output_pipe[1], error_pipe[1],
                    standard_output);
    }
    close(input_pipe[0]);
    close(output_pipe[1]);
    close(error_pipe[1]);
    if (standard_output == StandardOutput::BROKEN_PIPE) {
        close(output_pipe[0]);
        output_pipe[0] = -1;
    }

    ProgramResult result;
    exchange(input, input_pipe[1], output_pipe[0], error_pipe[0], result.output, result.errors);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string project_program(const std::string& name) { return std::string(KV_BIN_DIR) + "/" + name; }

ScratchDirectory::ScratchDirectory() {
    char pattern[] = "/tmp/kv-e2e-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace kv::tests
