// A restored file keeps the old file's owner, group and permission bits, so that a restore
// neither opens the file to others (a 0600 file coming back 0644) nor takes it from the users
// who share it (a group's write access, another user's ownership).
//
// Before the new file is renamed into place it is given the old file's owner and group, then
// exactly the old permission bits (so the mode is never widened). Only root may give a file to
// another user: when the owner cannot be kept (a member of the group restoring a file that
// another member owns), the group and the permission bits are kept and the new owner is said in
// a note; when the group cannot be kept either, the restore is refused.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/status.h"

namespace kv::storage {

// Gives the file new_file the owner, group and permission bits of old (a stat of the file it is
// to replace, shown to the user as shown). On success a note names the new owner when the old
// one could not be kept (no note when everything was kept); REFUSED when not even the group can
// be kept; FAILED when the new file cannot be changed.
platform::Result<platform::Notes> keep_ownership(const std::string& new_file,
                                                 const struct stat& old, const std::string& shown);

}  // namespace kv::storage
