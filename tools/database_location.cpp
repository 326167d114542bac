#include "tools/database_location.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kv::tools {

PathParts split_path(std::string_view file) {
    const std::size_t slash = file.rfind('/');
    if (slash == std::string_view::npos) return {"", std::string(file)};
    const std::string directory = slash == 0 ? "/" : std::string(file.substr(0, slash));
    return {directory, std::string(file.substr(slash + 1))};
}

formats::Parsed<DatabaseLocation> locate_database(const std::string& file) {
    using Result = formats::Parsed<DatabaseLocation>;
    const std::string base_name = split_path(file).base_name;
    if (base_name.empty()) {
        return Result::failure(file +
                               " names a directory; give the database file's name, "
                               "for example " +
                               file + (file.ends_with('/') ? "" : "/") +
                               std::string(DEFAULT_DATABASE_FILE));
    }
    if (base_name.size() > ROUTINE_FILE_NAME_LENGTH) {
        return Result::failure("the file name " + base_name + " is " +
                               std::to_string(base_name.size()) +
                               " characters long; the database routine takes names of at most " +
                               std::to_string(ROUTINE_FILE_NAME_LENGTH) +
                               " characters: rename the file or choose a shorter name");
    }
    if (base_name.back() == ' ') {
        return Result::failure("the file name \"" + base_name +
                               "\" ends with a space, which the database routine cannot "
                               "take: rename the file");
    }
    return Result::success({file, base_name});
}

formats::Parsed<DatabaseLocation> enter_database_directory(const std::string& file) {
    auto location = locate_database(file);
    if (!location) return location;
    const std::string directory = split_path(file).directory;
    if (!directory.empty() && ::chdir(directory.c_str()) != 0) {
        return formats::Parsed<DatabaseLocation>::failure(
            "cannot enter the directory " + directory + " of " + file + ": " +
            std::strerror(errno) + "; check the path");
    }
    return location;
}

}  // namespace kv::tools
