// Identity check and creation of the maintenance database.
#include "storage/sqlite_file_format.h"

#include <cstring>
#include <string_view>

#include "storage/indexed_file.h"
#include "storage/sqlite_statement.h"

namespace kv::storage {
namespace {

// The numbers written into the schema text below.
static_assert(KEY_LENGTH == 50 && MIN_RECORD_LENGTH == 50 && MAX_RECORD_LENGTH == 1052);
static_assert(DATABASE_APPLICATION_ID == 1263944770 && DATABASE_FORMAT_VERSION == 1);
static_assert(DATABASE_PAGE_SIZE == 8192);

// Set before anything is written: a 1052-byte record then fits in one page.
constexpr const char* PAGE_SIZE_SQL = "PRAGMA page_size = 8192;";

// Every object of a maintenance database's schema as sqlite_schema holds it: type, name,
// table and the exact text of its CREATE statement. The schema is made from these texts, and
// a file is ours only when its schema holds exactly these objects.
struct SchemaObject {
    const char* type;
    const char* name;
    const char* table;
    const char* sql;
};
constexpr SchemaObject SCHEMA_OBJECTS[] = {
    {"table", "kv_file_definition", "kv_file_definition",
     "CREATE TABLE kv_file_definition("
     " organisation TEXT, min_record_length INTEGER, max_record_length INTEGER,"
     " key_offset INTEGER, key_length INTEGER, key_unique INTEGER)"},
    {"table", "kv_record", "kv_record",
     "CREATE TABLE kv_record("
     " key BLOB PRIMARY KEY CHECK(typeof(key) = 'blob' AND length(key) = 50),"
     " length INTEGER NOT NULL CHECK(length BETWEEN 50 AND 1052),"
     " body BLOB NOT NULL CHECK(typeof(body) = 'blob' AND length(body) = length - 50)"
     ") WITHOUT ROWID"},
};

constexpr const char* IDENTITY_SQL =
    "BEGIN;"
    "PRAGMA application_id = 1263944770;"
    "PRAGMA user_version = 1;";
constexpr const char* DEFINITION_ROW_SQL =
    "INSERT INTO kv_file_definition VALUES('indexed', 50, 1052, 0, 50, 1);"
    "COMMIT;";

// The schema as stored, one row per object.
constexpr const char* STORED_SCHEMA_SQL = "SELECT type, name, tbl_name, sql FROM sqlite_schema";

// Last, once the schema is in the file itself: the journal mode is kept in the file header.
constexpr const char* JOURNAL_MODE_SQL = "PRAGMA journal_mode = WAL;";

// The file definition row, column by column.
constexpr const char* DEFINITION_SQL =
    "SELECT organisation, min_record_length, max_record_length, key_offset, key_length,"
    " key_unique FROM kv_file_definition";
constexpr const char* DEFINITION_ORGANISATION = "indexed";
constexpr sqlite3_int64 DEFINITION_NUMBERS[] = {MIN_RECORD_LENGTH, MAX_RECORD_LENGTH, 0, KEY_LENGTH,
                                                1};

// A file that SQLite cannot read as a database, or whose schema lacks what a query names.
bool is_foreign_file(int result_code) {
    int primary = result_code & 0xFF;
    return primary == SQLITE_NOTADB || primary == SQLITE_ERROR;
}

// The status for a failed statement while checking identity.
FileStatus identity_failure(int result_code) {
    return is_foreign_file(result_code) ? file_status::NOT_THIS_FILE : engine_failure(result_code);
}

// Says why the file is not ours, when the caller wants to know.
FileStatus not_ours(std::string* reason, const std::string& why) {
    if (reason != nullptr) *reason = why;
    return file_status::NOT_THIS_FILE;
}

// Runs a PRAGMA that gives one integer and compares it with expected.
FileStatus check_header_value(sqlite3* db, const char* pragma, int expected, std::string* reason) {
    Statement statement;
    int result = statement.prepare(db, pragma, false);
    if (result != SQLITE_OK) return identity_failure(result);
    StatementRun run(statement.get());
    result = run.step();
    if (result != SQLITE_ROW) return identity_failure(result);
    const sqlite3_int64 found = sqlite3_column_int64(statement.get(), 0);
    if (found == expected) return file_status::SUCCESS;
    return not_ours(reason, std::string(pragma + 7) + " is " + std::to_string(found) + ", not " +
                                std::to_string(expected));
}

std::string_view column_text(sqlite3_stmt* row, int column) {
    const unsigned char* text = sqlite3_column_text(row, column);
    if (text == nullptr) return {};
    return {reinterpret_cast<const char*>(text),
            static_cast<std::size_t>(sqlite3_column_bytes(row, column))};
}

// The expected object that a stored schema row is, or nullptr.
const SchemaObject* expected_object(sqlite3_stmt* row) {
    for (const SchemaObject& object : SCHEMA_OBJECTS) {
        if (column_text(row, 0) == object.type && column_text(row, 1) == object.name &&
            column_text(row, 2) == object.table &&
            sqlite3_column_type(row, 3) == (object.sql ? SQLITE_TEXT : SQLITE_NULL) &&
            (object.sql == nullptr || column_text(row, 3) == object.sql)) {
            return &object;
        }
    }
    return nullptr;
}

// How a stored schema object that does not belong is named in messages.
std::string describe_object(sqlite3_stmt* row) {
    std::string type(column_text(row, 0));
    std::string name(column_text(row, 1));
    for (const SchemaObject& object : SCHEMA_OBJECTS) {
        if (name == object.name) {
            return "its " + type + " " + name + " is not the one a maintenance database has";
        }
    }
    const bool vowel =
        !type.empty() && std::string_view("aeiou").find(type.front()) != std::string_view::npos;
    const std::string what = type.empty() ? "an object" : (vowel ? "an " : "a ") + type;
    return "it holds " + what + " named " + name +
           " that does not belong to a maintenance database";
}

// "00" when the stored schema holds exactly the objects of SCHEMA_OBJECTS, each with its
// exact statement: no other table, index, view, trigger or virtual table, and no change to
// columns, keys or constraints.
FileStatus check_schema(sqlite3* db, std::string* reason) {
    Statement statement;
    int result = statement.prepare(db, STORED_SCHEMA_SQL, false);
    if (result != SQLITE_OK) return identity_failure(result);
    StatementRun run(statement.get());
    constexpr std::size_t OBJECT_COUNT = std::size(SCHEMA_OBJECTS);
    bool seen[OBJECT_COUNT] = {};
    while ((result = run.step()) == SQLITE_ROW) {
        const SchemaObject* object = expected_object(statement.get());
        if (object == nullptr || seen[object - SCHEMA_OBJECTS]) {
            return not_ours(reason, describe_object(statement.get()));
        }
        seen[object - SCHEMA_OBJECTS] = true;
    }
    if (result != SQLITE_DONE) return identity_failure(result);
    for (std::size_t index = 0; index < OBJECT_COUNT; ++index) {
        if (!seen[index]) {
            return not_ours(reason, std::string("it has no ") + SCHEMA_OBJECTS[index].type + " " +
                                        SCHEMA_OBJECTS[index].name);
        }
    }
    return file_status::SUCCESS;
}

bool is_our_definition(sqlite3_stmt* row) {
    const unsigned char* organisation = sqlite3_column_text(row, 0);
    if (organisation == nullptr ||
        std::strcmp(reinterpret_cast<const char*>(organisation), DEFINITION_ORGANISATION) != 0) {
        return false;
    }
    for (int column = 1; column <= 5; ++column) {
        if (sqlite3_column_type(row, column) != SQLITE_INTEGER ||
            sqlite3_column_int64(row, column) != DEFINITION_NUMBERS[column - 1]) {
            return false;
        }
    }
    return true;
}

// "00" when kv_file_definition holds exactly our one definition row.
FileStatus check_file_definition(sqlite3* db, std::string* reason) {
    Statement statement;
    int result = statement.prepare(db, DEFINITION_SQL, false);
    if (result != SQLITE_OK) return identity_failure(result);
    StatementRun run(statement.get());
    int rows = 0;
    while ((result = run.step()) == SQLITE_ROW) {
        if (++rows > 1 || !is_our_definition(statement.get())) {
            return not_ours(reason, "its file definition is not the one of a maintenance database");
        }
    }
    if (result != SQLITE_DONE) return identity_failure(result);
    if (rows == 1) return file_status::SUCCESS;
    return not_ours(reason, "its file definition is missing");
}

// Switches db to write-ahead logging. Empty on success, otherwise what went wrong.
std::string switch_to_write_ahead_log(sqlite3* db) {
    std::string mode;
    auto keep_mode = [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) = values[0] ? values[0] : "";
        return 0;
    };
    if (sqlite3_exec(db, JOURNAL_MODE_SQL, keep_mode, &mode, nullptr) != SQLITE_OK) {
        return sqlite3_errmsg(db);
    }
    if (mode != "wal") return "the file system does not allow write-ahead logging";
    return "";
}

int write_schema(sqlite3* db) {
    int result = sqlite3_exec(db, PAGE_SIZE_SQL, nullptr, nullptr, nullptr);
    if (result == SQLITE_OK) result = sqlite3_exec(db, IDENTITY_SQL, nullptr, nullptr, nullptr);
    for (const SchemaObject& object : SCHEMA_OBJECTS) {
        if (result == SQLITE_OK && object.sql != nullptr) {
            result = sqlite3_exec(db, object.sql, nullptr, nullptr, nullptr);
        }
    }
    if (result == SQLITE_OK) {
        result = sqlite3_exec(db, DEFINITION_ROW_SQL, nullptr, nullptr, nullptr);
    }
    if (result != SQLITE_OK) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return result;
}

}  // namespace

