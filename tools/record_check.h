// Which stored rows of a maintenance database (storage/database_inspection.h) the database
// routine cannot hand back as they are, and why.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "storage/database_inspection.h"

namespace kv::tools {

using storage::StoredRow;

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
