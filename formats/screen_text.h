// The reminder's console output made readable on a modern terminal. The reminder writes code
// page 437 bytes, each line ended by CR LF, and a whole screen as one line of 80-column rows
// that the console wraps by itself. Here every line is cut into rows of 80 bytes (a shorter
// line, or the last piece of a longer one, is a row of its own), each row is converted to
// UTF-8 and ended by "\n".
#pragma once

#include <string>
#include <string_view>

namespace kv::formats {

inline constexpr std::size_t CONSOLE_COLUMNS = 80;

// The console bytes as UTF-8 rows. Bytes after the last CR LF form one more line. Never fails.
std::string console_output_as_utf8_rows(std::string_view console_bytes);

}  // namespace kv::formats
