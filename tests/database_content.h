// What a maintenance database holds, as the tests compare it: every record by key, read back
// through the indexed-file handler, and SQLite's own verdict on the file.
//
// Records here are the routine's records (key, tag, data); a stored record shorter than key
// and tag cannot be one and makes the read fail.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "storage/file_status.h"

namespace kv::tests {

struct StoredRecord {
    std::uint16_t tag = 0;  // as stored, 0..65535
    std::string data;       // 0..1000 bytes

    friend bool operator==(const StoredRecord&, const StoredRecord&) = default;
};

// Records by their 50 key bytes, in key order (std::string compares bytes as unsigned).
using DatabaseContent = std::map<std::string, StoredRecord>;

struct DatabaseReading {
    storage::FileStatus status = storage::file_status::SUCCESS;  // the open's, or the first
                                                                 // failed read's
    DatabaseContent content;                                     // what was read before it
    bool complete() const { return status.is_success(); }
};

// Opens the database at path through the handler and reads every record in key order. The
// reading is complete when the open and every read succeeded up to the end of the file.
DatabaseReading read_database(const std::string& path);

// The rows of SQLite's "PRAGMA integrity_check" on the file at path, joined by newlines: "ok"
// for a sound file. A file SQLite cannot open or read gives the engine's message instead.
std::string integrity_check(const std::string& path);

// A readable form of one record for test messages: key and data without trailing spaces.
std::string describe(const std::string& key, const StoredRecord& record);

// Where two contents differ, one line per key, for test messages; empty when they are equal.
std::string content_difference(const DatabaseContent& expected, const DatabaseContent& found);

}  // namespace kv::tests
