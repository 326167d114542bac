// Opening an SQLite database file that may come from anywhere (a backup, a copy, another
// program) so that nothing stored in it can run code or work of its own.
//
// A database file carries more than data: triggers that run on every insert, views whose
// queries run when read, virtual tables, SQL functions named in its schema. Before anything of
// the file is read, a guarded connection
//   - turns on defensive mode (no writable schema, no direct writes to the shadow tables),
//   - turns off triggers and views, so that a statement of ours never runs SQL of the file's,
//   - marks the schema untrusted, so that SQL functions and virtual tables named in it fail,
//   - bounds the work of every statement: a statement still running when its time is up is
//     interrupted and fails with SQLITE_INTERRUPT, so a hostile file ends with a status, never
//     a hang.
// The time of a statement counts from the last arm_statement_deadline() (or the open). The
// handler arms it before each operation; inspection tools arm it before each query.
//
// Not thread-safe; one GuardedConnection per connection, which it owns and closes.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <string>

namespace kv::runtime {

// How long one statement of the indexed-file handler may run: far beyond any lookup of a
// sound file, short enough that a program never seems to hang.
inline constexpr std::chrono::milliseconds HANDLER_STATEMENT_LIMIT{1500};

class GuardedConnection {
  public:
    explicit GuardedConnection(std::chrono::milliseconds statement_limit)
        : statement_limit_(statement_limit) {}
    ~GuardedConnection() { close(); }
    GuardedConnection(const GuardedConnection&) = delete;
    GuardedConnection& operator=(const GuardedConnection&) = delete;

    // Opens path with flags (SQLITE_OPEN_* flags; never pass SQLITE_OPEN_CREATE unless making
    // a new file) and applies every guard before anything is read. SQLITE_OK and open, or the
    // failure code (extended) and closed; message() then says what SQLite said.
    int open(const std::string& path, int flags, int busy_wait_milliseconds);
    // Closes the connection. SQLITE_OK (also when not open), or SQLite's failure code; the
    // connection is gone either way.
    int close();

    sqlite3* get() const { return db_; }
    bool is_open() const { return db_ != nullptr; }
    const std::string& message() const { return message_; }

    // Starts the time of the next statement(s) afresh.
    void arm_statement_deadline() {
        deadline_ = std::chrono::steady_clock::now() + statement_limit_;
    }

  private:
    static int stop_when_late(void* connection);
    int apply_guards();

    sqlite3* db_ = nullptr;
    std::chrono::milliseconds statement_limit_;
    std::chrono::steady_clock::time_point deadline_{};
    std::string message_;
};

}  // namespace kv::runtime
