#include "formats/dump_format.h"

#include <algorithm>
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

// Compares as unsigned bytes, since the key holds chars and the lambda takes the reserved key's
// elements as unsigned char. A key of any other length is never equal.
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

// Fills slot only when the field is new, double-quoted and no longer than max_length. It returns
// the refusal otherwise and nothing on success. For the key this is only an upper bound; the exact
// length of 50 is checked once every field has been read.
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

// The tag must be bare digits. parse_decimal with MAX_DUMP_TAG keeps it within 0..9999, so the
// narrowing to 16 bits keeps every value.
std::optional<std::string> take_tag(const Assignment& assignment,
                                    std::optional<std::uint16_t>& slot) {
    if (slot) return std::string("tag= is given twice");
    if (assignment.quoted) return std::string("tag=: the value must be a number without quotes");
    const auto number = parse_decimal(assignment.value, MAX_DUMP_TAG);
    if (!number) return "tag=: " + number.error();
    slot = static_cast<std::uint16_t>(number.value());
    return std::nullopt;
}

// Field names are matched exactly and case-sensitively, so "Key" counts as an unknown name.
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
    // Reports only the first byte outside 0x20..0x7E, with its 1-based column; a tab is refused
    // here as well.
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
    // Runs before parse_assignments, so a raw non-ASCII byte is named as such rather than
    // surfacing as a syntax error.
    if (auto problem = unprintable_byte(line)) return Parsed<DumpRecord>::failure(*problem);
    const auto list = parse_assignments(line);
    if (!list) return Parsed<DumpRecord>::failure(list.error());
    RecordFields fields;
    for (const Assignment& assignment : list.value()) {
        if (auto error = take_field(assignment, fields)) {
            return Parsed<DumpRecord>::failure(*error);
        }
    }
    // Presence is tested only after the whole line has been read, which is what lets the fields
    // come in any order.
    if (!fields.key || !fields.tag || !fields.data) {
        return Parsed<DumpRecord>::failure("a record needs key=, tag= and data=");
    }
    // take_string has already refused keys longer than 50 bytes, so this catches only the shorter
    // ones.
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

// front() is read only when is_blank_line is false; the header comment counts an empty line as
// skipped.
bool is_skipped(std::string_view line) { return is_blank_line(line) || line.front() == '#'; }

// FNV-1a over the key: the fingerprint by which a repeated key is found.
std::uint64_t key_fingerprint(std::string_view key) {
    // The final fold mixes high bits into the low ones, which remember masks to choose a table
    // slot.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char byte : key) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ULL;
    }
    return hash ^ (hash >> 29);
}

}  // namespace

// Writes key, tag and data in that order, separated by single spaces; the tests compare this text
// exactly.
void append_dump_record(std::string& out, const DumpRecord& record) {
    out += "key=";
    append_quoted_bytes(out, record.key);
    out += " tag=";
    out += std::to_string(record.tag);
    out += " data=";
    append_quoted_bytes(out, record.data);
    out += '\n';
}

std::string format_dump_record(const DumpRecord& record) {
    std::string line;
    append_dump_record(line, record);
    // Drops the '\n' that append_dump_record always ends with.
    line.pop_back();
    return line;
}

std::string format_dump(const std::vector<DumpRecord>& records) {
    std::string text(DUMP_HEADER);
    text += '\n';
    for (const DumpRecord& record : records) append_dump_record(text, record);
    return text;
}

Parsed<std::optional<DumpRecord>> DumpReader::read_line(std::string_view line) {
    using Line = Parsed<std::optional<DumpRecord>>;
    // Every line is counted, the header and skipped lines included, so "line N" matches the line
    // in the file. possible_repeat_ is cleared first so that it describes only this line.
    ++line_number_;
    possible_repeat_.reset();
    if (line_number_ == 1) {
        if (line != DUMP_HEADER) {
            return Line::failure(
                at_line(1, "a dump must begin with the line \"" + std::string(DUMP_HEADER) + "\""));
        }
        return Line::success(std::nullopt);
    }
    if (is_skipped(line)) return Line::success(std::nullopt);
    auto record = parse_record_line(line);
    if (!record) return Line::failure(at_line(line_number_, record.error()));
    // records_ already counts this record when remember runs, and remember's growth test relies on
    // that.
    ++records_;
    possible_repeat_ = remember(key_fingerprint(record.value().key));
    return Line::success(std::move(record).value());
}

