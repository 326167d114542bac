// Record locks of one opener of the maintenance database, shared between processes.
//
// The locks live in the lock file beside the database (lock_file.h), which also carries the
// opener lock: an open RecordLock holds it shared. Each record key stands for one byte of the
// lock file, at an offset taken from a 64-bit FNV-1a hash of the 50 key bytes, taken eight bytes
// at a time (62 bits kept, so every offset is a valid file offset; every program that locks the
// same file must use the same hash), and an opener locks a record by putting an exclusive
// open-file-description lock (Linux F_OFD_SETLK) on that byte. Such locks belong to the open file
// description, so:
//   - two RecordLock objects conflict with each other even inside one process (each open()
//     makes its own description);
//   - the kernel drops them when the description goes away, and so when the process ends,
//     however it ends;
//   - they never touch the locks SQLite keeps on the database file itself.
// Two different keys whose hashes agree in the kept 62 bits would share a byte and so a lock;
// with 50-byte keys that chance is negligible and only ever reports a lock, never loses one.
//
// An opener holds at most one record lock, "the held record". Taking the lock of another key
// leaves the held record locked until the caller decides: hold() makes the new key the held
// record and releases the old one; release_unless_held() gives the new key up again.
//
// An unlock that the system refuses leaves the byte locked, and this object goes on knowing it:
// a refused release is kept in mind and tried again by every later hold(), release_unless_held()
// and close() until the system lets the byte go (a take() of that key makes it wanted again); a
// refused hold() changes nothing. The call that met the refusal returns a failed status (with
// the errno value), so that its caller can report it. (A refusal of F_UNLCK on a byte of an open
// description is not known to happen on Linux; the object is ready for it all the same.)
//
// Not thread-safe; one object per opener.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "storage/indexed_file.h"
#include "storage/lock_file.h"

namespace kv::storage {

using RecordKey = std::span<const unsigned char, KEY_LENGTH>;

// The call that puts a lock on one byte of the lock file or takes it off, as lock_byte does
// (lock_file.h): tests put one in its place that the system seems to refuse on demand.
using LockCall = platform::Status (*)(int descriptor, short type, std::int64_t offset);

class RecordLock {
  public:
    enum class TakeResult {
        TAKEN,           // this opener now holds the key's lock (also when it held it already)
        HELD_ELSEWHERE,  // another opener holds it; nothing changed
        FAILED,          // the system refused the request; nothing changed
    };

    // lock_call puts the record locks on and takes them off (lock_byte unless a test replaces
    // it); the opener lock always uses lock_byte.
    explicit RecordLock(LockCall lock_call = lock_byte) : lock_call_(lock_call) {}
    ~RecordLock();
    RecordLock(const RecordLock&) = delete;
    RecordLock& operator=(const RecordLock&) = delete;

    // Opens the lock file as open_lock_file does (a missing one is made with the permission
    // bits mode) and takes the opener lock, shared. On success holds no record. On failure stays
    // closed: IN_USE when a program replacing the database holds the opener lock; FAILED with
    // the errno value otherwise (ELOOP or EINVAL when the lock file is a symbolic link or not a
    // regular file). Must not be open already.
    platform::Status open(const std::string& lock_file_name, mode_t mode);
    // Releases the held record, every lock kept in mind and the opener lock, and closes the lock
    // file, which drops whatever locks the system still kept unless a child made by fork shares
    // the description. A failure tells of the first unlock the system refused. Nothing happens
    // (success) when not open.
    platform::Status close();
    // Closes as close() does, and removes the lock file when this object's open() made it and
    // no other opener holds the opener lock (for an open that was refused: a file that is no
    // maintenance database keeps nothing of ours beside it).
    void close_removing_lock_file_made();
    bool is_open() const { return descriptor_ >= 0; }

    // Takes the lock of key for this opener, without waiting, in addition to the held record.
    TakeResult take(RecordKey key);
    // Makes key, whose lock take() gave, the held record; releases the record held before.
    // Fails when the system refuses to release the record held before: nothing changed then
    // (the record held before is still the held record, key's lock still taken).
    platform::Status hold(RecordKey key);
    // Gives up a lock that take() gave for key, unless key is (or shares its byte with) the
    // held record. Fails when the system refuses: the byte stays locked and is kept in mind, to
    // be released by a later call.
    platform::Status release_unless_held(RecordKey key);
    // True while the lock file is open and key is (or shares its byte with) the held record.
    bool holds(RecordKey key) const;

  private:
    // The byte of key; the last key's byte is remembered, since take() is followed by hold()
    // or release_unless_held() of the same key.
    std::int64_t offset_of(RecordKey key);
    platform::Status unlock_byte(std::int64_t offset);
    // Unlocks offset, or keeps it in mind when the system refuses.
    platform::Status unlock_or_keep(std::int64_t offset);
    // Tries again to unlock the bytes kept in mind; fails when one is still refused.
    platform::Status retry_kept_unlocks();

    LockCall lock_call_;

    int descriptor_ = -1;
    std::string name_;                         // the lock file's name while open
    bool made_file_ = false;                   // whether open() created the lock file
    std::optional<std::int64_t> held_offset_;  // the byte of the held record
    std::vector<std::int64_t> kept_unlocks_;   // bytes still locked that no one wants
    std::optional<std::array<unsigned char, KEY_LENGTH>> last_key_;
    std::int64_t last_offset_ = 0;
};

}  // namespace kv::storage
