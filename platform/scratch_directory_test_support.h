// A scratch directory for tests: a new, empty directory of its own, removed with everything in it
// when the object ends. Every test that needs room on the file system takes it from here.
//
// Scratch directories are made under $TMPDIR when it is set and not empty (so a run can be
// pointed at a roomy or private place), and under /tmp otherwise. A test that makes thousands of
// commits asks for PREFER_MEMORY: when TMPDIR is unset it then goes to /dev/shm, a RAM file
// system, where the machine has one that this process may write, because there the engine's
// flushes to stable storage cost nothing. What such tests check does not rest on those flushes:
// a killed process leaves its writes in the kernel's page cache either way, so only a power loss
// or a system crash could tell the two apart. TMPDIR, when set, wins for every test.
//
// Test code only. It needs no test framework, so fuzz targets use scratch_base as well.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kv::platform::testing {

enum class ScratchPlace { ANY_FILE_SYSTEM, PREFER_MEMORY };

inline constexpr const char* MEMORY_FILE_SYSTEM = "/dev/shm";
inline constexpr const char* DEFAULT_SCRATCH_BASE = "/tmp";

// The directory that new scratch directories go in, as an absolute path: $TMPDIR when it is set
// and not empty; otherwise, for PREFER_MEMORY, /dev/shm when it is a directory this process may
// write; otherwise /tmp.
inline std::filesystem::path scratch_base(ScratchPlace place = ScratchPlace::ANY_FILE_SYSTEM) {
    if (const char* chosen = ::getenv("TMPDIR"); chosen != nullptr && *chosen != '\0') {
        std::error_code ignored;
        const std::filesystem::path absolute = std::filesystem::absolute(chosen, ignored);
        return absolute.empty() ? std::filesystem::path(chosen) : absolute;
    }
    if (place == ScratchPlace::PREFER_MEMORY) {
        struct stat info {};
        if (::stat(MEMORY_FILE_SYSTEM, &info) == 0 && S_ISDIR(info.st_mode) &&
            ::access(MEMORY_FILE_SYSTEM, W_OK) == 0) {
            return MEMORY_FILE_SYSTEM;
        }
    }
    return DEFAULT_SCRATCH_BASE;
}

class ScratchDirectory {
  public:
    // Makes a new directory kv-test-XXXXXX under scratch_base(place). Throws std::runtime_error
    // naming the place and the reason when it cannot (a test then fails with that message).
    explicit ScratchDirectory(ScratchPlace place = ScratchPlace::ANY_FILE_SYSTEM) {
        const std::filesystem::path base = scratch_base(place);
        std::string pattern = (base / "kv-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a scratch directory in " + base.string() + ": " +
                                     std::strerror(errno) +
                                     " (set TMPDIR to a directory that can take one)");
        }
        path_ = pattern;
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path of name inside the directory.
    std::string file(std::string_view name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

}  // namespace kv::platform::testing
