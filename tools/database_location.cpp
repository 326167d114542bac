/*
 * Checks a database file name against what the database routine accepts, splits it into directory
 * and base name, and changes into that directory so the routine is given only the base name.
 * enter_database_directory validates the name before it calls chdir, so a refused name never
 * changes the working directory.
 */
#include "tools/database_location.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "formats/byte_escape.h"

namespace kv::tools {

// Splits at the last slash: "house/KV.DAT" gives "house" and "KV.DAT", "/KV.DAT" gives "/", a name
// without a slash gives an empty directory, and "house/" gives an empty base name.
PathParts split_path(std::string_view file) {
    const std::size_t slash = file.rfind('/');
    if (slash == std::string_view::npos) return {"", std::string(file)};
    const std::string directory = slash == 0 ? "/" : std::string(file.substr(0, slash));
    return {directory, std::string(file.substr(slash + 1))};
}

platform::Result<DatabaseLocation> locate_database(const std::string& file) {
    using Result = platform::Result<DatabaseLocation>;
    const std::string base_name = split_path(file).base_name;
    const std::string shown = formats::escape_for_message(file);
    const std::string shown_base_name = formats::escape_for_message(base_name);
    // The checks run in this order, so an empty name is reported before the directory, length and
    // trailing-space checks are made.
    if (file.empty()) {
        return Result::failure("the database file's name is empty; give one, for example " +
                               std::string(DEFAULT_DATABASE_FILE));
    }
    if (base_name.empty()) {
        return Result::failure(shown +
                               " names a directory; give the database file's name, "
                               "for example " +
                               shown + (file.ends_with('/') ? "" : "/") +
                               std::string(DEFAULT_DATABASE_FILE));
    }
    // Only the base name is limited; the directory part is not counted.
    if (base_name.size() > ROUTINE_FILE_NAME_LENGTH) {
        return Result::failure("the file name " + shown_base_name + " is " +
                               std::to_string(base_name.size()) +
                               " characters long; the database routine takes names of at most " +
                               std::to_string(ROUTINE_FILE_NAME_LENGTH) +
                               " characters: rename the file or choose a shorter name");
    }
    if (base_name.back() == ' ') {
        return Result::failure("the file name \"" + shown_base_name +
                               "\" ends with a space, which the database routine cannot "
                               "take: rename the file");
    }
    return Result::success({shown, base_name});
}

platform::Result<DatabaseLocation> enter_database_directory(const std::string& file) {
    auto location = locate_database(file);
    if (!location) return location;
    const std::string directory = split_path(file).directory;
    // An empty directory means the current one, so no chdir is made. A successful chdir changes
    // the working directory for the whole process, and later relative names resolve from there.
    if (!directory.empty() && ::chdir(directory.c_str()) != 0) {
        return platform::Result<DatabaseLocation>::failure(
            "cannot enter the directory " + formats::escape_for_message(directory) + " of " +
            location.value().shown + ": " + std::strerror(errno) + "; check the path");
    }
    return location;
}

std::optional<std::string> dangling_link_message(const DatabaseLocation& location) {
    struct stat link {};
    struct stat target {};
    if (::lstat(location.name.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return std::nullopt;
    // Reports only a link whose target is missing; a target that exists, or any other stat
    // failure, gives nothing.
    if (::stat(location.name.c_str(), &target) == 0 || errno != ENOENT) return std::nullopt;
    // readlink writes no terminating NUL and may truncate, so the buffer is one byte longer than
    // the link's size. A failed readlink leaves the target shown as empty.
    std::string pointed(static_cast<std::size_t>(link.st_size) + 1, '\0');
    const ssize_t length = ::readlink(location.name.c_str(), pointed.data(), pointed.size());
    pointed.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return location.shown + " is a symbolic link to " + formats::escape_for_message(pointed) +
           ", which does not exist; point the link at a database, or remove it (rm " +
           location.shown + ") and make a new database with: kvdb create " + location.shown;
}

}  // namespace kv::tools
