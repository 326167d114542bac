// Where a kvdb command finds its database. The database routine takes a file name of at most 30
// characters and looks for it in the current directory, so a FILE argument such as
// "../house/KV.DAT" is reached by making "../house" the current directory and giving the
// routine "KV.DAT". Commands read every other file they are given (schedule files, dumps)
// before they enter the database's directory, so relative names keep their meaning.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace kv::tools {

inline constexpr std::size_t ROUTINE_FILE_NAME_LENGTH = 30;
inline constexpr std::string_view DEFAULT_DATABASE_FILE = "KV.DAT";

struct DatabaseLocation {
    std::string shown;  // the FILE argument as messages show it (formats::escape_for_message)
    std::string name;   // the name inside its directory, handed to the routine
};

// A FILE argument cut at its last '/': "a/b/KV.DAT" gives "a/b" and "KV.DAT", "/KV.DAT" gives
// "/" and "KV.DAT", "KV.DAT" gives "" and "KV.DAT", "a/" gives "a" and "".
struct PathParts {
    std::string directory;
    std::string base_name;
};
PathParts split_path(std::string_view file);

// The location of file, after checking that the routine can take its base name. Messages,
// these and every other, show the names they quote with formats::escape_for_message, so that a
// name cannot act on the terminal.
// Fails when file is empty, and, naming the file, when the base name is empty (the argument
// names a directory), longer
// than 30 characters, or ends with a space (the routine drops trailing spaces).
platform::Result<DatabaseLocation> locate_database(const std::string& file);

// locate_database, then makes the file's directory the current directory.
// Fails as locate_database does, or when the directory cannot be entered (the message names it
// and the reason); the current directory is then unchanged.
platform::Result<DatabaseLocation> enter_database_directory(const std::string& file);

// For a name in the current directory that is a symbolic link whose target does not exist:
// the one message every command gives for it (what the link points to, escaped as names are,
// and what to do). Nothing for any other name.
std::optional<std::string> dangling_link_message(const DatabaseLocation& location);

}  // namespace kv::tools
