/*
 * Checks one stored row against what the database routine can read, in a fixed order, and reports
 * only the first problem it finds. The order is: the file definition (key type and size, value
 * types, length range, and agreement between length and body), then a body too short to hold the
 * tag, then the reserved key, then the tag's range. Each check relies on the ones before it, so
 * for example the tag bytes are read only after the body is known to hold them.
 */
#include "tools/record_check.h"

#include <algorithm>

#include "dbio/db_record.h"
#include "storage/indexed_file.h"

namespace kv::tools {
namespace {

// The number of body bytes that come before the data. A body shorter than this has no whole tag to
// read.
constexpr std::int64_t TAG_LENGTH = dbio::DB_DATA_OFFSET - dbio::DB_KEY_LENGTH;
constexpr unsigned MAX_TAG = 9999;

std::optional<std::string> definition_problem(const StoredRow& row) {
    using storage::StoredType;
    const std::string key_type = storage::stored_type_word(row.key_type);
    if (row.key_type != StoredType::BLOB || row.key.size() != dbio::DB_KEY_LENGTH) {
        return "its key is a " + key_type + " of " + std::to_string(row.key.size()) +
               " bytes, not a blob of 50 bytes: it breaks the file definition, and the "
               "database routine reports error code 0011 when it meets it";
    }
    if (row.length_type != StoredType::INTEGER || row.body_type != StoredType::BLOB) {
        return "its length is a " + std::string(storage::stored_type_word(row.length_type)) +
               " and its body a " + storage::stored_type_word(row.body_type) +
               ", not a number and a blob: it breaks the file definition, and the database "
               "routine reports error code 0011 when it meets it";
    }
    const auto min_length = static_cast<std::int64_t>(storage::MIN_RECORD_LENGTH);
    const auto max_length = static_cast<std::int64_t>(storage::MAX_RECORD_LENGTH);
    const auto body_length = static_cast<std::int64_t>(row.body.size());
    // The length must lie within range and also equal the minimum plus the body size. A body of 10
    // bytes needs a length of 60, so a stored length of 70 is refused even though 70 lies within
    // the range.
    if (row.length < min_length || row.length > max_length ||
        row.length != min_length + body_length) {
        return "its length is " + std::to_string(row.length) + " with a body of " +
               std::to_string(body_length) +
               " bytes; a record is 50 to 1052 bytes, its key and its body: it breaks the file "
               "definition, and the database routine reports error code 0011 when it meets it";
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> record_problem(const StoredRow& row) {
    if (auto problem = definition_problem(row)) return problem;
    // Past the definition check, row.length is 50 plus the body size, so a one-byte body is
    // reported as 51 bytes long.
    if (static_cast<std::int64_t>(row.body.size()) < TAG_LENGTH) {
        return "it is " + std::to_string(row.length) +
               " bytes long, shorter than key and tag (52 bytes); the database routine cannot "
               "read it (error code 0052)";
    }
    // The comparison is done as unsigned char, so 0xFF bytes held in the key string's char, which
    // may be signed, still match. The key was already checked to be 50 bytes.
    if (std::equal(dbio::NO_RECORD_KEY.begin(), dbio::NO_RECORD_KEY.end(), row.key.begin(),
                   [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); })) {
        return std::string(
            "it is stored under the reserved key of fifty 0xFF bytes, which the "
            "database routine reports as not found");
    }
    // The tag is the first two body bytes, most significant first, which the length check has made
    // safe to read. "\x27\x10" gives 10000, which is refused. "\xFF\xFF" gives 65535, which the
    // message says would come back as 5535.
    const unsigned tag =
        (static_cast<unsigned char>(row.body[0]) << 8) | static_cast<unsigned char>(row.body[1]);
    if (tag > MAX_TAG) {
        return "its tag is " + std::to_string(tag) +
               "; tags are 0 to 9999, and the database routine would hand back " +
               std::to_string(tag % 10000);
    }
    return std::nullopt;
}

}  // namespace kv::tools
