// Which stored rows of a maintenance database the database routine cannot hand back as they
// are, and why. A row is what the file holds for one record: its key, its stated length and its
// body (the record bytes after the key), each with the SQLite type it is stored as. The file's
// CHECK constraints keep such rows out, but a program that writes the file directly can switch
// them off.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kv::tools {

struct StoredRow {
    std::string key;          // the key's bytes
    std::string key_type;     // SQLite type name: "blob", "text", "integer", "real", "null"
    std::int64_t length = 0;  // the stated record length (when length_type is "integer")
    std::string length_type;
    std::string body;  // the body's bytes
    std::string body_type;
};

// Nothing when the routine reads the row as a record; otherwise what is wrong with it, in
// words that name the value:
//   - the row breaks the file definition (a key that is not a 50-byte blob, a length that is not
//     a number from 50 to 1052 or disagrees with the body, a body that is not a blob); the
//     handler reports such a row as 9/11 (error code 0011);
//   - the record is shorter than key and tag (52 bytes); the routine reports error code 0052;
//   - the record is stored under the reserved key of fifty 0xFF bytes, which the routine
//     reports as not found;
//   - its tag (body bytes 1-2, most significant first) is above 9999; the routine would hand
//     back the tag modulo 10000.
std::optional<std::string> record_problem(const StoredRow& row);

}  // namespace kv::tools
