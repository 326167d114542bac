#include "storage/open_refusal.h"

#include "storage/guarded_connection.h"
#include "storage/side_files.h"
#include "storage/sqlite_file_format.h"
#include "storage/sqlite_indexed_file.h"

namespace kv::storage {
namespace {

// The file as an SQLite URI that opens it immutable: read without locks and without making a
// log or an index beside it, so that looking at a refused file leaves nothing behind.
std::string immutable_uri(const std::string& path) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || c == '/' || c == '.' || c == '_' ||
                           c == '-' || c == '~';
        if (plain) {
            uri += c;
        } else {
            uri += '%';
            uri += HEX[byte >> 4];
            uri += HEX[byte & 0x0F];
        }
    }
    return uri + "?immutable=1";
}

}  // namespace

std::string describe_refused_open(const std::string& name) {
    const std::string path = sqlite_path(name);
    if (const auto problem = find_side_file_problem(resolved_path(path))) {
        return problem->name + " " + problem->reason;
    }
    GuardedConnection connection(HANDLER_STATEMENT_LIMIT);
    if (!connection.open(immutable_uri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI)) {
        return "";
    }
    std::string reason;
    check_database_identity(connection.get(), &reason);
    return reason;
}

}  // namespace kv::storage
