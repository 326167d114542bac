// Identity check and creation of the maintenance database.
#include "runtime/sqlite_file_format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/file_placement.h"
#include "runtime/indexed_file.h"
#include "runtime/sqlite_statement.h"

namespace kv::runtime {
namespace {

// The numbers written into the schema text below.
static_assert(KEY_LENGTH == 50 && MIN_RECORD_LENGTH == 50 && MAX_RECORD_LENGTH == 1052);
static_assert(DATABASE_APPLICATION_ID == 1263944770 && DATABASE_FORMAT_VERSION == 1);
static_assert(DATABASE_PAGE_SIZE == 8192);

// Set before anything is written: a 1052-byte record then fits in one page.
constexpr const char* PAGE_SIZE_SQL = "PRAGMA page_size = 8192;";

constexpr const char* SCHEMA_SQL =
    "BEGIN;"
    "PRAGMA application_id = 1263944770;"
    "PRAGMA user_version = 1;"
    "CREATE TABLE kv_file_definition("
    " organisation TEXT, min_record_length INTEGER, max_record_length INTEGER,"
    " key_offset INTEGER, key_length INTEGER, key_unique INTEGER);"
    "INSERT INTO kv_file_definition VALUES('indexed', 50, 1052, 0, 50, 1);"
    "CREATE TABLE kv_record("
    " key BLOB PRIMARY KEY CHECK(typeof(key) = 'blob' AND length(key) = 50),"
    " length INTEGER NOT NULL CHECK(length BETWEEN 50 AND 1052),"
    " body BLOB NOT NULL CHECK(typeof(body) = 'blob' AND length(body) = length - 50)"
    ") WITHOUT ROWID;"
    "COMMIT;";

// Last, once the schema is in the file itself: the journal mode is kept in the file header.
constexpr const char* JOURNAL_MODE_SQL = "PRAGMA journal_mode = WAL;";

// The file definition row, column by column.
constexpr const char* DEFINITION_SQL =
    "SELECT organisation, min_record_length, max_record_length, key_offset, key_length,"
    " key_unique FROM kv_file_definition";
constexpr const char* DEFINITION_ORGANISATION = "indexed";
constexpr sqlite3_int64 DEFINITION_NUMBERS[] = {MIN_RECORD_LENGTH, MAX_RECORD_LENGTH, 0, KEY_LENGTH,
                                                1};

constexpr const char* RECORD_TABLE = "kv_record";
constexpr const char* RECORD_COLUMNS[] = {"key", "length", "body"};

// A file that SQLite cannot read as a database, or whose schema lacks what a query names.
bool is_foreign_file(int result_code) {
    int primary = result_code & 0xFF;
    return primary == SQLITE_NOTADB || primary == SQLITE_ERROR;
}

// The status for a failed statement while checking identity.
FileStatus identity_failure(int result_code) {
    return is_foreign_file(result_code) ? file_status::NOT_THIS_FILE : engine_failure(result_code);
}

// Runs a PRAGMA that gives one integer and compares it with expected.
FileStatus check_header_value(sqlite3* db, const char* pragma, int expected) {
    Statement statement;
    int result = statement.prepare(db, pragma, false);
    if (result != SQLITE_OK) return identity_failure(result);
    StatementRun run(statement.get());
    result = run.step();
    if (result != SQLITE_ROW) return identity_failure(result);
    bool same = sqlite3_column_int64(statement.get(), 0) == expected;
    return same ? file_status::SUCCESS : file_status::NOT_THIS_FILE;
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
FileStatus check_file_definition(sqlite3* db) {
    Statement statement;
    int result = statement.prepare(db, DEFINITION_SQL, false);
    if (result != SQLITE_OK) return identity_failure(result);
    StatementRun run(statement.get());
    int rows = 0;
    while ((result = run.step()) == SQLITE_ROW) {
        if (++rows > 1 || !is_our_definition(statement.get())) return file_status::NOT_THIS_FILE;
    }
    if (result != SQLITE_DONE) return identity_failure(result);
    return rows == 1 ? file_status::SUCCESS : file_status::NOT_THIS_FILE;
}

// "00" when the record table has its three columns (looked up in the loaded schema).
FileStatus check_record_table(sqlite3* db) {
    for (const char* column : RECORD_COLUMNS) {
        int result = sqlite3_table_column_metadata(db, "main", RECORD_TABLE, column, nullptr,
                                                   nullptr, nullptr, nullptr, nullptr);
        if (result != SQLITE_OK) return identity_failure(result);
    }
    return file_status::SUCCESS;
}

std::string cannot_create(const std::string& name, const std::string& detail) {
    return "cannot create " + name + ": " + detail;
}

// The directory that holds name, for flushing its entries.
std::string directory_of(const std::string& name) {
    std::string::size_type slash = name.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return name.substr(0, slash);
}

// A new empty file beside name, under a name no one else uses; removed, with whatever SQLite
// made beside it, when this object ends unless it was placed under its final name.
class TemporaryFile {
  public:
    explicit TemporaryFile(const std::string& name) : final_name_(name) {}
    ~TemporaryFile() {
        if (made_) remove_all();
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Creates the empty file. 0 or the errno value.
    int make() {
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100; ++attempt) {
            name_ = final_name_ + ".new-" + std::to_string(::getpid()) + "-" +
                    std::to_string(counter++);
            int descriptor = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (descriptor >= 0) {
                ::close(descriptor);
                made_ = true;
                return 0;
            }
            if (errno != EEXIST) return errno;
        }
        return EEXIST;
    }

    // Gives the file its final name without replacing anything there. 0, EEXIST when the
    // final name was taken meanwhile, or another errno value.
    int place() {
        const int result = place_without_replacing(name_, final_name_);
        if (result == 0) made_ = false;
        return result;
    }

    const std::string& name() const { return name_; }

  private:
    void remove_all() {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            ::unlink((name_ + suffix).c_str());
        }
    }

    std::string final_name_;
    std::string name_;
    bool made_ = false;
};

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

// Writes the page size, identity, schema and journal mode into the empty file at path. Empty
// on success, otherwise what went wrong.
std::string build_empty_database(const std::string& path) {
    sqlite3* db = nullptr;
    int result = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (result == SQLITE_OK) result = sqlite3_exec(db, PAGE_SIZE_SQL, nullptr, nullptr, nullptr);
    if (result == SQLITE_OK) result = sqlite3_exec(db, SCHEMA_SQL, nullptr, nullptr, nullptr);
    std::string problem;
    if (result != SQLITE_OK) {
        problem = db ? sqlite3_errmsg(db) : sqlite3_errstr(result);
    } else {
        problem = switch_to_write_ahead_log(db);
    }
    result = sqlite3_close(db);
    if (problem.empty() && result != SQLITE_OK) problem = sqlite3_errstr(result);
    return problem;
}

// Flushes the file at path to stable storage. 0 or the errno value.
int flush_file(const std::string& path, int open_flags) {
    int descriptor = ::open(path.c_str(), open_flags | O_CLOEXEC);
    if (descriptor < 0) return errno;
    int result = ::fsync(descriptor) == 0 ? 0 : errno;
    ::close(descriptor);
    return result;
}

}  // namespace

std::string sqlite_path(const std::string& name) {
    if (name.empty() || name.front() == '/') return name;
    return "./" + name;
}

FileStatus check_database_identity(sqlite3* db) {
    FileStatus status = check_header_value(db, "PRAGMA application_id", DATABASE_APPLICATION_ID);
    if (status.is_success()) {
        status = check_header_value(db, "PRAGMA user_version", DATABASE_FORMAT_VERSION);
    }
    if (status.is_success()) status = check_file_definition(db);
    if (status.is_success()) status = check_record_table(db);
    return status;
}

CreateOutcome create_indexed_file(const std::string& name) {
    using Result = CreateOutcome::Result;
    if (name.empty()) return {Result::FAILED, "cannot create a file without a name"};
    struct stat existing {};
    if (::lstat(name.c_str(), &existing) == 0) {
        return {Result::ALREADY_EXISTS, name + " already exists"};
    }
    if (errno != ENOENT) return {Result::FAILED, cannot_create(name, std::strerror(errno))};

    TemporaryFile temporary(sqlite_path(name));
    if (int error = temporary.make()) {
        return {Result::FAILED, cannot_create(name, std::strerror(error))};
    }
    std::string problem = build_empty_database(temporary.name());
    if (!problem.empty()) return {Result::FAILED, cannot_create(name, problem)};
    if (int error = flush_file(temporary.name(), O_RDONLY)) {
        return {Result::FAILED, cannot_create(name, std::strerror(error))};
    }
    if (int error = temporary.place()) {
        if (error == EEXIST) return {Result::ALREADY_EXISTS, name + " already exists"};
        return {Result::FAILED, cannot_create(name, std::strerror(error))};
    }
    // The file is complete under its name; flushing the directory entry is as far as the
    // system allows.
    flush_file(directory_of(sqlite_path(name)), O_RDONLY | O_DIRECTORY);
    return {Result::CREATED, ""};
}

}  // namespace kv::runtime
