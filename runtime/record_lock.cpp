// Record locks as open-file-description locks on single bytes of the lock file.
#include "runtime/record_lock.h"

#include "runtime/lock_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kv::runtime {
namespace {

constexpr std::uint64_t FNV_OFFSET_BASIS = 0xcbf29ce484222325ULL;
constexpr std::uint64_t FNV_PRIME = 0x100000001b3ULL;
// Keeps the low 62 bits, so the cast to a signed offset is never negative.
constexpr std::uint64_t OFFSET_MASK = (std::uint64_t{1} << 62) - 1;

// The byte of the lock file that stands for key.
std::int64_t lock_offset(RecordKey key) {
    // FNV-1a: each of the key bytes is XORed in before the multiply.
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
    if (const int error = open_lock_file(lock_file_name, mode, descriptor)) return error;
    if (const int error = lock_byte(descriptor, F_RDLCK, OPENER_LOCK_OFFSET)) {
        ::close(descriptor);
        // A refused shared opener lock means another opener holds it exclusively, and that is
        // reported as EBUSY.
        return error == EAGAIN ? EBUSY : error;
    }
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
    unlock_byte(OPENER_LOCK_OFFSET);
    ::close(descriptor_);
    descriptor_ = -1;
}

std::int64_t RecordLock::offset_of(RecordKey key) {
    // A miss happens when no key is remembered or any byte differs; the key is then copied and
    // hashed once, so take(R) followed by hold(R) hashes R only once.
    if (!last_key_ || !std::equal(key.begin(), key.end(), last_key_->begin())) {
        last_key_.emplace();
        std::copy(key.begin(), key.end(), last_key_->begin());
        last_offset_ = lock_offset(key);
    }
    return last_offset_;
}

RecordLock::TakeResult RecordLock::take(RecordKey key) {
    // Taking a byte this description already locks succeeds again.
    const int error = lock_byte(descriptor_, F_WRLCK, offset_of(key));
    if (error == 0) return TakeResult::TAKEN;
    if (error == EAGAIN) return TakeResult::HELD_ELSEWHERE;
    errno = error;
    return TakeResult::FAILED;
}

void RecordLock::hold(RecordKey key) {
    std::int64_t offset = offset_of(key);
    // Unlocks the old byte only when it differs: two keys sharing a byte would otherwise lose the
    // new lock too.
    if (held_offset_ && *held_offset_ != offset) unlock_byte(*held_offset_);
    held_offset_ = offset;
}

void RecordLock::release_unless_held(RecordKey key) {
    std::int64_t offset = offset_of(key);
    // True also when nothing is held, so a lone taken lock is released.
    if (held_offset_ != offset) unlock_byte(offset);
}

bool RecordLock::holds(RecordKey key) const {
    // Hashes directly, since a const method cannot refresh the cache.
    return descriptor_ >= 0 && held_offset_ == lock_offset(key);
}

void RecordLock::unlock_byte(std::int64_t offset) {
    // The unlock's result is dropped.
    lock_byte(descriptor_, F_UNLCK, offset);
}

}  // namespace kv::runtime
