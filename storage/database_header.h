// A first look at a file before anything is made beside it: whether its first bytes are those
// of a maintenance database (the SQLite header, this system's application id and its format
// version), read with one read and without opening it as a database. The handler's open takes
// the two numbers from here rather than asking SQLite for them again.
//
// A file that fails this look is no maintenance database whatever the rest holds, so the
// handler refuses it ("39") before it makes a lock file beside it or lets SQLite make a log or
// an index there: a text file, another program's database or a system file is left exactly as
// it was, with nothing new beside it.
#pragma once

#include <string>

namespace kv::storage {

// True when the file at path starts with the SQLite format 3 header and carries the maintenance
// database's application id and format version. False when it does not, or cannot be read.
bool has_maintenance_database_header(const std::string& path);

}  // namespace kv::storage
