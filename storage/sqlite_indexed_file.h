// The indexed-file handler on SQLite: the maintenance database is an SQLite database whose
// table kv_record holds one row per record (schema and identity: sqlite_file_format.h).
//
// Open checks the name first ("35" missing, also a dangling symbolic link; "37" no read and
// write permission, or not a regular file), then the file's first bytes ("39" when they are not
// a maintenance database's header, database_header.h: nothing is made beside such a file).
// Then it looks at the side files (side_files.h): "38" when a -wal, -shm or -lock beside the
// file is not a regular file, or a -journal lies beside it. It opens the lock file (the
// database's full name, symbolic links resolved, + "-lock"; never through a symbolic link; made
// with the database file's permission bits when missing; see lock_file.h) and takes the opener
// lock, shared: "38" when the lock file is a link or not a regular file, 9/5 when a restore
// holds the opener lock past the bounded wait (lock_wait.h), 9/14 when it cannot be opened
// otherwise. Last it opens the database read-write with SQLite over a guarded connection
// (guarded_connection.h: nothing stored in the file runs, and a statement that works longer
// than HANDLER_STATEMENT_LIMIT ends with 9/9), never creating it, and checks its identity,
// writing nothing ("39" when it is not a maintenance database, see check_database_identity; a
// lock file that this open made is then removed again). The lock file holds no data and is
// left in place at close; close closes the database first, then gives up the locks.
//
// Every write, rewrite and delete is one autocommitted SQL statement, committed before "00"
// returns. The file is in write-ahead-log mode and each connection runs with synchronous
// NORMAL: when a process dies at any moment (SIGKILL included), nothing that returned "00" is
// lost and the file stays intact; on a power loss or system crash the last commits may be
// lost, but the file is never damaged. Several processes, and several handlers in one process,
// may have the file open: readers go on while another opener writes; an operation that finds
// the file busy (another opener writing, checkpointing or closing) waits for it up to the
// bounded wait, then gives 9/5. A write that committed always returns "00": the statement time
// bound counts work, not waiting, and a statement stopped by it after its commit (a process
// stopped and resumed at that moment) still reports the commit.
//
// The position is kept as a key (the record last read, or the record a start found), so writes
// and deletes by any opener never spoil it. A read next / previous that fails with class 9
// leaves the position as it was; a read by key or start that fails, whatever the status, leaves
// none.
//
// Reads and the reading snapshot: in WAL mode, reads run inside a read transaction that the
// handler keeps open from one read to the next (its "snapshot"), and consecutive reads next (or
// previous) keep stepping one statement, as a cursor would, instead of searching again. Before
// a read hands a record over, with the record's lock held, it checks that no opener has
// committed anything since the snapshot began (CommitWatch, commit_watch.h); when someone has,
// the snapshot is dropped and the read is done again on the file as it now is. So a read
// returns exactly what a read in its own transaction would return at that moment. The first
// read after an open, a start or a change runs in a transaction of its own (as does every read
// of a request on a closed file); a snapshot begins with the second read in a row. Writes,
// rewrites, deletes, start and close end the snapshot first; every write is still its own
// autocommitted statement. While a snapshot is open between requests it keeps SQLite's read
// mark on the log, so other openers' checkpoints cannot pass it until this opener's next
// request; a file not in WAL mode is read without a snapshot, one transaction per read.
//
// Record locks: a read takes the lock of the record's key before it hands the record over, and
// hands over only bytes that are the stored ones while the lock holds: fetched after the lock
// was taken, or fetched in a snapshot that no commit had overtaken once the lock was held (a
// change of the record commits while its changer holds the lock, so it cannot slip in between).
// A rewrite or delete takes the lock for the duration of its statement (keeping it when it is
// this opener's locked record). A lock held by another opener is waited for, in small steps,
// up to the bounded wait (lock_wait.h); still held then, it gives 9/68. A lock the system
// refuses gives 9/10. A failed read leaves this opener's locked record as it was. When the
// system refuses to give a record lock up, the lock is kept in mind and given up at the next
// chance, at the latest by close (record_lock.h); a read, and a close, then give 9/10 (unless
// already failing with class 9), a rewrite or delete that committed still gives "00", and one
// that did not gives 9/10 in place of "23".
//
// Reads without locks: after set_locking_reads(false) the reads take no record lock, wait for
// none and leave the held record alone (for programs that only look); they still return the
// record as committed when it was read. Rewrite and delete take their locks as always.
//
// A stored row that breaks the file definition (a key that is not 50 bytes, a length outside
// 50..1052 or disagreeing with the body, a NULL) is reported as 9/11 by the read that meets it.
// Other SQLite failures give 9 and SQLite's primary result code (file_status.h), a key or
// record that SQLite refuses to take as a statement's parameter included (9/18 when it exceeds
// the connection's length limit): no statement runs without all of its parameters.
//
// One object is one opener; not thread-safe. The destructor closes a file still open.
#pragma once

#include <sqlite3.h>

#include <array>
#include <cstddef>
#include <string>

#include "storage/commit_watch.h"
#include "storage/guarded_connection.h"
#include "storage/handler_seams.h"
#include "storage/indexed_file.h"
#include "storage/lock_wait.h"
#include "storage/record_lock.h"
#include "storage/sqlite_statement.h"

