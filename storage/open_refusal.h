// Why the handler refuses to open a file, in words, for programs that tell a user what to do.
// The handler itself reports only a status ("38": a side file, "39": not a maintenance
// database); this looks again at what made it refuse.
#pragma once

#include <string>

namespace kv::storage {

// For a file whose open gave "38" or "39": the side file that is refused and why ("KV.DAT-wal
// is a symbolic link, not a regular file"), or why the file is not a maintenance database
// ("it holds a trigger named t that does not belong to a maintenance database"). Empty when
// nothing more can be said. Reads only, opening the file immutable (no log or index is made
// beside it); nothing stored in the file runs.
std::string describe_refused_open(const std::string& name);

}  // namespace kv::storage
