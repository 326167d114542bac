// The completion history of an open database: the completion records of `kvdb schedule done`
// (completion_record.h) read in key order, one added, and the tracking of slots ended.
//
// The commands that change the schedule call these after they stored the schedule record they
// read with its lock, and before they close the file: the reads here take no record locks
// (reading_without_locks.h), so that lock stays held throughout. Another command that changes
// the schedule therefore reads the schedule record only after this one closed the file, and
// finds every completion this one added: two completions never get the same sequence number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/status.h"
#include "tools/completion_record.h"
#include "tools/database_session.h"

namespace kv::tools {

struct History {
    std::vector<Completion> completions;  // in key order: by day done, then as recorded
    std::vector<std::string> unreadable;  // keys of "HISTORY " records that hold no completion
    std::uint64_t highest_sequence = 0;   // of every "HISTORY " key, readable or not
};

// Every completion record of the open database, read through the routine without locks. Fails
// with a message naming the file when a read fails.
platform::Result<History> read_history(DatabaseSession& session);

// The completion of slot that was recorded last (the highest sequence number), or nothing.
const Completion* latest_completion(const History& history, std::size_t slot);

// Records completion under the next sequence number (one more than the highest the file holds
// now); the completion as recorded. Fails with a message naming the file when the history
// cannot be read or the record not stored.
platform::Result<Completion> add_completion(DatabaseSession& session, Completion completion);

// Ends the tracking of each of slots whose latest completion tracks: that completion is stored
// again marked ended ("E"). The history keeps every completion. Fails with a message naming the
// file when the history cannot be read or a record not stored.
platform::Status end_tracking(DatabaseSession& session, const std::vector<std::size_t>& slots);

}  // namespace kv::tools
