// The files that live beside a maintenance database, and which of them the handler refuses.
//
// SQLite keeps the database's write-ahead log in NAME-wal and its shared index in NAME-shm,
// and the record locks live in NAME-lock (record_lock.h), NAME being the database's full name
// with symbolic links resolved. A maintenance database is always in write-ahead-log mode, so
// a rollback journal NAME-journal beside it can only be another program's or another
// database's: rolling it into the file would write foreign pages over ours.
//
// find_side_file_problem looks at them before the database is opened, so that the handler
// never follows a symbolic link, blocks on a named pipe or rolls in a journal that is not its
// own. (What is found can still change between the look and the open; the lock file is opened
// without following links and checked again, see lock_file.h.)
#pragma once

#include <optional>
#include <string>

namespace kv::storage {

// What is wrong beside a database, for messages: the side file's name and why.
struct SideFileProblem {
    std::string name;    // the side file, as database_path + suffix
    std::string reason;  // "is a symbolic link", "is a rollback journal ...", ...
};

// The lock file of the database at database_path (which should have its links resolved).
std::string lock_file_name(const std::string& database_path);

// The first problem among the side files of the database at database_path: one of -wal,
// -shm, -lock that exists and is not a regular file (a symbolic link, a named pipe, a
// directory, a device), or a -journal of any kind. Nothing when all is well. Reads only.
std::optional<SideFileProblem> find_side_file_problem(const std::string& database_path);

// The full name of the existing file path with every symbolic link resolved, as SQLite uses
// it for the side files; path itself when it cannot be resolved.
std::string resolved_path(const std::string& path);

}  // namespace kv::storage
