// A look at a maintenance database with SQLite itself, for `kvdb check`: SQLite's own integrity
// check and every stored row as it stands, read past the database routine, so that rows the
// routine cannot read are found and named too. This is the one place in kvdb that reads the
// SQLite file directly; it opens the file read-only and changes nothing.
#pragma once

#include <string>
#include <vector>

#include "formats/parse_result.h"
#include "tools/record_check.h"

namespace kv::tools {

// The lines of `PRAGMA integrity_check` on the file name (in the current directory): empty when
// SQLite reports "ok", else each problem it reports.
// Fails, with SQLite's message, when the file cannot be opened or the check cannot run.
formats::Parsed<std::vector<std::string>> sqlite_integrity_problems(const std::string& name);

// Every row of the file's record table, in key order, with the types the values are stored as.
// Fails, with SQLite's message, when the file cannot be opened or read.
formats::Parsed<std::vector<StoredRow>> stored_rows(const std::string& name);

}  // namespace kv::tools
