/*
 * Opens the named file read-only over a guarded connection with a long statement limit, then runs
 * one query through a shared row loop. The integrity check keeps every line other than "ok" as a
 * problem. The record scan decodes each row, in key order, into one reused StoredRow and hands it
 * on before the next step; stored_rows collects what the scan hands over. A failure to open,
 * prepare or step ends with SQLite's message.
 */
#include "storage/database_inspection.h"

#include <sqlite3.h>

#include <memory>

#include "storage/guarded_connection.h"
#include "storage/sqlite_file_format.h"
#include "storage/sqlite_indexed_file.h"
#include "storage/sqlite_statement.h"

namespace kv::storage {
namespace {

constexpr const char* INTEGRITY_SQL = "PRAGMA integrity_check";
constexpr const char* ROWS_SQL = "SELECT key, length, body FROM kv_record ORDER BY key";

// A whole-file look reads every page: far longer than a lookup may take, still bounded.
constexpr std::chrono::milliseconds INSPECTION_STATEMENT_LIMIT{600000};

using Database = std::unique_ptr<GuardedConnection>;

// The file opened read-only over a guarded connection (nothing stored in it runs), or
// SQLite's message.
platform::Result<Database> open_read_only(const std::string& name) {
    auto connection = std::make_unique<GuardedConnection>(INSPECTION_STATEMENT_LIMIT);
    if (platform::Status opened = connection->open(sqlite_path(name), SQLITE_OPEN_READONLY);
        !opened) {
        return opened;
    }
    return platform::Result<Database>::success(std::move(connection));
}

// Reports the storage class of the column in the current row; any class other than blob, text,
// integer or float counts as null.
StoredType column_type(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_BLOB:
            return StoredType::BLOB;
        case SQLITE_TEXT:
            return StoredType::TEXT;
        case SQLITE_INTEGER:
            return StoredType::INTEGER;
        case SQLITE_FLOAT:
            return StoredType::REAL;
        default:
            return StoredType::NULL_VALUE;
    }
}

// The length is asked for after the pointer, so it is the length of the form just fetched. A NULL
// value or an empty blob gives a null pointer, and so an empty string.
std::string column_bytes(sqlite3_stmt* statement, int column) {
    const void* bytes = sqlite3_column_blob(statement, column);
    const int length = sqlite3_column_bytes(statement, column);
    if (bytes == nullptr) return "";
    return std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(length));
}

std::string column_text(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    // A NULL value reads as an empty string, so here it cannot be told apart from empty text.
    return text ? reinterpret_cast<const char*>(text) : "";
}

// Runs sql and hands each row to take; empty on success, else SQLite's message.
template <class Take>
std::string for_each_row(sqlite3* db, const char* sql, Take take) {
    Statement statement;
    if (statement.prepare(db, sql, false) != SQLITE_OK) return sqlite3_errmsg(db);
    StatementRun run(statement.get());
    int result;
    while ((result = run.step()) == SQLITE_ROW) take(statement.get());
    // Any other end of the loop, such as a corrupt page reached midway, keeps the rows already
    // taken and returns the message.
    return result == SQLITE_DONE ? "" : sqlite3_errmsg(db);
}

}  // namespace

const char* stored_type_word(StoredType type) {
    switch (type) {
        case StoredType::BLOB:
            return "blob";
        case StoredType::TEXT:
            return "text";
        case StoredType::INTEGER:
            return "integer";
        case StoredType::REAL:
            return "real";
        case StoredType::NULL_VALUE:
            break;
    }
    return "null";
}

platform::Result<std::vector<std::string>> integrity_problems(const std::string& name) {
    using Result = platform::Result<std::vector<std::string>>;
    auto db = open_read_only(name);
    if (!db) return Result::failure(db.error());
    std::vector<std::string> problems;
    const std::string failure =
        for_each_row(db.value()->get(), INTEGRITY_SQL, [&](sqlite3_stmt* statement) {
            std::string line = column_text(statement, 0);
            // A sound file yields a single "ok" row, which is dropped, so its problem list is
            // empty.
            if (line != "ok") problems.push_back(std::move(line));
        });
    if (!failure.empty()) return Result::failure(failure);
    return Result::success(std::move(problems));
}

platform::Status for_each_stored_row(const std::string& name,
                                     const std::function<void(const StoredRow&)>& take) {
    auto db = open_read_only(name);
    if (!db) return db.status();
    // One row object serves every step, with each field overwritten before take sees it, so take
    // must copy whatever it keeps.
    StoredRow row;
    const std::string failure =
        for_each_row(db.value()->get(), ROWS_SQL, [&](sqlite3_stmt* statement) {
            // Each column's kind first: reading a value as another kind converts it.
            row.key_type = column_type(statement, 0);
            row.length_type = column_type(statement, 1);
            row.body_type = column_type(statement, 2);
            row.key = column_bytes(statement, 0);
            // A length stored as the text "12" reads as 12 and a NULL reads as 0, while
            // length_type still records the kind that was stored.
            row.length = sqlite3_column_int64(statement, 1);
            row.body = column_bytes(statement, 2);
            take(row);
        });
    if (!failure.empty()) return platform::Status::failed(failure);
    return platform::Status::ok();
}

platform::Result<std::vector<StoredRow>> stored_rows(const std::string& name) {
    std::vector<StoredRow> rows;
    const platform::Status read =
        for_each_stored_row(name, [&rows](const StoredRow& row) { rows.push_back(row); });
    if (!read) return read;
    return platform::Result<std::vector<StoredRow>>::success(std::move(rows));
}

}  // namespace kv::storage
