// The lock file beside a maintenance database (NAME-lock, side_files.h): how it is opened, and
// the opener lock that lets a restore know that no program has the database open.
//
// The lock file holds no data; its bytes are lock positions. Byte OPENER_LOCK_OFFSET is the
// opener lock: every opener of the database holds a shared lock on it for as long as the file
// is open (taken before the database is opened, given up after it is closed), and a program
// that replaces the database (kvdb restore) takes it exclusively, so that the two exclude each
// other. Record locks use the bytes below it (record_lock.h).
//
// The locks are Linux open-file-description locks (F_OFD_SETLK): they belong to one open of
// the file, never touch SQLite's own locks, and the kernel drops them when the process ends.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/status.h"

namespace kv::storage {

// Above every byte a record lock can use (their offsets keep 62 bits).
inline constexpr std::int64_t OPENER_LOCK_OFFSET = std::int64_t{1} << 62;

// Opens the lock file name for reading and writing without following a symbolic link and
// without being inherited across exec. A missing lock file is created with exactly the
// permission bits mode (the database file's own bits), so that whoever may write the
// database may also lock it; an existing one is used as it is. A failure carries the errno
// value as its system_error(): ELOOP when name is a symbolic link, EINVAL when it is not a
// regular file (a named pipe, a directory), or what the system said.
struct OpenedLockFile {
    int descriptor = -1;
    bool made = false;  // whether this open created the file
};
platform::Result<OpenedLockFile> open_lock_file(const std::string& name, mode_t mode);

// Puts a lock of type (F_RDLCK, F_WRLCK or F_UNLCK) on the one byte at offset of the open
// lock file, without waiting. IN_USE when another open of the file holds a conflicting lock;
// FAILED, with the errno value, when the system refuses.
platform::Status lock_byte(int descriptor, short type, std::int64_t offset);

}  // namespace kv::storage
