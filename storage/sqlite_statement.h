// Thin helpers over the SQLite C interface for the indexed-file handler: an owning prepared
// statement, a scope that runs one statement and always resets it, and the one mapping from
// SQLite result codes to file statuses.
//
// Not thread-safe; each object belongs to one connection.
#pragma once

#include <sqlite3.h>

#include <cstddef>

#include "storage/file_status.h"

namespace kv::storage {

// The class-9 file status for an SQLite result code: "9" and the primary result code (the low
// eight bits of an extended code), so 9/5 busy, 9/10 I/O error, 9/11 damaged, 9/13 full.
constexpr FileStatus engine_failure(int result_code) {
    return file_status::system_failure(static_cast<unsigned char>(result_code & 0xFF));
}

// A prepared statement that is finalized with its owner.
class Statement {
  public:
    Statement() = default;
    ~Statement() { finalize(); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Prepares sql on db. SQLITE_OK and prepared, or SQLite's failure code and not prepared.
    // A persistent statement is meant to be run many times over the connection's life.
    int prepare(sqlite3* db, const char* sql, bool persistent);
    void finalize();
    bool is_prepared() const { return statement_ != nullptr; }
    sqlite3_stmt* get() const { return statement_; }

  private:
    sqlite3_stmt* statement_ = nullptr;
};

// One run of a prepared statement. The statement is reset and its parameters cleared when the
// run ends, so that it holds no read transaction open and no pointer to the caller's bytes (the
// reset repeats the outcome of the last step, which step() already gave the caller).
class StatementRun {
  public:
    explicit StatementRun(sqlite3_stmt* statement) : statement_(statement) {}
    ~StatementRun();
    StatementRun(const StatementRun&) = delete;
    StatementRun& operator=(const StatementRun&) = delete;

    // Binds length bytes as a BLOB to the parameter at index (from 1); zero bytes bind an
    // empty BLOB, never NULL. The bytes must stay valid for the run. Returns SQLite's code: a
    // parameter that failed to bind is NULL, so a statement must not run after a failure
    // (SQLITE_TOOBIG past the connection's length limit, SQLITE_RANGE for a wrong index).
    [[nodiscard]] int bind_blob(int index, const unsigned char* bytes, std::size_t length);
    [[nodiscard]] int bind_int(int index, int value);
    [[nodiscard]] int bind_text(int index, const char* text);
    // Runs one step: SQLITE_ROW, SQLITE_DONE or a failure code.
    int step();

    sqlite3_stmt* get() const { return statement_; }

  private:
    sqlite3_stmt* statement_;
};

}  // namespace kv::storage
