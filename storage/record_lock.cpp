// Record locks as open-file-description locks on single bytes of the lock file.
#include "storage/record_lock.h"

#include "storage/lock_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kv::storage {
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

}  // namespace

RecordLock::~RecordLock() { close(); }

int RecordLock::open(const std::string& lock_file_name, mode_t mode) {
    int descriptor = -1;
    bool made = false;
    if (const int error = open_lock_file(lock_file_name, mode, descriptor, &made)) return error;
    if (const int error = lock_byte(descriptor, F_RDLCK, OPENER_LOCK_OFFSET)) {
        ::close(descriptor);
        return error == EAGAIN ? EBUSY : error;
    }
    descriptor_ = descriptor;
    name_ = lock_file_name;
    made_file_ = made;
    held_offset_.reset();
    return 0;
}

void RecordLock::close_removing_lock_file_made() {
    if (descriptor_ < 0) return;
    // Only while no other opener has the file open: the exclusive opener lock says so, and
    // keeps newcomers waiting until the name is gone.
    if (made_file_ && lock_byte(descriptor_, F_WRLCK, OPENER_LOCK_OFFSET) == 0) {
        ::unlink(name_.c_str());
    }
    close();
}

int RecordLock::close() {
    if (descriptor_ < 0) return 0;
    // Unlock before closing: a child made by fork shares the description and would otherwise
    // keep the lock alive after this close.
    int refused = retry_kept_unlocks();
    if (held_offset_) {
        const int error = unlock_byte(*held_offset_);
        if (refused == 0) refused = error;
    }
    held_offset_.reset();
    kept_unlocks_.clear();
    const int opener_error = lock_byte(descriptor_, F_UNLCK, OPENER_LOCK_OFFSET);
    if (refused == 0) refused = opener_error;
    ::close(descriptor_);
    descriptor_ = -1;
    return refused;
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
    const std::int64_t offset = offset_of(key);
    const int error = lock_call_(descriptor_, F_WRLCK, offset);
    if (error == 0) {
        // Wanted again: no longer one to give up.
        if (!kept_unlocks_.empty()) std::erase(kept_unlocks_, offset);
        return TakeResult::TAKEN;
    }
    if (error == EAGAIN) return TakeResult::HELD_ELSEWHERE;
    errno = error;
    return TakeResult::FAILED;
}

int RecordLock::hold(RecordKey key) {
    const std::int64_t offset = offset_of(key);
    retry_kept_unlocks();
    if (held_offset_ && *held_offset_ != offset) {
        if (const int error = unlock_byte(*held_offset_)) return error;
    }
    held_offset_ = offset;
    return 0;
}

int RecordLock::release_unless_held(RecordKey key) {
    const std::int64_t offset = offset_of(key);
    retry_kept_unlocks();
    if (held_offset_ == offset) return 0;
    return unlock_or_keep(offset);
}

bool RecordLock::holds(RecordKey key) const {
    return descriptor_ >= 0 && held_offset_ == lock_offset(key);
}

int RecordLock::unlock_byte(std::int64_t offset) {
    return lock_call_(descriptor_, F_UNLCK, offset);
}

int RecordLock::unlock_or_keep(std::int64_t offset) {
    const int error = unlock_byte(offset);
    if (error != 0) kept_unlocks_.push_back(offset);
    return error;
}

int RecordLock::retry_kept_unlocks() {
    int refused = 0;
    std::erase_if(kept_unlocks_, [&](std::int64_t offset) {
        const int error = unlock_byte(offset);
        if (error != 0) refused = error;
        return error == 0;
    });
    return refused;
}

}  // namespace kv::storage
