// The indexed-file handler: one file of variable-length records with one unique 50-byte key
// at offset 0, reached by key and in ascending key order (keys compare as unsigned bytes).
//
// Every operation works on a caller-owned RecordArea (the record bytes and the current record
// length) and reports its outcome as a FileStatus (see file_status.h); nothing throws, prints
// or ends the run.
//
// Position: after open, read next returns the lowest key; start positions just before the
// first key not less than the given one; a successful read (by key, next or previous) makes
// that record the position; write, rewrite and delete leave the position alone. A failed read
// by key, a failed start and a "10" leave no valid position, so read next / previous then give
// "46".
//
// Record locks: the file is opened shared with manual record locking. Every successful read
// locks the record it returns for this opener, across processes; an opener holds one record
// lock at a time (the next locking read releases the previous one), and close or the end of
// the process releases it. A read, rewrite or delete of a record that another opener holds
// locked waits for the lock a short, bounded time (lock_wait.h), then gives 9/68.
//
// One IndexedFile is one opener. Not thread-safe.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/status.h"
#include "storage/file_status.h"

namespace kv::storage {

inline constexpr std::size_t KEY_LENGTH = 50;
inline constexpr std::size_t MIN_RECORD_LENGTH = 50;
inline constexpr std::size_t MAX_RECORD_LENGTH = 1052;

// One record: its bytes (the key in the first 50) and its current length.
struct RecordArea {
    std::array<unsigned char, MAX_RECORD_LENGTH> bytes{};
    std::size_t length = 0;
};

class IndexedFile {
  public:
    virtual ~IndexedFile() = default;

    // Opens the named file for input and output, shared, with manual record locking.
    // "35" when it does not exist (never created); see file_status.h for the rest.
    virtual FileStatus open(const std::string& name) = 0;
    // Closes the file and releases this opener's record lock. "42" when none is open.
    virtual FileStatus close() = 0;
    virtual bool is_open() const = 0;

    // Reads the record whose key equals the first 50 bytes of area, with lock: its bytes and
    // length into area. "23" when no record has that key.
    virtual FileStatus read_by_key(RecordArea& area) = 0;
    // Positions just before the first record whose key is not less than area's key; reads
    // nothing. "23" when every key is less.
    virtual FileStatus start_not_less_than(const RecordArea& area) = 0;
    // Reads the following / preceding record in key order, with lock. "10" at the end, "46"
    // without a valid position.
    virtual FileStatus read_next(RecordArea& area) = 0;
    virtual FileStatus read_previous(RecordArea& area) = 0;
    // Stores area.length bytes of area as a new record. "22" when the key exists, "44" when
    // the length lies outside 50..1052; nothing is written then.
    virtual FileStatus write(const RecordArea& area) = 0;
    // Replaces the record with area's key, taking the new length. "23" when none has it.
    virtual FileStatus rewrite(const RecordArea& area) = 0;
    // Removes the record with area's key. "23" when none has it.
    virtual FileStatus erase(const RecordArea& area) = 0;

    // Whether this opener still holds the record lock of the record whose key is the first 50
    // bytes of area: true from the successful locking read of that record until the next
    // successful locking read of another record or the close; false while no file is open.
    // While it holds, no other opener can rewrite or delete that record. Changes nothing.
    virtual bool holds_record_lock(const RecordArea& area) const = 0;

    // Looks at the record whose key is the first 50 bytes of area as it is committed now: its
    // bytes and length into area. Takes no lock and waits for none, and changes nothing else
    // an opener can see: the position, the held record and its lock stay as they were. "23"
    // when no record has that key; "47" when no file is open.
    virtual FileStatus look(RecordArea& area) = 0;

    // Whether reads lock the records they return (true after open, the default) or take no
    // lock at all (false: for programs that only look, so that they never hold up another
    // program). Rewrite and delete lock as always.
    virtual void set_locking_reads(bool locking) = 0;
};

// The real handler: the file is an SQLite database (sqlite_indexed_file.h), or a link to a table
// on a PostgreSQL server (server_link.h, pg_indexed_file.h); see indexed_file_dispatch.h.
std::unique_ptr<IndexedFile> make_indexed_file();
// The same with another bound on its waits for locks and a busy file (for tests).
std::unique_ptr<IndexedFile> make_indexed_file_with_wait(std::chrono::milliseconds wait_limit);

// Creates an empty maintenance database under name, with its identity and file definition,
// complete or not at all (written under a temporary name in the same directory, then linked
// into place without replacing anything). Never touches an existing file: ALREADY_EXISTS. A
// log, index or journal left beside the name by a file that is gone is moved aside first (the
// notes say so), or the creation fails while a program may still own it (new_database.h).
// Failures name the file.
platform::Result<platform::Notes> create_indexed_file(const std::string& name);

}  // namespace kv::storage
