/*
 * Reads the first 72 bytes with a single pread and accepts the file only when they begin with the
 * SQLite magic and carry this system's application id and format version, both stored big-endian
 * as the SQLite header stores them. A file that cannot be opened or is too short counts as no
 * match.
 */
#include "storage/database_header.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "storage/sqlite_file_format.h"

namespace kv::storage {
namespace {

constexpr char SQLITE_MAGIC[] = "SQLite format 3";  // 16 bytes with its NUL
constexpr std::size_t USER_VERSION_OFFSET = 60;
constexpr std::size_t APPLICATION_ID_OFFSET = 68;
// 68 + 4 = 72: the read ends where the application id ends, which lies past the user version.
constexpr std::size_t HEADER_BYTES_LOOKED_AT = APPLICATION_ID_OFFSET + 4;

std::uint32_t big_endian_at(const unsigned char* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

}  // namespace

bool has_maintenance_database_header(const std::string& path) {
    // O_NONBLOCK: a named pipe in the file's place must not hold the look up.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return false;
    std::array<unsigned char, HEADER_BYTES_LOOKED_AT> header{};
    const ssize_t got = ::pread(descriptor, header.data(), header.size(), 0);
    ::close(descriptor);
    // A file shorter than 72 bytes returns fewer bytes and is refused here.
    if (got != static_cast<ssize_t>(header.size())) return false;
    return std::memcmp(header.data(), SQLITE_MAGIC, sizeof SQLITE_MAGIC) == 0 &&
           big_endian_at(header.data() + APPLICATION_ID_OFFSET) ==
               static_cast<std::uint32_t>(DATABASE_APPLICATION_ID) &&
           big_endian_at(header.data() + USER_VERSION_OFFSET) ==
               static_cast<std::uint32_t>(DATABASE_FORMAT_VERSION);
}

}  // namespace kv::storage
