// Side files that another user put beside a database. In a directory that others may write to
// (a shared, sticky directory such as /tmp), another user can make KV.DAT-journal, or a
// KV.DAT-lock that this user may not open, before anyone of ours does; the handler then refuses
// to open KV.DAT, and in a sticky directory this user cannot remove the file either.
//
// A side file belongs to another user when its owner is neither the database file's owner nor
// root nor this user. (Files of group members who share the database are owned by those
// members, and only block an open when their permissions are wrong.)
#pragma once

#include <optional>
#include <string>

namespace kv::storage {

struct ForeignSideFile {
    std::string name;   // the side file, as database_path + suffix
    std::string owner;  // its owner's user name (or "user N")
};

// The first of the side files (-journal, -lock, -wal, -shm) of the database named name (as the
// routine is given it: in the current directory, links resolved here) that belongs to another
// user, if any. Reads only.
std::optional<ForeignSideFile> find_foreign_side_file(const std::string& name);

}  // namespace kv::storage
