#include "formats/screen_text.h"

#include "formats/code_page_437.h"

namespace kv::formats {
namespace {

constexpr std::string_view LINE_END = "\r\n";

void append_rows(std::string& out, std::string_view line) {
    do {
        const std::string_view row = line.substr(0, CONSOLE_COLUMNS);
        out += cp437_to_utf8(row);
        out += '\n';
        line.remove_prefix(row.size());
    } while (!line.empty());
}

}  // namespace

std::string console_output_as_utf8_rows(std::string_view console_bytes) {
    std::string out;
    while (!console_bytes.empty()) {
        const std::size_t end = console_bytes.find(LINE_END);
        const std::string_view line = console_bytes.substr(0, end);
        append_rows(out, line);
        if (end == std::string_view::npos) break;
        console_bytes.remove_prefix(end + LINE_END.size());
    }
    return out;
}

}  // namespace kv::formats
