// The records kvdb keeps for itself in a maintenance database, beside the schedule record:
//   key   bytes 1-16   the group "~KVDB" and 11 spaces, which the reminder never reads
//         bytes 17-24  the record's name: "IDENTITY" (the database's identity) or "HISTORY "
//                      (one completion of a task)
//         bytes 25-50  what tells records of one name apart, space-filled (spaces for IDENTITY)
// What each holds is said where it is read and written (tools/); docs/file-format.md says it
// for a reader of the file.
#pragma once

#include <string>
#include <string_view>

#include "dbio/db_record.h"

namespace kv::dbio {

inline constexpr std::string_view KVDB_RECORD_GROUP = "~KVDB           ";
static_assert(KVDB_RECORD_GROUP.size() == DB_KEY_GROUP_LENGTH);

inline constexpr std::string_view KVDB_IDENTITY_NAME = "IDENTITY";
inline constexpr std::string_view KVDB_HISTORY_NAME = "HISTORY ";
static_assert(KVDB_IDENTITY_NAME.size() == DB_KEY_NAME_LENGTH &&
              KVDB_HISTORY_NAME.size() == DB_KEY_NAME_LENGTH);

// The key of kvdb's record name (8 bytes) with rest (at most 26 bytes) after it, space-filled.
inline std::string kvdb_record_key(std::string_view name, std::string_view rest = {}) {
    std::string key(KVDB_RECORD_GROUP);
    key += name;
    key += rest.substr(0, DB_KEY_LENGTH - key.size());
    key.resize(DB_KEY_LENGTH, ' ');
    return key;
}

// Whether key belongs to kvdb's own records.
inline bool is_kvdb_record_key(std::string_view key) {
    return key.substr(0, KVDB_RECORD_GROUP.size()) == KVDB_RECORD_GROUP;
}

}  // namespace kv::dbio