namespace kv::storage {

class SqliteIndexedFile final : public IndexedFile {
  public:
    // wait_limit: how long an operation waits for a record lock or a busy file (tests shorten
    // it; programs keep LOCK_WAIT_LIMIT). seams: what a test puts under the handler
    // (handler_seams.h); programs give none.
    explicit SqliteIndexedFile(std::chrono::milliseconds wait_limit = LOCK_WAIT_LIMIT,
                               HandlerSeams seams = {});
    ~SqliteIndexedFile() override;
    SqliteIndexedFile(const SqliteIndexedFile&) = delete;
    SqliteIndexedFile& operator=(const SqliteIndexedFile&) = delete;

    FileStatus open(const std::string& name) override;
    FileStatus close() override;
    bool is_open() const override { return db_ != nullptr; }

    FileStatus read_by_key(RecordArea& area) override;
    FileStatus start_not_less_than(const RecordArea& area) override;
    FileStatus read_next(RecordArea& area) override;
    FileStatus read_previous(RecordArea& area) override;
    FileStatus write(const RecordArea& area) override;
    FileStatus rewrite(const RecordArea& area) override;
    FileStatus erase(const RecordArea& area) override;
    bool holds_record_lock(const RecordArea& area) const override;
    FileStatus look(RecordArea& area) override;
    void set_locking_reads(bool locking) override { locking_reads_ = locking; }

  private:
    // The statements, prepared when first used and kept until close.
    enum Query {
        FETCH,
        FIND_FROM,
        FIND_AFTER,
        FIND_BEFORE,
        WALK_FROM,
        WALK_AFTER,
        WALK_BACK,
        INSERT,
        UPDATE,
        DELETE,
        BEGIN_READING,
        END_READING,
        QUERY_COUNT
    };

    // Where read next and read previous go on from.
    struct Position {
        bool valid = false;
        bool before = true;  // just before key (read next may return key itself), else at key
        std::size_t key_length = 0;  // 0: before the first record
        std::array<unsigned char, KEY_LENGTH> key{};
    };
    enum class Direction { FORWARD, BACKWARD };
    enum class LogMode { UNKNOWN, WAL, OTHER };

    // The walk statement that consecutive reads next / previous keep stepping: active while
    // its last row is the position.
    struct Cursor {
        bool active = false;
        Direction direction = Direction::FORWARD;
        Query query = WALK_FROM;
        std::size_t from_length = 0;
        std::array<unsigned char, KEY_LENGTH> from{};  // the bound key; stays valid while stepping
    };

    // The outcome of a read done in the snapshot: current when it holds for the file as it is
    // now, stale when someone committed since the snapshot began (the read must be done again).
    enum class Freshness { CURRENT, STALE };

    sqlite3_stmt* statement(Query query, int& result);
    FileStatus open_database(const std::string& path);
    FileStatus read_adjacent(Direction direction, RecordArea& area);
    FileStatus read_adjacent_alone(Direction direction, RecordArea& area);
    FileStatus walk(Direction direction, RecordArea& area, Freshness& freshness);
    sqlite3_stmt* start_walk(Direction direction, int& result);
    void stop_walk();
    FileStatus find_adjacent(Direction direction, const Position& from,
                             std::array<unsigned char, KEY_LENGTH>& key, bool& found);
    // Takes the record lock of key for this opener, waiting while another opener holds it:
    // "00", 9/68 when another opener still holds it at the end of the bounded wait, or 9/10
    // when the system refuses the lock.
    FileStatus take_record_lock(RecordKey key);
    // The record lock as a read takes, keeps and gives it up: nothing at all while reads take
    // no locks.
    // Holding and releasing give 9/10 when the system refuses to give a lock up.
    FileStatus take_read_lock(RecordKey key);
    FileStatus hold_read_lock(RecordKey key);
    FileStatus release_read_lock(RecordKey key);
    // status, after giving up the read lock of key that the failed read took; 9/10 in place of
    // a status of another class when the system refuses to give the lock up.
    FileStatus released_after(FileStatus status, RecordKey key);
    // Takes the opener lock, waiting while a restore holds it; fails as RecordLock::open does.
    platform::Status take_opener_lock(const std::string& lock_file, mode_t mode);
    FileStatus read_locked(RecordKey key, RecordArea& area);
    FileStatus read_locked_in_snapshot(RecordKey key, RecordArea& area, Freshness& freshness);
    FileStatus fetch(RecordKey key, RecordArea& area);
    FileStatus change_locked(Query query, const RecordArea& area);
    FileStatus run_change(Query query, const RecordArea& area);
    void set_position(bool before, RecordKey key);

    // Makes sure a snapshot that no commit has overtaken is open: true when one is; false
    // when the file cannot be read through one (not in WAL mode, or SQLite refused), and then
    // none is open and reads run one transaction each.
    bool begin_snapshot();
    // Ends the snapshot (and the walk), back to one autocommitted transaction per statement.
    void end_snapshot();
    bool uses_write_ahead_log();
    // Whether the operation before this read was a read too (then a snapshot pays: the first
    // read after an open, a start or a change runs in a transaction of its own); notes that
    // this one is.
    bool follows_read();

    std::chrono::milliseconds wait_limit_;
    GuardedConnection connection_{HANDLER_STATEMENT_LIMIT};
    sqlite3* db_ = nullptr;  // connection_'s database while open
    std::array<Statement, QUERY_COUNT> statements_;
    RecordLock record_lock_;
    Position position_;
    Cursor cursor_;
    CommitWatch commit_watch_;
    std::function<void()> on_lock_wait_;  // HandlerSeams::on_lock_wait
    bool snapshot_open_ = false;
    bool last_was_read_ = false;
    bool locking_reads_ = true;
    LogMode log_mode_ = LogMode::UNKNOWN;
};

}  // namespace kv::storage
