// Owning prepared statements and single runs of them.
#include "storage/sqlite_statement.h"

namespace kv::storage {

int Statement::prepare(sqlite3* db, const char* sql, bool persistent) {
    // Finalizing first lets a Statement be prepared again without leaking the earlier statement.
    finalize();
    unsigned int flags = persistent ? SQLITE_PREPARE_PERSISTENT : 0;
    int result = sqlite3_prepare_v3(db, sql, -1, flags, &statement_, nullptr);
    // Finalizing again on failure keeps is_prepared() false whatever SQLite left in statement_.
    if (result != SQLITE_OK) finalize();
    return result;
}

void Statement::finalize() {
    sqlite3_finalize(statement_);
    statement_ = nullptr;
}

StatementRun::~StatementRun() {
    // The reset ends any read transaction this run held open; clearing the bindings drops the
    // pointers taken with SQLITE_STATIC.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

int StatementRun::bind_blob(int index, const unsigned char* bytes, std::size_t length) {
    // A zero-length blob bind would give NULL when bytes is null, so an empty BLOB is bound
    // explicitly.
    if (length == 0) return sqlite3_bind_zeroblob(statement_, index, 0);
    // SQLITE_STATIC means SQLite does not copy the bytes, so they must outlive the run.
    return sqlite3_bind_blob64(statement_, index, bytes, length, SQLITE_STATIC);
}

int StatementRun::bind_int(int index, int value) {
    return sqlite3_bind_int(statement_, index, value);
}

int StatementRun::bind_text(int index, const char* text) {
    return sqlite3_bind_text(statement_, index, text, -1, SQLITE_STATIC);
}

int StatementRun::step() { return sqlite3_step(statement_); }

}  // namespace kv::storage