std::string DumpReader::repeated_key(const DumpRecord& record) const {
    return at_line(line_number_, "the key " + quote_bytes(record.key) +
                                     " was already given on line " +
                                     std::to_string(possible_repeat_.value_or(0)));
}

Parsed<std::size_t> DumpReader::finish() const {
    if (line_number_ == 0) {
        return Parsed<std::size_t>::failure(
            at_line(1, "a dump must begin with the line \"" + std::string(DUMP_HEADER) + "\""));
    }
    return Parsed<std::size_t>::success(records_);
}

std::optional<std::size_t> DumpReader::remember(std::uint64_t fingerprint) {
    // Keeps the table at most half full. The first call makes 1024 slots. When records_ reaches
    // 512, 2 * 513 = 1026 exceeds 1024 and the table doubles. Sizes stay powers of two, so masking
    // with size - 1 chooses a slot.
    if (2 * (records_ + 1) > seen_.size()) {
        // Grow to twice the size (at least 1024 slots) and put every entry in again.
        std::vector<Seen> old = std::move(seen_);
        seen_.assign(std::max<std::size_t>(1024, 2 * old.size()), Seen{});
        for (const Seen& entry : old) {
            if (entry.line == 0) continue;
            std::size_t slot = entry.fingerprint & (seen_.size() - 1);
            while (seen_[slot].line != 0) slot = (slot + 1) & (seen_.size() - 1);
            seen_[slot] = entry;
        }
    }
    std::size_t slot = fingerprint & (seen_.size() - 1);
    // Linear probing. Because the table is at most half full, an empty slot always ends the
    // search. On a matching fingerprint the earlier line is returned, and the current line is not
    // stored.
    for (; seen_[slot].line != 0; slot = (slot + 1) & (seen_.size() - 1)) {
        if (seen_[slot].fingerprint == fingerprint) return seen_[slot].line;
    }
    // The line number is kept in 32 bits so that an entry stays at 12 bytes of data.
    seen_[slot] = Seen{fingerprint, static_cast<std::uint32_t>(line_number_)};
    return std::nullopt;
}

Parsed<std::vector<DumpRecord>> parse_dump(std::string_view text) {
    DumpReader reader;
    std::vector<DumpRecord> records;
    std::vector<std::size_t> line_of_record;  // to tell a repeated key from a shared fingerprint
    for (std::string_view line : split_lines(text)) {
        auto read = reader.read_line(line);
        if (!read) return RecordList::failure(read.error());
        if (!read.value()) continue;
        DumpRecord& record = *read.value();
        // line_of_record is ascending and holds the earlier line, so lower_bound yields the index
        // of that record. Comparing the whole keys then tells a real repeat from a shared
        // fingerprint.
        if (const auto earlier = reader.possible_repeat()) {
            const auto at =
                std::lower_bound(line_of_record.begin(), line_of_record.end(), *earlier);
            if (records[static_cast<std::size_t>(at - line_of_record.begin())].key == record.key) {
                return RecordList::failure(reader.repeated_key(record));
            }
        }
        // Pushed in step with records, so index i of each vector belongs to the same record.
        line_of_record.push_back(reader.line_number());
        records.push_back(std::move(record));
    }
    // Refuses input that had no lines at all, which read_line never saw.
    if (auto finished = reader.finish(); !finished) return RecordList::failure(finished.error());
    return RecordList::success(std::move(records));
}

}  // namespace kv::formats
