// A link file: a short text file that stands where the maintenance database file would be and
// names a table on a PostgreSQL server instead, so that programs that open "KV.DAT in the
// current directory" reach the server without knowing it.
//
//   kvdb server link, version 1
//   service=NAME
//   table=NAME
//
// The first line marks the file as a link of this system and gives its version. service names a
// PostgreSQL service (pg_service.conf holds where the server is and how to log in); table is the
// table's name on the server, DEFAULT_SERVER_TABLE when the line is left out. Lines end with LF
// (a CR before it is allowed); nothing else may be in the file, so a password can never be put
// in a link: credentials live in the service file, .pgpass, or the server's peer or certificate
// authentication.
//
// A link decides where every program's records go, so it is honoured only when nobody but its
// owner can have written it: the owner must be the user of the process or root, and neither its
// group nor others may write it (a symbolic link is followed; the file it leads to is the one
// looked at, through the descriptor that is read, so it cannot be swapped in between).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace kv::storage {

inline constexpr std::string_view SERVER_LINK_MARK = "kvdb server link, version ";
inline constexpr int SERVER_LINK_VERSION = 1;
// A link is a few lines; a longer file is not one.
inline constexpr std::size_t MAX_SERVER_LINK_SIZE = 1024;

struct ServerLink {
    std::string service;
    std::string table;
};

// The text of a link file for link.
std::string server_link_text(const ServerLink& link);

// Why name cannot be a service name (empty, longer than 63 bytes, a control byte, '=', '[',
// ']' or a space), or nothing.
std::optional<std::string> service_name_problem(std::string_view name);

// What reading a file as a link found.
struct LinkReading {
    enum class Kind {
        NOT_A_LINK,  // cannot be read, or does not start as a link: some other file
        LINK,        // a link of this version, honoured: link holds it
        BROKEN,      // starts as a link but is not one this program can follow (problem says why)
        REFUSED,     // a link whose owner or permissions forbid following it (problem says why)
    };
    Kind kind = Kind::NOT_A_LINK;
    ServerLink link;
    std::string problem;
};

// Reads the file at path as a link and checks whether it may be followed.
LinkReading read_server_link(const std::string& path);

// Writes a new link file at path for link: made exclusively (never replacing anything), with
// permission bits 0644, flushed to disk. ALREADY_EXISTS when path exists; FAILED with the
// reason otherwise (a file left half-written is removed).
platform::Status write_server_link(const std::string& path, const ServerLink& link);

}  // namespace kv::storage
