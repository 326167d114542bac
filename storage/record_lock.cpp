// Record locks as open-file-description locks on single bytes of the lock file.
#include "storage/record_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "storage/lock_file.h"

namespace kv::storage {
namespace {

constexpr std::uint64_t FNV_OFFSET_BASIS = 0xcbf29ce484222325ULL;
constexpr std::uint64_t FNV_PRIME = 0x100000001b3ULL;
constexpr std::uint64_t OFFSET_MASK = (std::uint64_t{1} << 62) - 1;

// The byte of the lock file that stands for key: FNV-1a taken over the key eight bytes at a
// time (then the two left over), so a 50-byte key costs seven steps instead of fifty.
std::int64_t lock_offset(RecordKey key) {
    std::uint64_t hash = FNV_OFFSET_BASIS;
    std::size_t at = 0;
    for (; at + sizeof(std::uint64_t) <= key.size(); at += sizeof(std::uint64_t)) {
        std::uint64_t word;
        std::memcpy(&word, key.data() + at, sizeof word);
        hash ^= word;
        hash *= FNV_PRIME;
    }
    for (; at < key.size(); ++at) {
        hash ^= key[at];
        hash *= FNV_PRIME;
    }
    // The last multiplication leaves the low bits weakly mixed: fold the high half in.
    hash ^= hash >> 32;
    return static_cast<std::int64_t>(hash & OFFSET_MASK);
}

}  // namespace

RecordLock::~RecordLock() { close(); }

platform::Status RecordLock::open(const std::string& lock_file_name, mode_t mode) {
    platform::Result<OpenedLockFile> opened = open_lock_file(lock_file_name, mode);
    if (!opened) return opened.status();
    const OpenedLockFile file = opened.value();
    if (platform::Status shared = lock_byte(file.descriptor, F_RDLCK, OPENER_LOCK_OFFSET);
        !shared) {
        ::close(file.descriptor);
        return shared;
    }
    descriptor_ = file.descriptor;
    name_ = lock_file_name;
    made_file_ = file.made;
    held_offset_.reset();
    return platform::Status::ok();
}

void RecordLock::close_removing_lock_file_made() {
    if (descriptor_ < 0) return;
    // Only while no other opener has the file open: the exclusive opener lock says so, and
    // keeps newcomers waiting until the name is gone.
    if (made_file_ && lock_byte(descriptor_, F_WRLCK, OPENER_LOCK_OFFSET)) {
        ::unlink(name_.c_str());
    }
    close();
}

platform::Status RecordLock::close() {
    if (descriptor_ < 0) return platform::Status::ok();
    // Unlock before closing: a child made by fork shares the description and would otherwise
    // keep the lock alive after this close.
    platform::Status refused = retry_kept_unlocks();
    if (held_offset_) {
        platform::Status released = unlock_byte(*held_offset_);
        if (refused) refused = std::move(released);
    }
    held_offset_.reset();
    kept_unlocks_.clear();
    platform::Status opener = lock_byte(descriptor_, F_UNLCK, OPENER_LOCK_OFFSET);
    if (refused) refused = std::move(opener);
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
    const platform::Status taken = lock_call_(descriptor_, F_WRLCK, offset);
    if (taken) {
        // Wanted again: no longer one to give up.
        if (!kept_unlocks_.empty()) std::erase(kept_unlocks_, offset);
        return TakeResult::TAKEN;
    }
    if (taken.code() == platform::Status::Code::IN_USE) return TakeResult::HELD_ELSEWHERE;
    return TakeResult::FAILED;
}

platform::Status RecordLock::hold(RecordKey key) {
    const std::int64_t offset = offset_of(key);
    retry_kept_unlocks();
    if (held_offset_ && *held_offset_ != offset) {
        if (platform::Status released = unlock_byte(*held_offset_); !released) return released;
    }
    held_offset_ = offset;
    return platform::Status::ok();
}

platform::Status RecordLock::release_unless_held(RecordKey key) {
    const std::int64_t offset = offset_of(key);
    retry_kept_unlocks();
    if (held_offset_ == offset) return platform::Status::ok();
    return unlock_or_keep(offset);
}

bool RecordLock::holds(RecordKey key) const {
    return descriptor_ >= 0 && held_offset_ == lock_offset(key);
}

platform::Status RecordLock::unlock_byte(std::int64_t offset) {
    return lock_call_(descriptor_, F_UNLCK, offset);
}

platform::Status RecordLock::unlock_or_keep(std::int64_t offset) {
    platform::Status released = unlock_byte(offset);
    if (!released) kept_unlocks_.push_back(offset);
    return released;
}

platform::Status RecordLock::retry_kept_unlocks() {
    platform::Status refused;
    std::erase_if(kept_unlocks_, [&](std::int64_t offset) {
        platform::Status released = unlock_byte(offset);
        if (released) return true;
        refused = std::move(released);
        return false;
    });
    return refused;
}

}  // namespace kv::storage
