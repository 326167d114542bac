// A scratch directory on a RAM file system (/dev/shm) when the machine has one, otherwise
// under /tmp; removed with everything in it when the object goes.
//
// For tests that make thousands of commits: on a RAM file system the engine's flushes to
// stable storage cost nothing. What such tests check does not rest on those flushes: a killed
// process leaves its writes in the kernel's page cache either way, so only a power loss or a
// system crash could tell the two apart.
#pragma once

#include <stdlib.h>
#include <unistd.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace kv::tests {

class MemoryScratchDirectory {
public:
    MemoryScratchDirectory() {
        struct stat info {};
        const bool in_memory = ::stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) &&
                               ::access("/dev/shm", W_OK) == 0;
        std::string pattern = std::string(in_memory ? "/dev/shm" : "/tmp") + "/kv-e2e-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~MemoryScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    MemoryScratchDirectory(const MemoryScratchDirectory&) = delete;
    MemoryScratchDirectory& operator=(const MemoryScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace kv::tests
