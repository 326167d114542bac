// Console output: write text, write line, the descriptor-1 writer and the capturing console.
#include "platform/console.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

namespace kv::platform {

namespace {

constexpr std::string_view LINE_END = "\r\n";

}  // namespace

// Only trailing spaces are dropped; an empty or all-blank text gives an empty view.
std::string_view line_text(std::string_view text) {
    const std::size_t last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

void Console::write_text(std::string_view text) { put(text); }

// The trimmed text and CR LF are built into one string, so put receives the whole line in one
// call; a blank text writes just CR LF.
void Console::write_line(std::string_view text) {
    const std::string_view kept = line_text(text);
    std::string line;
    line.reserve(kept.size() + LINE_END.size());
    line.append(kept);
    line.append(LINE_END);
    put(line);
}

void put_on_standard_output(std::string_view bytes) {
    const char* next = bytes.data();
    std::size_t left = bytes.size();
    // write may take fewer bytes than asked, so the loop advances past what was written and
    // retries after EINTR.
    while (left > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, next, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;  // closed pipe, full disk, bad descriptor: console output is best effort
        }
        next += written;
        left -= static_cast<std::size_t>(written);
    }
}

void StandardOutputConsole::put(std::string_view bytes) { put_on_standard_output(bytes); }

// The text goes to the base write first, then is recorded in rows_ against terminal_rows_.
void CapturingConsole::write_text(std::string_view text) {
    Console::write_text(text);
    rows_.add_text(terminal_rows_, text);
}

void CapturingConsole::write_line(std::string_view text) {
    Console::write_line(text);
    rows_.add_line(terminal_rows_, text);
}

// With SIGPIPE ignored, writing to a closed pipe fails with an error that put_on_standard_output
// returns on, instead of ending the process.
void ignore_broken_pipe() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace kv::platform
