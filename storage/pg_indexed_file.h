// The indexed-file handler on a PostgreSQL server: the maintenance database is a table on the
// server (server_table.h), reached through a link file (server_link.h) that stands where the
// database file would be. It keeps the contract of indexed_file.h exactly as the local engine
// (sqlite_indexed_file.h) keeps it, so that the routine, and every program above it, cannot
// tell the two apart but by their failures.
//
// Open reads the link ("39" when it starts as a link but is not one this program can follow,
// "37" when its owner or permissions forbid following it, and "39" for a file that is no link at
// all), connects to its service (pg_connection.h: "37" when the service reaches the server over
// TCP other than loopback without sslmode=verify-full, 9/14 when no connection comes about), and
// finds the table ("35" when the server has no table of that name, "39" when the table is not a
// maintenance database, 9/23 when this user may not read it). Last it takes the opener lock
// (below): 9/5 when a restore holds it beyond the bounded wait.
//
// Every write, rewrite and delete is one statement in autocommit: the server has committed it
// before "00" comes back. A statement whose answer does not arrive (the connection breaks, or
// SERVER_ANSWER_LIMIT passes) gives a class-9 status and never "00", so nothing is reported
// stored that the server did not commit; the change may or may not have been committed then,
// as with any failure of a disk.
//
// Keys are bytea, which the server orders by unsigned bytes, the file's key order. The position
// is kept as a key, as the local engine keeps it: read next finds the first key greater than
// the record last read (not less than the key a start found, or any key after open), read
// previous the last key less than it, each with one statement on the table as it is now
// committed, so changes by any opener never spoil it. A read next / previous that fails with
// class 9 leaves the position as it was; a read by key or start that fails leaves none.
//
// Record locks are session-level advisory locks of the server: they hold across requests and
// across workstations, until this opener releases them or its session ends (close, the end of
// the process, or a broken connection, after which the opener reports 9/10 until it is closed
// and opened again, since it can no longer know what it holds). A lock's number is a 64-bit
// hash that the server computes (hashtextextended) of the key's 50 bytes, seeded with the
// table's object id, so that every opener of the table, on every workstation, comes to the same
// number for the same key, and two tables in one database do not share numbers.
//
// Two keys whose hashes agree share a number. What that does, case by case:
//   - Two openers wanting two such keys: the second waits for the first as if they wanted the
//     same record, and gives 9/68 after the bounded wait. A lock is reported that does not
//     exist; none is ever lost. With 64-bit numbers this needs two such keys to be wanted at the
//     same moment, about one chance in 2^64 per pair of locks held together.
//   - One opener holding one key and reading another with the same number: the server counts
//     session advisory locks, so the read takes the number a second time; every take of this
//     handler is matched by exactly one release (the record held before is released once the
//     new one is held, a lock taken for a failed read or for a change is released once), so
//     the count returns to one and the record now held stays locked. Comparing keys on this
//     side, too, would only repeat what the count already gives.
//   - Other programs using advisory locks in the same database: they share the same number
//     space. Numbers of this handler are hashes and so spread over all 2^64; a program that
//     takes arbitrary advisory locks can hold up (never corrupt) this table, as any user of the
//     server can hold up another's. Keep maintenance tables in a database of their own when
//     other programs there use advisory locks.
// The opener lock is the number of the text "opener" seeded the same way: every opener holds it
// shared while open, and kvdb restore takes it exclusively, so a restore never replaces the
// records under an open program (as the local engine's opener lock does).
//
// Locks are taken without waiting on the server (pg_try_advisory_lock) and tried again in small
// steps up to the bounded wait (lock_wait.h), as the local engine does; still held then, the
// operation gives 9/68. A read locks the record before it fetches it, in a statement of its
// own, so the bytes it hands over are the ones committed while the lock holds (a change commits
// while its changer holds the lock). Reads after set_locking_reads(false) take no lock and
// wait for none. Rewrite and delete take the lock for their statement unless this opener
// already holds that record.
//
// Round trips to the server: open costs the connection's own (a few) and three statements; a
// read by key two statements (lock, fetch), or one without locks; a read next / previous two
// (find and lock, fetch), or one without locks; write one; rewrite and delete one on the
// record this opener holds, three otherwise (lock, change, release); start one.
//
// Class-9 statuses are pg_connection.h's. One object is one opener; not thread-safe. The
// destructor closes a file still open.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <span>
#include <string>

#include "storage/indexed_file.h"
#include "storage/lock_wait.h"
#include "storage/pg_connection.h"
#include "storage/server_link.h"

namespace kv::storage {

class PgIndexedFile final : public IndexedFile {
  public:
    // wait_limit bounds the waits for a record lock or the opener lock; limits the waits for
    // the server (tests shorten both).
    explicit PgIndexedFile(std::chrono::milliseconds wait_limit = LOCK_WAIT_LIMIT,
                           ServerLimits limits = ServerLimits());
    ~PgIndexedFile() override;
    PgIndexedFile(const PgIndexedFile&) = delete;
    PgIndexedFile& operator=(const PgIndexedFile&) = delete;

    // Opens the table the link file name names.
    FileStatus open(const std::string& name) override;
    // Opens the table link names, as open does once the link is read.
    FileStatus open_link(const ServerLink& link);
    FileStatus close() override;
    bool is_open() const override { return open_; }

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

    // Why the last open failed, in words (the link's, the connection's or the table's problem);
    // empty after an open that succeeded.
    const std::string& open_problem() const { return open_problem_; }

  private:
    using Key = std::array<unsigned char, KEY_LENGTH>;

    enum Query {
        FETCH,
        FETCH_RELEASING,
        FIND_FROM,
        FIND_AFTER,
        FIND_BEFORE,
        FIND_FROM_LOCKING,
        FIND_AFTER_LOCKING,
        FIND_BEFORE_LOCKING,
        WALK_FROM,
        WALK_AFTER,
        WALK_BEFORE,
        TRY_LOCK,
        UNLOCK,
        INSERT,
        UPDATE,
        DELETE,
        QUERY_COUNT
    };

    struct Position {
        bool valid = false;
        bool before = true;          // just before key (read next may return key), else at key
        std::size_t key_length = 0;  // 0: before the first record
        Key key{};
    };
    enum class Direction { FORWARD, BACKWARD };

    FileStatus fail_open(FileStatus status, std::string problem);
    FileStatus take_opener_lock();
    FileStatus run(Query query, std::span<const PgParam> params, PgResult& result);
    FileStatus take_lock(const Key& key);
    FileStatus try_lock(const Key& key, bool& taken);
    FileStatus release(const Key& key);
    FileStatus fetch_locked(const Key& key, RecordArea& area);
    FileStatus read_adjacent(Direction direction, RecordArea& area);
    FileStatus read_adjacent_unlocked(Direction direction, const Position& from, RecordArea& area);
    FileStatus change_locked(Query query, const RecordArea& area);
    FileStatus run_change(Query query, const RecordArea& area, bool& changed);
    void set_position(bool before, const Key& key);

    std::chrono::milliseconds wait_limit_;
    PgConnection connection_;
    bool open_ = false;
    std::array<std::string, QUERY_COUNT> statements_;
    std::string table_oid_;
    std::optional<Key> held_;  // the record this opener holds locked
    Position position_;
    bool locking_reads_ = true;
    std::string open_problem_;
};

}  // namespace kv::storage
