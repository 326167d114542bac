/*
 * Reads and runs kvdb run scripts one line at a time against a single RequestCaller whose block
 * and buffer last for the whole script. read_bounded_line takes each line from the stream with a
 * length cap. parse_request_line checks the opcode and every assignment into a ScriptLine without
 * touching the caller. apply then writes the checked request into the caller, the supplied call
 * gets its block, and format_result_line reports the fields as the call left them. Checking ends
 * before anything is applied, so a refused line leaves the caller as the earlier lines left it.
 */
#include "tools/request_script.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <istream>
#include <ostream>

#include "formats/assignment_list.h"
#include "formats/byte_escape.h"
#include "formats/decimal_number.h"
#include "formats/text_lines.h"
#include "tools/command_support.h"

namespace kv::tools {
namespace {

// Opcodes have this fixed width. The fifth character of a request line must be a space or the end
// of the line.
constexpr std::size_t OPCODE_LENGTH = 4;
constexpr std::string_view INITIAL_FILE_NAME = "KV.DAT";
constexpr std::uint32_t INITIAL_RECORD_LENGTH = CALLER_BUFFER_LENGTH;
constexpr std::uint32_t INITIAL_COMPARE_START = 1;
// The largest tag a script may give. It fits in 16 bits, so the cast to std::uint16_t in
// apply_assignment keeps the value.
constexpr std::uint32_t MAX_TAG = 0xFFFF;

// What an assignment name stands for: a string field of some width, or a number up to a limit.
struct FieldRule {
    std::string_view name;
    RequestField field;
    bool is_string;
    std::size_t width;        // string fields
    std::uint32_t max;        // number fields
    std::string_view target;  // how messages name the field
};

// Each name a script may assign, matched case-sensitively. is_string chooses between the width
// check and the number range check. target is empty for number fields because only the
// string-length message uses it.
constexpr std::array<FieldRule, 7> FIELD_SPECS{{
    {"file", RequestField::FILE_NAME, true, sizeof(IO_REQUEST::IO_FILE_NAME), 0, "IO_FILE_NAME"},
    {"key", RequestField::KEY, true, sizeof(IO_REQUEST::IO_KEY), 0, "IO_KEY"},
    {"status", RequestField::STATUS, true, sizeof(IO_REQUEST::IO_STATUS), 0, "IO_STATUS"},
    {"len", RequestField::RECORD_LENGTH, false, 0, dbio::MAX_RECORD_LENGTH_FIELD, ""},
    {"start", RequestField::COMPARE_START, false, 0, dbio::MAX_RECORD_LENGTH_FIELD, ""},
    {"tag", RequestField::RECORD_TAG, false, 0, MAX_TAG, ""},
    {"data", RequestField::DATA, true, CALLER_BUFFER_LENGTH, 0, "the record buffer"},
}};

// A linear search for an exact match, so "LEN" and "lenn" both give nullptr and are refused as
// unknown names.
const FieldRule* find_field(std::string_view name) {
    const auto found = std::find_if(FIELD_SPECS.begin(), FIELD_SPECS.end(),
                                    [name](const FieldRule& rule) { return rule.name == name; });
    return found == FIELD_SPECS.end() ? nullptr : &*found;
}

// The blank test runs first, so front() is reached only for a line it did not call blank. A '#'
// counts only as the very first character.
bool is_comment_or_blank(std::string_view line) {
    return formats::is_blank_line(line) || line.front() == '#';
}

// Accepts 0x21 through 0x7E only. Space, tab, control bytes, DEL and bytes at or above 0x80 are
// refused whether char is signed or not.
bool is_opcode_character(char c) { return c > ' ' && c < 0x7F; }

// Only the first four characters are tested. What follows them is checked in parse_request_line.
bool is_valid_opcode(std::string_view line) {
    return line.size() >= OPCODE_LENGTH &&
           std::all_of(line.begin(), line.begin() + OPCODE_LENGTH, is_opcode_character);
}

// Every parse error starts with "line N: ". run_request_script passes the message to usage_message
// unchanged.
ScriptLine error_line(std::size_t line_number, const std::string& message) {
    ScriptLine result;
    result.kind = ScriptLine::Kind::ERROR;
    result.error = "line " + std::to_string(line_number) + ": " + message;
    return result;
}

// Checks one assignment against its field; the message, when refused, names the assignment.
formats::Parsed<FieldAssignment> check_assignment(const formats::Assignment& assignment) {
    const FieldRule* rule = find_field(assignment.name);
    if (rule == nullptr) {
        return formats::Parsed<FieldAssignment>::failure(
            "unknown name " + formats::quote_bytes(assignment.name) +
            " (the names are file, key, status, len, start, tag and data)");
    }
    // Messages start with the name and "=:", for example "len=: \"3x\" is not a decimal number".
    const std::string prefix = assignment.name + "=: ";
    FieldAssignment checked{rule->field, {}, 0};
    if (rule->is_string) {
        if (!assignment.quoted) {
            return formats::Parsed<FieldAssignment>::failure(
                prefix + "the value must be a double-quoted string");
        }
        // The length is compared with the field width before anything is copied, so set_text and
        // the memcpy in apply_assignment never get more bytes than the field holds. A 51-byte key
        // is refused against IO_KEY's 50; exactly 50 passes.
        if (assignment.value.size() > rule->width) {
            return formats::Parsed<FieldAssignment>::failure(
                prefix + "the string is " + std::to_string(assignment.value.size()) +
                " bytes long; " + std::string(rule->target) + " holds " +
                std::to_string(rule->width));
        }
        checked.bytes = assignment.value;
        return formats::Parsed<FieldAssignment>::success(std::move(checked));
    }
    if (assignment.quoted) {
        return formats::Parsed<FieldAssignment>::failure(
            prefix + "the value must be a number without quotes");
    }
    // parse_decimal is given the field's upper limit, so "16777216" for len fails with its own
    // message.
    const auto number = formats::parse_decimal(assignment.value, rule->max);
    if (!number) return formats::Parsed<FieldAssignment>::failure(prefix + number.error());
    checked.number = number.value();
    return formats::Parsed<FieldAssignment>::success(std::move(checked));
}

// The assignments after "OPCODE ", all checked.
formats::Parsed<std::vector<FieldAssignment>> check_assignments(std::string_view text) {
    using Checked = formats::Parsed<std::vector<FieldAssignment>>;
    // An empty rest means the line was the opcode and one trailing space.
    if (text.empty()) return Checked::failure("a space ends the line; remove it");
    const auto list = formats::parse_assignments(text);
    if (!list) return Checked::failure(list.error());
    std::vector<FieldAssignment> checked;
    for (const formats::Assignment& assignment : list.value()) {
        auto one = check_assignment(assignment);
        // The first bad assignment refuses the whole line, so no partial list ever reaches apply.
        if (!one) return Checked::failure(one.error());
        checked.push_back(std::move(one).value());
    }
    return Checked::success(std::move(checked));
}

void apply_assignment(const FieldAssignment& assignment, RequestCaller& caller) {
    IO_REQUEST& block = caller.block;
    switch (assignment.field) {
        case RequestField::FILE_NAME:
            dbio::set_text(block.IO_FILE_NAME, assignment.bytes);
            break;
        case RequestField::KEY:
            dbio::set_text(block.IO_KEY, assignment.bytes);
            break;
        case RequestField::STATUS:
            dbio::set_text(block.IO_STATUS, assignment.bytes);
            break;
        case RequestField::RECORD_LENGTH:
            dbio::set_record_length(block, assignment.number);
            break;
        case RequestField::COMPARE_START:
            dbio::set_compare_start(block, assignment.number);
            break;
        case RequestField::RECORD_TAG:
            // check_assignment keeps tag numbers within 0..MAX_TAG, so the narrowing cast keeps
            // the value.
            dbio::set_record_tag(block, static_cast<std::uint16_t>(assignment.number));
            break;
        case RequestField::DATA:
            // The buffer is first filled with spaces, so a shorter value replaces a longer one
            // entirely. After "abcdefgh", data="xy" leaves "xy" followed by 998 spaces.
            caller.buffer.fill(' ');
            std::memcpy(caller.buffer.data(), assignment.bytes.data(), assignment.bytes.size());
            break;
    }
}

// A view into the caller's buffer with only trailing spaces removed. Interior spaces and NUL bytes
// stay, and an all-space buffer gives an empty view.
std::string_view buffer_without_trailing_spaces(const RequestCaller& caller) {
    std::string_view data(reinterpret_cast<const char*>(caller.buffer.data()),
                          caller.buffer.size());
    const auto last = data.find_last_not_of(' ');
    return data.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

}  // namespace

// Sets up the documented starting state. IO_RECORD_PTR points at this object's own buffer, which
// is why RequestCaller cannot be copied or moved.
RequestCaller::RequestCaller() : block(dbio::blank_request()) {
    buffer.fill(' ');
    dbio::set_text(block.IO_FILE_NAME, INITIAL_FILE_NAME);
    dbio::set_record_length(block, INITIAL_RECORD_LENGTH);
    dbio::set_compare_start(block, INITIAL_COMPARE_START);
    dbio::set_record_tag(block, 0);
    dbio::set_record_ptr(block, buffer.data());
}

// The steps run in order: drop one '\r', skip blank and comment lines, check the opcode, require a
// single space after it, then check the assignments.
ScriptLine parse_request_line(std::string_view line, std::size_t line_number) {
    line = formats::without_carriage_return(line);
    if (is_comment_or_blank(line)) return {};
    if (!is_valid_opcode(line)) {
        return error_line(line_number,
                          "the line must begin with a 4-character operation code of printable "
                          "characters without spaces, found " +
                              formats::quote_bytes(line.substr(0, OPCODE_LENGTH)));
    }
    ScriptLine result;
    result.kind = ScriptLine::Kind::REQUEST;
    result.request.opcode = std::string(line.substr(0, OPCODE_LENGTH));
    // A bare opcode is a request with no assignments. The caller's fields keep their earlier
    // values.
    if (line.size() == OPCODE_LENGTH) return result;
    // "IOGRX" is refused here and quotes five characters, so the message shows where the opcode
    // ran on.
    if (line[OPCODE_LENGTH] != ' ') {
        return error_line(line_number,
                          "the operation code " +
                              formats::quote_bytes(line.substr(0, OPCODE_LENGTH + 1)) +
                              " is longer than 4 characters; a space must follow the first 4");
    }
    auto assignments = check_assignments(line.substr(OPCODE_LENGTH + 1));
    if (!assignments) return error_line(line_number, assignments.error());
    result.request.assignments = std::move(assignments).value();
    return result;
}

// Assignments are applied left to right, so with "len=3 len=5" the block ends with 5.
void apply(const ScriptRequest& request, RequestCaller& caller) {
    dbio::set_text(caller.block.IO_FUNCTION, request.opcode);
    for (const FieldAssignment& assignment : request.assignments) {
        apply_assignment(assignment, caller);
    }
    // Setting IO_RECORD_PTR again before each call means the routine always gets this caller's
    // buffer, whatever the previous call left in that field.
    dbio::set_record_ptr(caller.block, caller.buffer.data());
}

// Reads the fields as the call left them. IO_KEY is shown at its full 50 bytes, trailing spaces
// included, while the buffer is trimmed by buffer_without_trailing_spaces.
std::string format_result_line(std::string_view opcode, std::int16_t rc,
                               const RequestCaller& caller) {
    const IO_REQUEST& block = caller.block;
    std::string line(opcode);
    line += " rc=" + std::to_string(rc);
    line += " status=" + formats::quote_bytes(dbio::text_of(block.IO_STATUS));
    line += " error=" + formats::quote_bytes(dbio::text_of(block.IO_ERROR_CODE));
    line += " len=" + std::to_string(dbio::record_length(block));
    line += " start=" + std::to_string(dbio::compare_start(block));
    line += " tag=" + std::to_string(dbio::record_tag(block));
    line += " key=" + formats::quote_bytes(dbio::text_of(block.IO_KEY));
    line += " data=" + formats::quote_bytes(buffer_without_trailing_spaces(caller));
    return line;
}

namespace {

enum class LineRead { LINE, END, TOO_LONG };

// The next line of in, without its '\n'; a last line without one counts too. Reads no more
// than max_length bytes of a line, so an endless line cannot exhaust memory.
LineRead read_bounded_line(std::istream& in, std::string& line, std::size_t max_length) {
    line.clear();
    std::streambuf* buffer = in.rdbuf();
    for (;;) {
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            // A last line without '\n' comes back as LINE. The next call then finds EOF with an
            // empty line and returns END.
            return line.empty() ? LineRead::END : LineRead::LINE;
        }
        if (c == '\n') return LineRead::LINE;
        // The cap is checked before each byte is stored. With max_length 65536, a line of exactly
        // 65536 bytes followed by '\n' is read, while a 65537th byte gives TOO_LONG.
        if (line.size() == max_length) return LineRead::TOO_LONG;
        line.push_back(static_cast<char>(c));
    }
}

}  // namespace

// An exact match with a known code gives nothing. Otherwise the warning either suggests the known
// code that differs only in case or lists every known code.
std::optional<std::string> unknown_operation_warning(std::string_view opcode) {
    const auto& known = dbio::OPERATION_CODES;
    if (std::find(known.begin(), known.end(), opcode) != known.end()) return std::nullopt;
    const std::string said = "the database routine knows no operation " +
                             formats::quote_bytes(opcode) + ", so the request did nothing";
    for (const std::string_view code : known) {
        // The four-iterator std::equal also requires equal lengths, so "iog" matches nothing and
        // falls through to the list.
        if (std::equal(code.begin(), code.end(), opcode.begin(), opcode.end(), [](char a, char b) {
                return std::toupper(static_cast<unsigned char>(a)) ==
                       std::toupper(static_cast<unsigned char>(b));
            })) {
            return said + " (operation codes are capitals: did you mean " + std::string(code) +
                   "?)";
        }
    }
    std::string listed;
    for (std::size_t i = 0; i < known.size(); ++i) {
        // Joins the codes as "A, B and C": nothing before the first, " and " before the last, ", "
        // before the others.
        listed += (i == 0 ? "" : i + 1 == known.size() ? " and " : ", ") + std::string(known[i]);
    }
    return said + "; it knows " + listed;
}

// Line numbers count every line read, including skipped comment and blank lines, so messages point
// at the physical line of the script.
int run_request_script(std::istream& in, std::ostream& out, std::ostream& err,
                       const RequestCall& call) {
    // 0 when every line was read. 2 when a line was refused or too long.
    constexpr int SCRIPT_READ = 0;
    constexpr int SCRIPT_REFUSED = 2;
    RequestCaller caller;
    std::string line;
    for (std::size_t line_number = 1;; ++line_number) {
        const LineRead read = read_bounded_line(in, line, MAX_SCRIPT_LINE_LENGTH);
        if (read == LineRead::END) break;
        // An overlong line stops the script at once. Nothing on it or after it is parsed.
        if (read == LineRead::TOO_LONG) {
            err << usage_message("kvdb run", "line " + std::to_string(line_number) +
                                                 " is longer than " +
                                                 std::to_string(MAX_SCRIPT_LINE_LENGTH) +
                                                 " bytes, far more than any request needs; it "
                                                 "and the lines after it were not run")
                << "\n"
                << std::flush;
            return SCRIPT_REFUSED;
        }
        const ScriptLine parsed = parse_request_line(line, line_number);
        if (parsed.kind == ScriptLine::Kind::SKIP) continue;
        if (parsed.kind == ScriptLine::Kind::ERROR) {
            err << usage_message("kvdb run", parsed.error) << "\n" << std::flush;
            return SCRIPT_REFUSED;
        }
        // Apply, call, print and flush happen in this order for each request, so the output line
        // for a request exists before the next line is read.
        apply(parsed.request, caller);
        const std::int16_t rc = call(&caller.block);
        out << format_result_line(parsed.request.opcode, rc, caller) << "\n" << std::flush;
        // An unknown opcode is still sent. The warning follows the request's output line and does
        // not stop the script.
        if (const auto warning = unknown_operation_warning(parsed.request.opcode)) {
            err << "kvdb run: line " << line_number << ": warning: " << *warning << "\n"
                << std::flush;
        }
    }
    return SCRIPT_READ;
}

}  // namespace kv::tools
