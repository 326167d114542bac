// Putting a new, sealed maintenance database (new_database.h) in place of an existing one, for
// a restore: safely while other programs may use the file, and so that no log of the old file
// is ever applied to the new one.
//
// SQLite finds a database's log by name (NAME-wal). A log left by a writer that was killed is
// applied by the next opener of NAME, whatever file then has that name: moving a restored file
// over NAME while the old log lies beside it would replay the old file's last changes over the
// restored one. So the replacement
//   1. takes the opener lock of the lock file exclusively (lock_file.h), waiting up to the
//      bounded wait (lock_wait.h) for programs that have the file open for moments: then no
//      opener of ours has the file open, and none can open it until the replacement is over
//      (an opener that comes meanwhile waits for it);
//   2. folds the old file's log into the old file (a checkpoint: its content does not change),
//      and makes sure no log and no shared index is left beside it; a log that another program
//      still holds open means the file is in use;
//   3. gives the new file the old file's owner, group and permission bits (kept_ownership.h;
//      refused when not even the group can be kept), renames it over the old one, flushes the
//      directory, and gives up the lock.
// A failure, or a kill at any moment, leaves the old file with the same records it had; the
// new file's temporary name is removed (new_database.h) or, after a kill, by a later run.
#pragma once

#include <string>

#include "platform/status.h"
#include "storage/new_database.h"

namespace kv::storage {

// Replaces final_name (which may be missing: then the new file is placed as
// NewDatabase::place_new places it) with the sealed database. On success final_name holds the
// new file, and the notes name stale side files moved aside, an owner that could not be kept
// and a durability warning. Otherwise nothing of final_name changed: IN_USE while another
// program has the file open, REFUSED when a side file of the old file stops it (a foreign
// journal, a link, a log that cannot be applied) or the group cannot be kept, FAILED when the
// system fails. Failures name the file.
platform::Result<platform::Notes> replace_database(NewDatabase& sealed,
                                                   const std::string& final_name);

}  // namespace kv::storage
