// The tests' scratch directories: where they are made ($TMPDIR first), that each is new and
// empty, that it goes with everything in it, and that one that cannot be made says where.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/scratch_directory_test_support.h"

namespace kv::platform::testing {
namespace {

namespace fs = std::filesystem;

// Sets TMPDIR (or unsets it, for nothing) for the life of the object and puts the previous value
// back afterwards.
class ScopedTmpdir {
  public:
    // The previous value is taken before any change; it stays empty when TMPDIR was unset, so the
    // destructor unsets it rather than setting it to an empty string.
    explicit ScopedTmpdir(const std::optional<std::string>& value) {
        if (const char* old = ::getenv("TMPDIR")) previous_ = old;
        if (value) {
            ::setenv("TMPDIR", value->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }
    ~ScopedTmpdir() {
        if (previous_) {
            ::setenv("TMPDIR", previous_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }
    ScopedTmpdir(const ScopedTmpdir&) = delete;
    ScopedTmpdir& operator=(const ScopedTmpdir&) = delete;

  private:
    std::optional<std::string> previous_;
};

// The same test scratch_base applies to /dev/shm, so expectations match whichever machine runs
// them.
bool writable_directory(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode) && ::access(path, W_OK) == 0;
}

TEST(ScratchDirectory, IsMadeUnderTmpdirWhateverPlaceIsAskedFor) {
    ScratchDirectory chosen;
    // Declared after chosen, so TMPDIR is restored before chosen is removed.
    const ScopedTmpdir tmpdir(chosen.path().string());
    // TMPDIR wins over PREFER_MEMORY, so both places land directly under chosen.
    for (const ScratchPlace place : {ScratchPlace::ANY_FILE_SYSTEM, ScratchPlace::PREFER_MEMORY}) {
        ScratchDirectory directory(place);
        EXPECT_EQ(directory.path().parent_path(), chosen.path());
        EXPECT_TRUE(fs::is_directory(directory.path()));
        EXPECT_TRUE(fs::is_empty(directory.path()));
    }
}

TEST(ScratchDirectory, ARelativeTmpdirIsTakenFromTheCurrentDirectory) {
    ScratchDirectory chosen;
    const fs::path previous = fs::current_path();
    // Inside chosen, the relative "room" resolves to chosen/room, which scratch_base returns as an
    // absolute path.
    fs::current_path(chosen.path());
    fs::create_directory("room");
    {
        const ScopedTmpdir tmpdir(std::string("room"));
        EXPECT_EQ(scratch_base(), chosen.path() / "room");
        ScratchDirectory directory;
        EXPECT_EQ(directory.path().parent_path(), chosen.path() / "room");
    }
    // The working directory is restored before chosen is removed, so the process never sits in a
    // deleted directory.
    fs::current_path(previous);
}

TEST(ScratchDirectory, WithoutTmpdirIsMadeInTmpOrInMemoryWhenAskedAndPossible) {
    const ScopedTmpdir tmpdir(std::nullopt);
    // Computed as scratch_base does, so the expected base is /dev/shm only where this process may
    // write there.
    const fs::path memory =
        writable_directory(MEMORY_FILE_SYSTEM) ? MEMORY_FILE_SYSTEM : DEFAULT_SCRATCH_BASE;
    const struct {
        ScratchPlace place;
        fs::path base;
    } cases[] = {
        {ScratchPlace::ANY_FILE_SYSTEM, DEFAULT_SCRATCH_BASE},
        {ScratchPlace::PREFER_MEMORY, memory},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scratch_base(c.place), c.base);
        ScratchDirectory directory(c.place);
        EXPECT_EQ(directory.path().parent_path(), c.base);
    }
    // Nested inside the unset TMPDIR; destroyed first, it restores the unset state before the
    // outer one restores the original.
    const ScopedTmpdir empty(std::string(""));
    EXPECT_EQ(scratch_base(), DEFAULT_SCRATCH_BASE) << "an empty TMPDIR counts as unset";
}

TEST(ScratchDirectory, GoesWithEverythingInIt) {
    fs::path made;
    {
        ScratchDirectory directory;
        made = directory.path();
        fs::create_directories(made / "a" / "b");
        // The temporary stream is flushed and closed at the end of the statement, before the
        // directory is removed.
        std::ofstream(directory.file("a/b/file")) << "content";
        EXPECT_EQ(directory.file("a/b/file"), (made / "a" / "b" / "file").string());
    }
    // remove_all in the destructor takes the nested directories and the file too.
    EXPECT_FALSE(fs::exists(made));
}

TEST(ScratchDirectory, ThatCannotBeMadeSaysWhere) {
    ScratchDirectory chosen;
    // TMPDIR names a path that does not exist, so mkdtemp fails and the constructor throws.
    const ScopedTmpdir tmpdir(chosen.file("missing"));
    try {
        ScratchDirectory directory;
        // Reached only when construction succeeds, which counts as a failure here.
        ADD_FAILURE() << "made " << directory.path();
    } catch (const std::runtime_error& error) {
        // Found by find, so the errno text and hint that follow the path do not matter.
        EXPECT_NE(std::string(error.what())
                      .find("cannot make a scratch directory in " + chosen.file("missing")),
                  std::string::npos)
            << error.what();
    }
}

}  // namespace
}  // namespace kv::platform::testing
