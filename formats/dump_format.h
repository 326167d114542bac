// The dump: every record of a maintenance database as text, exact to the byte, so that a
// database can be looked at, compared, kept under version control and loaded again.
//
//     # kvdb dump 1
//     key="<50 bytes>" tag=N data="<0..1000 bytes>"
//     ...
// The first line is the header, exactly as shown. Every further line is one record: key, tag and
// data, each once, separated by single spaces (written in that order; read in any order). The
// strings use the escapes of byte_escape.h (BYTES form): the key is all 50 bytes, the data
// exactly the record's data bytes, trailing spaces included. The tag is decimal, 0..9999.
// After the header, empty lines, lines of only spaces and tabs, and lines starting with '#'
// are skipped. One '\r' before a line's '\n' is dropped.
//
// A dump never holds two records with the same key, nor a record under the reserved key of
// fifty 0xFF bytes, which the database routine treats as "no record".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/parse_result.h"

namespace kv::formats {

inline constexpr std::string_view DUMP_HEADER = "# kvdb dump 1";
inline constexpr std::uint16_t MAX_DUMP_TAG = 9999;

// One database record as the database routine reports it.
struct DumpRecord {
    std::string key;        // exactly 50 bytes
    std::uint16_t tag = 0;  // 0..9999
    std::string data;       // 0..1000 bytes

    friend bool operator==(const DumpRecord&, const DumpRecord&) = default;
};

// The line of one record, without a line end. The record is written as it is, even when it
// breaks the limits above (parse_dump would then refuse it).
std::string format_dump_record(const DumpRecord& record);

// The line of one record and its '\n', appended to out (for writing a dump as it is read).
void append_dump_record(std::string& out, const DumpRecord& record);

// Reads a dump line by line, as it arrives, holding no record once it is handed over: what it
// keeps to find a repeated key is a 64-bit fingerprint and a line number per record (12 bytes).
// A fingerprint seen before may be a repeated key or, rarely, another key with the same
// fingerprint: possible_repeat() then names the earlier line, and the caller, who has the
// records, tells which.
class DumpReader {
  public:
    // One line, as split_lines gives it (text_lines.h: no '\n', one '\r' before it dropped). The
    // record it holds,
    // nothing for the header and the lines a dump skips, or the refusal, "line N: ...", for the
    // header missing from line 1 or a malformed record line.
    Parsed<std::optional<DumpRecord>> read_line(std::string_view line);
    // After read_line gave a record: the earlier line whose record has the same key fingerprint.
    std::optional<std::size_t> possible_repeat() const { return possible_repeat_; }
    // The refusal of a record whose key the line named by possible_repeat() holds too.
    std::string repeated_key(const DumpRecord& record) const;
    // After the last line: the number of records read, or the refusal of an input without the
    // header line.
    Parsed<std::size_t> finish() const;
    // The number of the line read last.
    std::size_t line_number() const { return line_number_; }

  private:
    struct Seen {
        std::uint64_t fingerprint = 0;
        std::uint32_t line = 0;  // 0: an empty slot of the table
    };
    std::optional<std::size_t> remember(std::uint64_t fingerprint);

    std::size_t line_number_ = 0;
    std::size_t records_ = 0;
    std::optional<std::size_t> possible_repeat_;
    std::vector<Seen> seen_;  // open addressing, at most half full
};

// A whole dump: the header and one line per record, in the given order, each ending in '\n'.
std::string format_dump(const std::vector<DumpRecord>& records);

// The records of a dump, in file order.
// Fails with "line N: ..." when the first line is not the header (line 1), and on a record line
// that is malformed, lacks or repeats key, tag or data, names anything else, has a key that is
// not exactly 50 bytes or is the reserved key, a tag above 9999, data longer than 1000 bytes,
// or a key already given on an earlier line (the message names that line).
Parsed<std::vector<DumpRecord>> parse_dump(std::string_view text);

}  // namespace kv::formats
