#include "formats/dump_format.h"

#include <algorithm>
#include <map>
#include <optional>

#include "dbio/db_record.h"
#include "formats/assignment_list.h"
#include "formats/byte_escape.h"
#include "formats/decimal_number.h"
#include "formats/text_lines.h"

namespace kv::formats {
namespace {

using RecordList = Parsed<std::vector<DumpRecord>>;

std::string at_line(std::size_t line_number, const std::string& message) {
    return "line " + std::to_string(line_number) + ": " + message;
}

bool is_reserved_key(std::string_view key) {
    return std::equal(key.begin(), key.end(), dbio::NO_RECORD_KEY.begin(),
                      dbio::NO_RECORD_KEY.end(),
                      [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
}

// The record fields of one line, each seen at most once.
struct RecordFields {
    std::optional<std::string> key;
    std::optional<std::uint16_t> tag;
    std::optional<std::string> data;
};

std::optional<std::string> take_string(const Assignment& assignment,
                                       std::optional<std::string>& slot, std::size_t max_length,
                                       const char* what) {
    if (slot) return assignment.name + "= is given twice";
    if (!assignment.quoted) return assignment.name + "=: the value must be a double-quoted string";
    if (assignment.value.size() > max_length) {
        return assignment.name + "=: the " + what + " is " +
               std::to_string(assignment.value.size()) + " bytes long; at most " +
               std::to_string(max_length) + " are allowed";
    }
    slot = assignment.value;
    return std::nullopt;
}

std::optional<std::string> take_tag(const Assignment& assignment,
                                    std::optional<std::uint16_t>& slot) {
    if (slot) return std::string("tag= is given twice");
    if (assignment.quoted) return std::string("tag=: the value must be a number without quotes");
    const auto number = parse_decimal(assignment.value, MAX_DUMP_TAG);
    if (!number) return "tag=: " + number.error();
    slot = static_cast<std::uint16_t>(number.value());
    return std::nullopt;
}

std::optional<std::string> take_field(const Assignment& assignment, RecordFields& fields) {
    if (assignment.name == "key") {
        return take_string(assignment, fields.key, dbio::DB_KEY_LENGTH, "key");
    }
    if (assignment.name == "data") {
        return take_string(assignment, fields.data, dbio::DB_DATA_MAX, "data");
    }
    if (assignment.name == "tag") return take_tag(assignment, fields.tag);
    return "unknown name " + quote_bytes(assignment.name) + " (a record has key, tag and data)";
}

// The first byte of a record line that a dump never holds as it is: a dump is printable
// ASCII, every other byte written as \xHH. A dump saved as UTF-8 by an editor ("Café") is
// refused here instead of storing the UTF-8 bytes.
std::optional<std::string> unprintable_byte(std::string_view line) {
    for (std::size_t at = 0; at < line.size(); ++at) {
        const auto byte = static_cast<unsigned char>(line[at]);
        if (byte >= 0x20 && byte <= 0x7E) continue;
        return "the byte " + escape_bytes(line.substr(at, 1)) + " at column " +
               std::to_string(at + 1) +
               " is not printable ASCII; a dump writes every other byte as \\xHH (an editor "
               "that saves in UTF-8 writes letters such as \u00e9 as two such bytes)";
    }
    return std::nullopt;
}

// One record line, checked on its own (duplicate keys are the caller's business).
Parsed<DumpRecord> parse_record_line(std::string_view line) {
    if (auto problem = unprintable_byte(line)) return Parsed<DumpRecord>::failure(*problem);
    const auto list = parse_assignments(line);
    if (!list) return Parsed<DumpRecord>::failure(list.error());
    RecordFields fields;
    for (const Assignment& assignment : list.value()) {
        if (auto error = take_field(assignment, fields)) {
            return Parsed<DumpRecord>::failure(*error);
        }
    }
    if (!fields.key || !fields.tag || !fields.data) {
        return Parsed<DumpRecord>::failure("a record needs key=, tag= and data=");
    }
    if (fields.key->size() != dbio::DB_KEY_LENGTH) {
        return Parsed<DumpRecord>::failure("key=: the key is " +
                                           std::to_string(fields.key->size()) +
                                           " bytes long; a key is exactly 50 bytes");
    }
    if (is_reserved_key(*fields.key)) {
        return Parsed<DumpRecord>::failure(
            "key=: fifty 0xFF bytes is the reserved \"no record\" key, not a record's key");
    }
    return Parsed<DumpRecord>::success(
        DumpRecord{std::move(*fields.key), *fields.tag, std::move(*fields.data)});
}

bool is_skipped(std::string_view line) { return is_blank_line(line) || line.front() == '#'; }

}  // namespace

std::string format_dump_record(const DumpRecord& record) {
    return "key=" + quote_bytes(record.key) + " tag=" + std::to_string(record.tag) +
           " data=" + quote_bytes(record.data);
}

std::string format_dump(const std::vector<DumpRecord>& records) {
    std::string text(DUMP_HEADER);
    text += '\n';
    for (const DumpRecord& record : records) {
        text += format_dump_record(record);
        text += '\n';
    }
    return text;
}

Parsed<std::vector<DumpRecord>> parse_dump(std::string_view text) {
    const std::vector<std::string_view> lines = split_lines(text);
    if (lines.empty() || lines.front() != DUMP_HEADER) {
        return RecordList::failure(
            at_line(1, "a dump must begin with the line \"" + std::string(DUMP_HEADER) + "\""));
    }
    std::vector<DumpRecord> records;
    std::map<std::string, std::size_t> line_of_key;
    for (std::size_t index = 1; index < lines.size(); ++index) {
        const std::size_t line_number = index + 1;
        if (is_skipped(lines[index])) continue;
        auto record = parse_record_line(lines[index]);
        if (!record) return RecordList::failure(at_line(line_number, record.error()));
        const auto [first, inserted] = line_of_key.emplace(record.value().key, line_number);
        if (!inserted) {
            return RecordList::failure(at_line(
                line_number, "the key " + quote_bytes(record.value().key) +
                                 " was already given on line " + std::to_string(first->second)));
        }
        records.push_back(std::move(record).value());
    }
    return RecordList::success(std::move(records));
}

}  // namespace kv::formats
