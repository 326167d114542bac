/*
 * Gives a newly written file the owner, group and permission bits of the file it will replace, all
 * through one descriptor opened without following a symbolic link. Owner and group are set
 * together first. On EPERM only the group is tried, and if that fails as well the result is a
 * refusal. The mode is set last, because fchown on Linux can clear the set-user-id and
 * set-group-id bits.
 */
#include "storage/kept_ownership.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kv::storage {
namespace {

std::string user_name(uid_t uid) {
    if (const passwd* entry = ::getpwuid(uid)) return entry->pw_name;
    return "user " + std::to_string(uid);
}

std::string group_name(gid_t gid) {
    if (const group* entry = ::getgrgid(gid)) return entry->gr_name;
    return "group " + std::to_string(gid);
}

platform::Status cannot(const std::string& what, int error) {
    return platform::Status::failed(what + ": " + std::strerror(error), error);
}

}  // namespace

platform::Result<platform::Notes> keep_ownership(const std::string& new_file,
                                                 const struct stat& old, const std::string& shown) {
    const int descriptor = ::open(new_file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return cannot("cannot open the new file", errno);
    platform::Notes notes;
    // Keeps the permission, set-id and sticky bits only: an st_mode of 0100640 gives 0640.
    mode_t mode = old.st_mode & 07777;
    if (::fchown(descriptor, old.st_uid, old.st_gid) != 0) {
        // A uid of -1 leaves the owner as it is, so the second fchown changes only the group. Any
        // error other than EPERM refuses without that retry, and the message is taken before close
        // can overwrite errno.
        if (errno != EPERM || ::fchown(descriptor, static_cast<uid_t>(-1), old.st_gid) != 0) {
            const std::string why = std::strerror(errno);
            ::close(descriptor);
            return platform::Status::refused(
                "the new file cannot be given the group " + group_name(old.st_gid) + " of " +
                shown + " (" + why +
                "), and the users of that group would lose their access to it");
        }
        struct stat now {};
        // The owner is read back rather than assumed. When the file already belonged to
        // old.st_uid, nothing changed hands and no note is added.
        if (::fstat(descriptor, &now) == 0 && now.st_uid != old.st_uid) {
            // A file given to another owner keeps no set-user-id bit of the old owner's.
            mode &= ~static_cast<mode_t>(S_ISUID);
            notes.push_back(shown + " now belongs to " + user_name(now.st_uid) +
                            " (it belonged to " + user_name(old.st_uid) +
                            "; only root can restore a file in another user's name); its group " +
                            group_name(old.st_gid) + " and its permissions are kept");
        }
    }
    if (::fchmod(descriptor, mode) != 0) {
        // errno is saved first because close may change it.
        const int error = errno;
        ::close(descriptor);
        return cannot("the new file cannot be given the permissions of " + shown, error);
    }
    if (::close(descriptor) != 0) return cannot("cannot close the new file", errno);
    return platform::Result<platform::Notes>::success(notes);
}

}  // namespace kv::storage
