#include "storage/lock_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kv::storage {
namespace {

// O_NONBLOCK: opening a named pipe put there in place of the lock file must not wait for a
// writer; the file is refused below anyway.
constexpr int OPEN_FLAGS = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

int made_with_mode(int descriptor, mode_t mode) {
    // The umask has taken bits away; give back those of the database file.
    return ::fchmod(descriptor, mode) == 0 ? 0 : errno;
}

}  // namespace

platform::Result<OpenedLockFile> open_lock_file(const std::string& name, mode_t mode) {
    auto failed = [&name](int error) {
        return platform::Status::failed("cannot open " + name + ": " + std::strerror(error), error);
    };
    mode &= 0666;
    bool made = true;
    int opened = ::open(name.c_str(), OPEN_FLAGS | O_CREAT | O_EXCL, mode);
    if (opened < 0 && errno == EEXIST) {
        made = false;
        opened = ::open(name.c_str(), OPEN_FLAGS);
    }
    if (opened < 0) return failed(errno);
    struct stat info {};
    int error = ::fstat(opened, &info) == 0 ? 0 : errno;
    if (error == 0 && !S_ISREG(info.st_mode)) error = EINVAL;
    if (error == 0 && made) error = made_with_mode(opened, mode);
    if (error != 0) {
        ::close(opened);
        return failed(error);
    }
    return platform::Result<OpenedLockFile>::success({opened, made});
}

platform::Status lock_byte(int descriptor, short type, std::int64_t offset) {
    struct flock request {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = static_cast<off_t>(offset);
    request.l_len = 1;
    request.l_pid = 0;  // required for open-file-description locks
    if (::fcntl(descriptor, F_OFD_SETLK, &request) == 0) return platform::Status::ok();
    const int error = errno;
    if (error == EAGAIN || error == EACCES) {
        return platform::Status::in_use("another program holds the lock");
    }
    return platform::Status::failed(
        std::string("the system refused a lock: ") + std::strerror(error), error);
}

}  // namespace kv::storage
