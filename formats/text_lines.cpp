/*
 * Splits text into lines at '\n', dropping one '\r' before each, and tells blank lines apart.
 */
#include "formats/text_lines.h"

namespace kv::formats {

std::string_view without_carriage_return(std::string_view line) {
    // Only one '\r' is removed, so "a\r\r" keeps "a\r" and a second carriage return stays visible
    // to the caller.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        lines.push_back(without_carriage_return(text.substr(0, end)));
        // A last line without '\n' ends the loop. A text ending in '\n' leaves nothing behind, so
        // no empty line is added after it.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool is_blank_line(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace kv::formats
