// Record locks as open-file-description locks on single bytes of the lock file.
#include "runtime/record_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kv::runtime {
namespace {

constexpr std::uint64_t FNV_OFFSET_BASIS = 0xcbf29ce484222325ULL;
constexpr std::uint64_t FNV_PRIME = 0x100000001b3ULL;
constexpr std::uint64_t OFFSET_MASK = (std::uint64_t{1} << 62) - 1;

// The byte of the lock file that stands for key.
std::int64_t lock_offset(RecordKey key) {
    std::uint64_t hash = FNV_OFFSET_BASIS;
    for (unsigned char byte : key) {
        hash ^= byte;
        hash *= FNV_PRIME;
    }
    return static_cast<std::int64_t>(hash & OFFSET_MASK);
}

struct flock one_byte(short type, std::int64_t offset) {
    struct flock request {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = static_cast<off_t>(offset);
    request.l_len = 1;
    request.l_pid = 0;  // required for open-file-description locks
    return request;
}

}  // namespace

RecordLock::~RecordLock() { close(); }

int RecordLock::open(const std::string& lock_file_name) {
    int descriptor = ::open(lock_file_name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0) return errno;
    descriptor_ = descriptor;
    held_offset_.reset();
    return 0;
}

void RecordLock::close() {
    if (descriptor_ < 0) return;
    // Unlock before closing: a child made by fork shares the description and would otherwise
    // keep the lock alive after this close.
    if (held_offset_) unlock_byte(*held_offset_);
    held_offset_.reset();
    ::close(descriptor_);
    descriptor_ = -1;
}

std::int64_t RecordLock::offset_of(RecordKey key) {
    if (!last_key_ || !std::equal(key.begin(), key.end(), last_key_->begin())) {
        last_key_.emplace();
        std::copy(key.begin(), key.end(), last_key_->begin());
        last_offset_ = lock_offset(key);
    }
    return last_offset_;
}

RecordLock::TakeResult RecordLock::take(RecordKey key) {
    struct flock request = one_byte(F_WRLCK, offset_of(key));
    if (::fcntl(descriptor_, F_OFD_SETLK, &request) == 0) return TakeResult::TAKEN;
    if (errno == EAGAIN || errno == EACCES) return TakeResult::HELD_ELSEWHERE;
    return TakeResult::FAILED;
}

void RecordLock::hold(RecordKey key) {
    std::int64_t offset = offset_of(key);
    if (held_offset_ && *held_offset_ != offset) unlock_byte(*held_offset_);
    held_offset_ = offset;
}

void RecordLock::release_unless_held(RecordKey key) {
    std::int64_t offset = offset_of(key);
    if (held_offset_ != offset) unlock_byte(offset);
}

void RecordLock::unlock_byte(std::int64_t offset) {
    struct flock request = one_byte(F_UNLCK, offset);
    ::fcntl(descriptor_, F_OFD_SETLK, &request);
}

}  // namespace kv::runtime