std::string sqlite_path(const std::string& name) {
    if (name.empty() || name.front() == '/') return name;
    return "./" + name;
}

FileStatus check_database_identity(sqlite3* db, std::string* reason) {
    FileStatus status =
        check_header_value(db, "PRAGMA application_id", DATABASE_APPLICATION_ID, reason);
    if (status.is_success()) {
        status = check_header_value(db, "PRAGMA user_version", DATABASE_FORMAT_VERSION, reason);
    }
    if (status.is_success()) status = check_schema_identity(db, reason);
    return status;
}

FileStatus check_schema_identity(sqlite3* db, std::string* reason) {
    FileStatus status = check_schema(db, reason);
    if (status.is_success()) status = check_file_definition(db, reason);
    return status;
}

platform::Status build_empty_database(const std::string& path) {
    sqlite3* db = nullptr;
    int result = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (result == SQLITE_OK) result = write_schema(db);
    std::string problem;
    if (result != SQLITE_OK) {
        problem = db ? sqlite3_errmsg(db) : sqlite3_errstr(result);
    } else {
        problem = switch_to_write_ahead_log(db);
    }
    result = sqlite3_close(db);
    if (problem.empty() && result != SQLITE_OK) problem = sqlite3_errstr(result);
    return problem.empty() ? platform::Status::ok() : platform::Status::failed(problem);
}

}  // namespace kv::storage
