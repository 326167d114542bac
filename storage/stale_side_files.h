// The side files of a name that has no database file: a log (NAME-wal), its index (NAME-shm) or
// a rollback journal (NAME-journal) left behind by a file that was removed or moved away while a
// program had it open, or by a writer that was killed.
//
// SQLite finds a database's log by name and applies it to whatever file has that name when it
// is next opened: a new file placed under NAME beside such a log would get the old file's last
// changes written over it. So before a new file is given the name (create, load, and restore of
// a missing file), these side files are dealt with:
//   - while a program may still own them (a program of ours holds the opener lock of NAME-lock,
//     or any SQLite connection holds the shared index NAME-shm open), the new file is refused,
//     naming the side file: that program may still write its last changes there;
//   - otherwise each is moved aside, never deleted (it may hold the last commits of a file the
//     user moved away), under a name that says what it is and when:
//     NAME-wal.stale-YYYYMMDD-HHMMSS (with -2, -3, ... when that name is taken).
#pragma once

#include <string>

#include "platform/status.h"

namespace kv::storage {

// Deals with the side files beside name, which has no file of its own (see above). On success
// the notes say, for each side file moved aside, what was done (none when there was none). IN_USE
// while a program may still own them (nothing moved); FAILED when one cannot be moved aside.
// Either failure names the side file.
platform::Result<platform::Notes> set_aside_stale_side_files(const std::string& name);

}  // namespace kv::storage
