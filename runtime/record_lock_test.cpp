// Record locks on the lock file: conflicts between openers, what releases a lock, and the
// lock file itself.
#include "runtime/record_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "runtime/indexed_file_test_support.h"

namespace kv::runtime {
namespace {

using namespace testing;
using Result = RecordLock::TakeResult;

// Two openers of one lock file in a fresh directory; each test starts with both open and no record
// held.
class RecordLockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(directory_.made());
        lock_file_ = directory_.file("KV.DAT-lock");
        // Each open makes its own description, so first_ and second_ conflict as two processes
        // would.
        ASSERT_EQ(first_.open(lock_file_, 0644), 0);
        ASSERT_EQ(second_.open(lock_file_, 0644), 0);
    }

    // Locks key as first_'s held record.
    void hold_in_first(const std::array<unsigned char, KEY_LENGTH>& key) {
        // An ASSERT here returns only from this helper, and the test body goes on.
        ASSERT_EQ(first_.take(key), Result::TAKEN);
        first_.hold(key);
    }

    TemporaryDirectory directory_;
    std::string lock_file_;
    RecordLock first_;
    RecordLock second_;
    // The tests rely on R and S mapping to different lock bytes.
    const std::array<unsigned char, KEY_LENGTH> key_r_ = key_from("R");
    const std::array<unsigned char, KEY_LENGTH> key_s_ = key_from("S");
};

TEST_F(RecordLockTest, AHeldRecordIsRefusedToOtherOpenersOnly) {
    hold_in_first(key_r_);
    EXPECT_EQ(second_.take(key_r_), Result::HELD_ELSEWHERE);
    EXPECT_EQ(first_.take(key_r_), Result::TAKEN) << "the holder may take its own lock again";
    EXPECT_EQ(second_.take(key_s_), Result::TAKEN) << "other records are free";
    // second_'s take alone keeps S locked, without hold.
    EXPECT_EQ(first_.take(key_s_), Result::HELD_ELSEWHERE);
}

TEST_F(RecordLockTest, HoldingAnotherRecordReleasesThePreviousOne) {
    hold_in_first(key_r_);
    hold_in_first(key_s_);
    // The second hold released R and made S first_'s held record.
    EXPECT_EQ(second_.take(key_r_), Result::TAKEN);
    EXPECT_EQ(second_.take(key_s_), Result::HELD_ELSEWHERE);
}

TEST_F(RecordLockTest, ATakenLockIsGivenUpUnlessItIsTheHeldRecord) {
    hold_in_first(key_r_);
    ASSERT_EQ(first_.take(key_s_), Result::TAKEN);
    EXPECT_EQ(second_.take(key_r_), Result::HELD_ELSEWHERE) << "taking S keeps R until hold";
    first_.release_unless_held(key_s_);
    EXPECT_EQ(second_.take(key_s_), Result::TAKEN);

    // Taking the held record again and giving it up leaves it locked, since release_unless_held
    // skips the held byte.
    ASSERT_EQ(first_.take(key_r_), Result::TAKEN);
    first_.release_unless_held(key_r_);
    EXPECT_EQ(second_.take(key_r_), Result::HELD_ELSEWHERE) << "R is still the held record";
}

TEST_F(RecordLockTest, CloseReleasesEvenWhenAForkedChildSharesTheDescriptor) {
    hold_in_first(key_r_);
    Pipe go;
    // The child inherits first_'s descriptor and so its description; it blocks on the pipe so the
    // description outlives the parent's close.
    ChildProcess child([&go] {
        char byte;
        go.receive(&byte, 1);  // keeps the inherited descriptor until the parent is done
        return 0;
    });
    ASSERT_TRUE(child.started());
    first_.close();
    EXPECT_FALSE(first_.is_open());
    // Only the explicit unlock in close() frees R here; the child's copy of the description is
    // still open.
    EXPECT_EQ(second_.take(key_r_), Result::TAKEN);
    go.send("x", 1);
    child.wait();
}

TEST_F(RecordLockTest, TheEndOfAProcessReleasesItsLock) {
    // A normal exit without close and a kill must both free the lock.
    for (bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "ended");
        Pipe ready;
        Pipe go;
        std::string lock_file = lock_file_;
        auto key = key_r_;
        ChildProcess child([&] {
            RecordLock own;
            if (own.open(lock_file, 0644) != 0 || own.take(key) != Result::TAKEN) return 1;
            own.hold(key);
            ready.send("r", 1);
            char byte;
            go.receive(&byte, 1);
            ::_exit(0);  // ends without closing
        });
        ASSERT_TRUE(child.started());
        char byte;
        ASSERT_TRUE(ready.receive(&byte, 1));
        EXPECT_EQ(second_.take(key_r_), Result::HELD_ELSEWHERE);
        if (killed) {
            child.kill_now();
        } else {
            go.send("x", 1);
        }
        // The child has ended before the check, so its description is gone.
        child.wait();
        EXPECT_EQ(second_.take(key_r_), Result::TAKEN);
        // Frees R for the next round's child.
        second_.release_unless_held(key_r_);
    }
}

TEST_F(RecordLockTest, LockFileIsCreatedOnceAndHoldsNoData) {
    hold_in_first(key_r_);
    hold_in_first(key_s_);
    struct stat info {};
    ASSERT_EQ(::stat(lock_file_.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // Record locks write nothing into the file.
    EXPECT_EQ(info.st_size, 0);
    // 0133 is owner execute plus group and other write and execute.
    EXPECT_EQ(info.st_mode & 0133, 0u) << "no execute bits, no write for group and others";

    RecordLock third;
    EXPECT_EQ(third.open(lock_file_, 0644), 0) << "an existing lock file is used as it is";
    // A third opener sees S, first_'s held record, as locked.
    EXPECT_EQ(third.take(key_s_), Result::HELD_ELSEWHERE);
}

TEST(RecordLockOpen, FailsWithTheSystemReasonWhenTheFileCannotBeMade) {
    TemporaryDirectory directory;
    RecordLock lock;
    // A missing parent directory gives ENOENT, and the object stays closed.
    EXPECT_EQ(lock.open(directory.file("missing/KV.DAT-lock"), 0644), ENOENT);
    EXPECT_FALSE(lock.is_open());
    EXPECT_EQ(lock.open(directory.path(), 0644), EISDIR);
    EXPECT_FALSE(lock.is_open());
}

}  // namespace
}  // namespace kv::runtime
