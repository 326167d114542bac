// Lines of kvdb's text files (request scripts, dumps, schedule files), read the same way in each:
// a line ends at '\n', and one '\r' before it is dropped, so files saved with CR LF line ends
// read like files with LF ones.
#pragma once

#include <string_view>
#include <vector>

namespace kv::formats {

// The line without one trailing '\r', if it has one.
std::string_view without_carriage_return(std::string_view line);

// The lines of a text, numbered from 1 by their position, each without its '\n' and without one
// trailing '\r'. A last line without '\n' is a line; a text ending in '\n' has no empty line
// after it. An empty text has no lines.
std::vector<std::string_view> split_lines(std::string_view text);

// True for a line of nothing but spaces and tabs (or nothing at all).
bool is_blank_line(std::string_view line);

}  // namespace kv::formats
