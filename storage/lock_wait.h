// The routine's bounded wait: how long an operation waits for something another program holds
// for a moment (a record lock, the file while it is being written, checkpointed or replaced)
// before it gives up with a class-9 status.
//
// Another program's hold is short in every normal case (a reminder holds the schedule record
// for a millisecond or two, a writer holds the file for one commit), so an operation that meets
// one waits it out, trying again in small steps, and fails only when the hold outlasts the
// bound. One BoundedWait serves one operation: its bound is the time it has slept.
//
// Not thread-safe; one object per operation.
#pragma once

#include <chrono>

namespace kv::storage {

// How long one operation waits, at most, for a record lock or a busy file.
inline constexpr std::chrono::milliseconds LOCK_WAIT_LIMIT{2000};

class BoundedWait {
  public:
    explicit BoundedWait(std::chrono::milliseconds limit = LOCK_WAIT_LIMIT) : limit_(limit) {}

    // Sleeps for the next step (1 ms at first, doubling up to 20 ms) and returns true, or
    // returns false at once when it has slept for the whole bound: the caller gives up.
    bool pause();

  private:
    std::chrono::milliseconds limit_;
    std::chrono::milliseconds slept_{0};
    std::chrono::milliseconds step_{0};
};

}  // namespace kv::storage
