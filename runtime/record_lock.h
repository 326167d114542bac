// Record locks of one opener of the maintenance database, shared between processes.
//
// The locks live in the lock file beside the database (lock_file.h), which also carries the
// opener lock: an open RecordLock holds it shared. Each record key stands for one byte of the
// lock file, at an offset taken from a
// 64-bit FNV-1a hash of the 50 key bytes (62 bits kept, so every offset is a valid file
// offset), and an opener locks a record by putting an exclusive open-file-description lock
// (Linux F_OFD_SETLK) on that byte. Such locks belong to the open file description, so:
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
// Not thread-safe; one object per opener.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "runtime/indexed_file.h"

namespace kv::runtime {

using RecordKey = std::span<const unsigned char, KEY_LENGTH>;

class RecordLock {
  public:
    enum class TakeResult {
        TAKEN,           // this opener now holds the key's lock (also when it held it already)
        HELD_ELSEWHERE,  // another opener holds it; nothing changed
        FAILED,          // the system refused the request (errno tells why); nothing changed
    };

    RecordLock() = default;
    ~RecordLock();
    RecordLock(const RecordLock&) = delete;
    RecordLock& operator=(const RecordLock&) = delete;

    // Opens the lock file as open_lock_file does (a missing one is made with the permission
    // bits mode) and takes the opener lock, shared. On success returns 0 and holds no record.
    // On failure returns the errno value and stays closed: EBUSY when a program replacing the
    // database holds the opener lock; ELOOP or EINVAL when the lock file is a symbolic link
    // or not a regular file. Must not be open already.
    int open(const std::string& lock_file_name, mode_t mode);
    // Releases the held record and closes the lock file. Nothing happens when not open.
    void close();
    bool is_open() const { return descriptor_ >= 0; }

    // Takes the lock of key for this opener, without waiting, in addition to the held record.
    TakeResult take(RecordKey key);
    // Makes key, whose lock take() gave, the held record; releases the record held before.
    void hold(RecordKey key);
    // Gives up a lock that take() gave for key, unless key is (or shares its byte with) the
    // held record.
    void release_unless_held(RecordKey key);
    // True while the lock file is open and key is (or shares its byte with) the held record.
    bool holds(RecordKey key) const;

  private:
    // The byte of key; the last key's byte is remembered, since take() is followed by hold()
    // or release_unless_held() of the same key.
    std::int64_t offset_of(RecordKey key);
    void unlock_byte(std::int64_t offset);

    int descriptor_ = -1;
    std::optional<std::int64_t> held_offset_;  // the byte of the held record
    std::optional<std::array<unsigned char, KEY_LENGTH>> last_key_;
    std::int64_t last_offset_ = 0;
};

}  // namespace kv::runtime
