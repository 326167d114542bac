// Console output: the only way the programs put text on the screen.
//
// A console writes code page 437 bytes exactly as given: no character-set translation, no
// cursor control, no line break at column 80. A line end is the two bytes CR LF. That is what
// goes into a pipe or a file; on a terminal the same lines go out as UTF-8 rows instead
// (terminal_console.h). A failed write (closed pipe, full disk, closed descriptor) is ignored:
// console output never changes how a run ends. Not thread-safe; the programs have one thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/terminal_rows.h"

namespace kv::platform {

class Console {
  public:
    virtual ~Console() = default;

    // Write text: the bytes exactly as given, no line end.
    virtual void write_text(std::string_view text);

    // Write line: the text without its trailing spaces, then CR LF. A text of only
    // spaces gives just CR LF. Both parts go out in one write.
    virtual void write_line(std::string_view text);

  protected:
    // Puts the bytes out; failures are swallowed by the implementation.
    virtual void put(std::string_view bytes) = 0;
};

// What write line puts out of its text: the text without its trailing spaces.
std::string_view line_text(std::string_view text);

// Writes the bytes to standard output (descriptor 1) in one write(2) loop, retried on EINTR
// and short writes, abandoned silently on any other error.
void put_on_standard_output(std::string_view bytes);

// Standard output, unbuffered: every write_text/write_line is one put_on_standard_output.
class StandardOutputConsole final : public Console {
  protected:
    void put(std::string_view bytes) override;
};

// Keeps every byte written, for tests and for tools that show a screen in another form, and
// the same lines as a terminal console writes them (terminal_rows.h).
class CapturingConsole final : public Console {
  public:
    void write_text(std::string_view text) override;
    void write_line(std::string_view text) override;

    // The code page 437 bytes, CR LF line ends: what kvautorm writes into a pipe or a file.
    const std::string& bytes() const { return bytes_; }
    // The UTF-8 rows: what kvautorm writes to a terminal.
    const std::string& terminal_rows() const { return terminal_rows_; }

  protected:
    void put(std::string_view bytes) override { bytes_.append(bytes); }

  private:
    std::string bytes_;
    std::string terminal_rows_;
    TerminalRows rows_;
};

// Makes a write to a closed pipe fail with EPIPE instead of killing the process, so that a
// reader that goes away early never changes the exit status. Call once at program start.
void ignore_broken_pipe();

}  // namespace kv::platform
