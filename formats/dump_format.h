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

// A whole dump: the header and one line per record, in the given order, each ending in '\n'.
std::string format_dump(const std::vector<DumpRecord>& records);

// The records of a dump, in file order.
// Fails with "line N: ..." when the first line is not the header (line 1), and on a record line
// that is malformed, lacks or repeats key, tag or data, names anything else, has a key that is
// not exactly 50 bytes or is the reserved key, a tag above 9999, data longer than 1000 bytes,
// or a key already given on an earlier line (the message names that line).
Parsed<std::vector<DumpRecord>> parse_dump(std::string_view text);

}  // namespace kv::formats
