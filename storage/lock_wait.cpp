#include "storage/lock_wait.h"

#include <algorithm>
#include <thread>

namespace kv::storage {
namespace {

constexpr std::chrono::milliseconds FIRST_STEP{1};
constexpr std::chrono::milliseconds LONGEST_STEP{20};

}  // namespace

// The bound counts the time slept, not the clock: a clock that stands still or jumps (a clock
// set back, a process run under a faked clock) can neither end the wait early nor make it
// endless.
bool BoundedWait::pause() {
    if (slept_ >= limit_) return false;
    step_ = step_.count() == 0 ? FIRST_STEP : std::min(step_ * 2, LONGEST_STEP);
    const std::chrono::milliseconds sleep = std::min(step_, limit_ - slept_);
    std::this_thread::sleep_for(sleep);
    slept_ += sleep;
    return true;
}

}  // namespace kv::storage
