// A value made in place in static storage and never destroyed.
//
// A static object of ordinary kind is destroyed at exit, in the reverse order of its
// construction among the exit handlers, so a handler registered before it was made runs after
// it is gone. A NeverDestroyed<T> has no destructor at all: its value stays usable by every exit
// handler and every static destructor of the process, until the process ends. What the value
// holds is reclaimed by the end of the process (memory, descriptors, locks); anything the
// value must do before that is the owner's to arrange (std::atexit, say).
#pragma once

#include <new>
#include <utility>

namespace kv::platform {

template <typename T>
class NeverDestroyed {
  public:
    template <typename... Args>
    explicit NeverDestroyed(Args&&... args) {
        ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
    }
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;

    T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }

  private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace kv::platform
