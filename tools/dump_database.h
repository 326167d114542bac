// Filling a new database (storage/new_database.h) with the records of a dump as it is read
// (tools/dump_input.h), for `kvdb load` and `kvdb restore`: every record is added through the
// database routine, as every program writes, and the file is then sealed (its records counted
// back, its integrity checked, its log folded in, flushed to disk) before anything is said to
// have worked. Whatever fails, the new file goes with the NewDatabase object: nothing changed.
#pragma once

#include <cstddef>
#include <string>

#include "platform/status.h"
#include "storage/new_database.h"
#include "tools/dump_input.h"
#include "tools/progress.h"

namespace kv::tools {

// Builds database (beside its final name, in the current directory's terms) holding exactly
// the records of dump, and seals it; the number of records on success. REFUSED, with the dump's
// own "line N: ..." message, when a line of the dump is bad or repeats a key; FAILED, naming
// final_shown, when the new file cannot be made, filled or sealed. progress counts the records.
platform::Result<std::size_t> build_from_dump(storage::NewDatabase& database, DumpInput& dump,
                                              const std::string& final_shown, Progress& progress);

}  // namespace kv::tools
