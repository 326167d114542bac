// A fault-injecting SQLite VFS for tests: files opened through it are the default VFS's files
// ("unix"), each call passed on unchanged, except that the calls below are counted and that a
// planned call fails with a chosen result code without reaching the real file. A test opens
// the handler over it (HandlerSeams::vfs), counts the calls an operation makes, and then
// sweeps a fault across them: "the Nth write fails", "the Nth sync fails", "the disk is full
// from the Nth write on", "the Nth lock is refused". (A shared WAL-index lock that stays busy
// keeps SQLite retrying for about ten seconds before it gives up with SQLITE_PROTOCOL: plan
// lasting busy faults on exclusive locks.)
//
// One VFS for the whole process, registered by name at first use and never the default; the
// counts and the plan are the process's too. Test code only; not thread-safe (one test at a
// time plans and counts).
#pragma once

#include <array>
#include <cstddef>

namespace kv::storage::testing {

// The calls the VFS counts and can make fail.
// Locks are counted as they are taken; giving them up is never counted.
enum class VfsCall {
    WRITE,               // xWrite, on any file (database, log)
    SYNC,                // xSync
    LOCK,                // xLock, a lock on the database file
    SHM_SHARED_LOCK,     // xShmLock, a shared lock on the WAL index (a reader's mark)
    SHM_EXCLUSIVE_LOCK,  // xShmLock, an exclusive lock on the WAL index (the log's write lock,
                         // a checkpoint's, a recovery's)
};
inline constexpr std::size_t VFS_CALL_KINDS = 5;

class FaultVfs {
  public:
    // The VFS, registered at the first call; its plan and counts cleared.
    static FaultVfs& instance();
    // The name to open a connection with (sqlite3_open_v2's zVfs).
    static constexpr const char* NAME = "kv-fault";

    // Counts start again from 0 and no fault is planned.
    void reset();
    // The nth call of kind from now on (counted from 1) fails with result, an SQLite result
    // code (SQLITE_IOERR_WRITE, SQLITE_FULL, SQLITE_BUSY, ...); with lasting, every later one
    // of that kind fails too. Replaces the plan made before; the counts go on.
    void fail(VfsCall kind, int nth, int result, bool lasting = false);
    // No fault any more; the counts go on.
    void stop_failing();
    // The calls of kind since the last reset, failed ones included.
    int calls(VfsCall kind) const { return counts_[static_cast<std::size_t>(kind)]; }
    // How many calls the plan made fail.
    int failures() const { return failures_; }

    // The VFS's own entry points; they count and decide.
    int next_call(VfsCall kind);

  private:
    FaultVfs();

    std::array<int, VFS_CALL_KINDS> counts_{};
    bool planned_ = false;
    VfsCall kind_ = VfsCall::WRITE;
    int fail_from_ = 0;  // the count of kind_ at which the fault strikes
    bool lasting_ = false;
    int result_ = 0;
    int failures_ = 0;
};

}  // namespace kv::storage::testing
