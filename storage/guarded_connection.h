// Opening an SQLite database file that may come from anywhere (a backup, a copy, another
// program) so that nothing stored in it can run code or work of its own.
//
// A database file carries more than data: triggers that run on every insert, views whose
// queries run when read, virtual tables, SQL functions named in its schema. Before anything of
// the file is read, a guarded connection
//   - turns on defensive mode (no writable schema, no direct writes to the shadow tables),
//   - turns off triggers and views, so that a statement of ours never runs SQL of the file's,
//   - marks the schema untrusted, so that SQL functions and virtual tables named in it fail,
//   - bounds the work of every statement: a statement that has worked for longer than its
//     limit is interrupted and fails with SQLITE_INTERRUPT, so a hostile file ends with a
//     status, never a hang.
// A statement's work is counted in processor time of this thread from the last
// arm_statement_deadline() (or the open): time spent waiting does not count, neither for a
// lock that another program holds (the busy wait below) nor while the process is stopped
// (Ctrl-Z), so a statement that waited and then committed is never reported as stopped. The
// handler arms it before each operation; inspection tools arm it before each query.
//
// While another connection holds the database busy, a statement waits for it in small steps
// (lock_wait.h) for up to the busy wait given to open, then fails with SQLITE_BUSY.
//
// Not thread-safe; one GuardedConnection per connection, which it owns and closes.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <string>
#include <utility>

#include "platform/status.h"
#include "storage/lock_wait.h"

namespace kv::storage {

// How long one statement of the indexed-file handler may work: far beyond any lookup of a
// sound file, short enough that a program never seems to hang.
inline constexpr std::chrono::milliseconds HANDLER_STATEMENT_LIMIT{1500};

class GuardedConnection {
  public:
    // vfs names the registered SQLite VFS that open() uses (tests put a fault-injecting one
    // under the handler); empty, as every program has it, means SQLite's default.
    explicit GuardedConnection(std::chrono::milliseconds statement_limit, std::string vfs = {})
        : statement_limit_(statement_limit), vfs_(std::move(vfs)) {}
    ~GuardedConnection() { close(); }
    GuardedConnection(const GuardedConnection&) = delete;
    GuardedConnection& operator=(const GuardedConnection&) = delete;

    // Opens path with flags (SQLITE_OPEN_* flags; never pass SQLITE_OPEN_CREATE unless making
    // a new file) and applies every guard before anything is read. On failure the connection is
    // closed, the status says what SQLite said, and its system_error() is SQLite's (extended)
    // result code.
    platform::Status open(const std::string& path, int flags,
                          std::chrono::milliseconds busy_wait = LOCK_WAIT_LIMIT);
    // Closes the connection (success also when not open); the connection is gone either way.
    // A failure carries SQLite's result code.
    platform::Status close();

    sqlite3* get() const { return db_; }
    bool is_open() const { return db_ != nullptr; }

    // Starts the time of the next statement(s) afresh. Cheap: the clock is read at the first
    // progress check after it.
    void arm_statement_deadline() { armed_ = true; }

  private:
    static int stop_when_late(void* connection);
    static int wait_while_busy(void* connection, int earlier_calls);
    int apply_guards();

    sqlite3* db_ = nullptr;
    std::chrono::milliseconds statement_limit_;
    std::string vfs_;
    std::chrono::milliseconds busy_wait_{LOCK_WAIT_LIMIT};
    BoundedWait busy_{};
    bool armed_ = true;
    std::chrono::nanoseconds deadline_{};  // in processor time of this thread
};

}  // namespace kv::storage
