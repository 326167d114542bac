// Console output for a terminal: the lines that a console writes, put on standard output as
// the UTF-8 rows of terminal_rows.h (each byte its code page 437 glyph, each 80-byte row ended
// by "\n") rather than as code page 437 bytes with CR LF. The rows are the same whatever the
// locale, and no byte of a stored text can act on the terminal. Not thread-safe.
#pragma once

#include <memory>
#include <string_view>

#include "platform/console.h"
#include "platform/terminal_rows.h"

namespace kv::platform {

// Unbuffered as StandardOutputConsole is: every write_text/write_line is one write of its rows.
class TerminalConsole final : public Console {
  public:
    void write_text(std::string_view text) override;
    void write_line(std::string_view text) override;

  protected:
    void put(std::string_view bytes) override;

  private:
    TerminalRows rows_;
};

// The console for standard output: a TerminalConsole when descriptor 1 is a terminal, else a
// StandardOutputConsole (the exact code page 437 bytes for a pipe or a file).
std::unique_ptr<Console> standard_output_console();

}  // namespace kv::platform
