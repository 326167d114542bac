// Filling a new database (storage/new_database.h) with the records of a dump as it is read
// (tools/dump_input.h), for `kvdb load` and `kvdb restore`: every record is added through the
// database routine, as every program writes, and the file is then sealed (its records counted
// back, its integrity checked, its log folded in, flushed to disk) before anything is said to
// have worked. Whatever fails, the new file goes with the NewDatabase object: nothing changed.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "platform/status.h"
#include "storage/new_database.h"
#include "tools/dump_input.h"
#include "tools/progress.h"

namespace kv::tools {

// What a built file holds of its dump.
struct BuiltDatabase {
    std::size_t records = 0;  // records of the dump stored in the new file
    // Whether the dump held an identity record that the new file does not hold (it holds the
    // identity it was given instead).
    bool dump_identity_left_out = false;
    // Whether the new file holds an identity record beside the dump's records.
    bool identity_added = false;
};

// The identity the new file is to have (database_identity.h), asked once the whole dump was
// read and found good, while the routine has no file open; nothing: the dump's identity
// record, if any, as it is.
using IdentityChoice = std::function<std::optional<std::string>()>;

// Builds database (beside its final name, in the current directory's terms) holding exactly
// the records of dump, and seals it; the identity that choose_identity gives takes the place of
// the dump's identity record, or is added when the dump has none. REFUSED, with the dump's own
// "line N: ..." message, when a line of the dump is bad or repeats a key; FAILED, naming
// final_shown, when the new file cannot be made, filled or sealed. progress counts the dump's
// records.
platform::Result<BuiltDatabase> build_from_dump(storage::NewDatabase& database, DumpInput& dump,
                                                const std::string& final_shown, Progress& progress,
                                                const IdentityChoice& choose_identity);

}  // namespace kv::tools
