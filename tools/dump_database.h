// Filling a new database (storage/new_database.h) with the records of a dump, for `kvdb load`
// and `kvdb restore`: every record is added through the database routine, as every program
// writes, and the file is then sealed (its records counted back, its integrity checked, its
// log folded in, flushed to disk) before anything is said to have worked.
#pragma once

#include <string>
#include <vector>

#include "formats/dump_format.h"
#include "platform/status.h"
#include "storage/new_database.h"

namespace kv::tools {

// Builds database (beside its final name, in the current directory's terms) holding exactly
// records, and seals it. A failure says what went wrong, naming final_shown (the new file is
// then removed with every file made beside it).
platform::Status build_from_dump(storage::NewDatabase& database,
                                 const std::vector<formats::DumpRecord>& records,
                                 const std::string& final_shown);

}  // namespace kv::tools
