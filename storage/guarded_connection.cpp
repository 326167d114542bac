/*
 * Opens an SQLite connection and, before anything is read, sets each entry of GUARDS and checks
 * that the library reports the value back. It then installs a bounded busy handler and a progress
 * handler that interrupts statements past their processor-time limit. The deadline is lazy:
 * arm_statement_deadline only sets armed_, and the next progress callback reads the thread clock
 * and fixes deadline_. Any failure during open closes the connection and returns SQLite's code.
 */
#include "storage/guarded_connection.h"

namespace kv::storage {
namespace {

// How many virtual-machine steps pass between two looks at the clock: a lookup of a sound
// file takes a few hundred, so the clock is read rarely.
constexpr int STEPS_BETWEEN_CHECKS = 1000;

struct Setting {
    int option;
    int value;
};
constexpr Setting GUARDS[] = {
    {SQLITE_DBCONFIG_DEFENSIVE, 1},
    {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
    {SQLITE_DBCONFIG_ENABLE_VIEW, 0},
    {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
    {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0},
};

// Processor time that this thread has used.
std::chrono::nanoseconds thread_processor_time() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace

platform::Status GuardedConnection::open(const std::string& path, int flags,
                                         std::chrono::milliseconds busy_wait) {
    close();
    // SQLITE_OPEN_EXRESCODE makes failures carry extended result codes. An empty vfs_ passes null,
    // which selects SQLite's default VFS.
    int result = sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_EXRESCODE,
                                 vfs_.empty() ? nullptr : vfs_.c_str());
    if (result == SQLITE_OK) result = apply_guards();
    if (result == SQLITE_OK) {
        busy_wait_ = busy_wait;
        result = sqlite3_busy_handler(db_, &GuardedConnection::wait_while_busy, this);
    }
    if (result != SQLITE_OK) {
        // The message is taken before close() frees db_. When open left a handle, its errmsg is
        // more specific than the bare code's text.
        std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(result);
        close();
        return platform::Status::failed(std::move(message), result);
    }
    // Armed here so the first statement's clock starts at its own first progress check.
    arm_statement_deadline();
    sqlite3_progress_handler(db_, STEPS_BETWEEN_CHECKS, &GuardedConnection::stop_when_late, this);
    return platform::Status::ok();
}

int GuardedConnection::apply_guards() {
    for (const Setting& guard : GUARDS) {
        // -1 matches no guard value, so a setting never written back is caught.
        int now = -1;
        const int result = sqlite3_db_config(db_, guard.option, guard.value, &now);
        if (result != SQLITE_OK) return result;
        // A library that does not know a setting leaves it unreported: refuse rather than run
        // without the guard.
        if (now != guard.value) return SQLITE_MISUSE;
    }
    return SQLITE_OK;
}

platform::Status GuardedConnection::close() {
    if (db_ == nullptr) return platform::Status::ok();
    const int result = sqlite3_close_v2(db_);
    // db_ is dropped even when the close fails, so a second close reports success.
    db_ = nullptr;
    if (result == SQLITE_OK) return platform::Status::ok();
    return platform::Status::failed(sqlite3_errstr(result), result);
}

int GuardedConnection::stop_when_late(void* connection) {
    auto* self = static_cast<GuardedConnection*>(connection);
    const std::chrono::nanoseconds now = thread_processor_time();
    // The first check after arming starts the clock and lets the statement run. For example, a
    // check at 3.0 s of thread time with a 1500 ms limit sets the deadline to 4.5 s.
    if (self->armed_) {
        self->armed_ = false;
        self->deadline_ = now + self->statement_limit_;
        return 0;
    }
    // Returning non-zero makes SQLite stop the statement with SQLITE_INTERRUPT.
    return now > self->deadline_ ? 1 : 0;
}

int GuardedConnection::wait_while_busy(void* connection, int earlier_calls) {
    auto* self = static_cast<GuardedConnection*>(connection);
    // earlier_calls is 0 at the start of each busy episode, so every new wait gets a fresh budget
    // of busy_wait_.
    if (earlier_calls == 0) self->busy_ = BoundedWait(self->busy_wait_);
    // Returning 0 gives up, and the statement fails with SQLITE_BUSY.
    return self->busy_.pause() ? 1 : 0;
}

}  // namespace kv::storage
