// What tests put under the indexed-file handler (SqliteIndexedFile) to reach moments and
// failures that a real run meets only by chance: a fault-injecting SQLite VFS under its
// connection, a lock call that the system seems to refuse, and a look at the moment an
// operation starts waiting for a record lock that another opener holds. Programs never give
// one; a default HandlerSeams changes nothing, and costs the handler nothing on its way.
#pragma once

#include <functional>
#include <string>

#include "storage/record_lock.h"

namespace kv::storage {

struct HandlerSeams {
    // The registered SQLite VFS that the connection opens the file with; empty: SQLite's
    // default.
    std::string vfs;
    // Puts the record locks on and takes them off (RecordLock's lock_call).
    LockCall lock_call = lock_byte;
    // Runs each time an operation finds the record lock it needs held by another opener, just
    // before it waits for it: a test acts there as that other opener at exactly that moment.
    std::function<void()> on_lock_wait;
};

}  // namespace kv::storage
