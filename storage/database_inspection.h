// A look at a maintenance database with SQLite itself, for `kvdb check`: SQLite's own integrity
// check and every stored row as it stands, read past the database routine, so that rows the
// routine cannot read are found and named too. The file is opened read-only over a guarded
// connection (nothing stored in it runs) and nothing is changed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/status.h"

namespace kv::storage {

// The kind of value a column of a stored row holds.
enum class StoredType { BLOB, TEXT, INTEGER, REAL, NULL_VALUE };

// The word for a kind of value in messages: "blob", "text", "integer", "real", "null".
const char* stored_type_word(StoredType type);

// What the file holds for one record: its key, its stated length and its body (the record bytes
// after the key), each with the kind of value it is stored as. The file's constraints keep rows
// that break the file definition out, but a program that writes the file directly can switch
// them off.
struct StoredRow {
    std::string key;  // the key's bytes
    StoredType key_type = StoredType::BLOB;
    std::int64_t length = 0;  // the stated record length (when length_type is INTEGER)
    StoredType length_type = StoredType::INTEGER;
    std::string body;  // the body's bytes
    StoredType body_type = StoredType::BLOB;
};

// The lines of SQLite's integrity check of the file name (in the current directory): empty when
// it finds the file sound, else each problem it reports. Fails, with SQLite's message, when the
// file cannot be opened or the check cannot run.
platform::Result<std::vector<std::string>> integrity_problems(const std::string& name);

// Hands every row of the file's record table to take, in key order, one at a time (a file of any
// size is looked at in the same little memory). Fails, with SQLite's message, when the file
// cannot be opened or read (the rows handed over before the failure stay handed over).
platform::Status for_each_stored_row(const std::string& name,
                                     const std::function<void(const StoredRow&)>& take);

// Every row of the file's record table, in key order, gathered (for small files and tests).
platform::Result<std::vector<StoredRow>> stored_rows(const std::string& name);

}  // namespace kv::storage
