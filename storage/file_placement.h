// Giving a finished file its final name without ever replacing a file already there, so that a
// file appears under its name complete or not at all.
#pragma once

#include <string>

namespace kv::storage {

// Renames from to to unless to exists. 0 on success (from is then gone), EEXIST when to exists
// (nothing changed), or another errno value. Where the file system cannot rename without
// replacing, a hard link is made and from removed.
int place_without_replacing(const std::string& from, const std::string& to);

}  // namespace kv::storage
