// Record locks on the lock file: conflicts between openers, what releases a lock, and the
// lock file itself.
#include "storage/record_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "storage/indexed_file_test_support.h"

namespace kv::storage {
namespace {

using namespace testing;
using Result = RecordLock::TakeResult;

// first_ and second_ open the same lock file within one process. Because each open() makes its own
// open file description, their record locks conflict just as those of two processes would, and
// every test here relies on that.
class RecordLockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        lock_file_ = directory_.file("KV.DAT-lock");
        ASSERT_TRUE(first_.open(lock_file_, 0644));
        ASSERT_TRUE(second_.open(lock_file_, 0644));
    }

    // Locks key as first_'s held record.
    void hold_in_first(const std::array<unsigned char, KEY_LENGTH>& key) {
        // A failed take ends only this helper, since gtest's ASSERT returns from the void function
        // it is in; the calling test then fails at its own checks.
        ASSERT_EQ(first_.take(key), Result::TAKEN);
        first_.hold(key);
    }

    ScratchDirectory directory_;
    std::string lock_file_;
    RecordLock first_;
    RecordLock second_;
    const std::array<unsigned char, KEY_LENGTH> key_r_ = key_from("R");
    const std::array<unsigned char, KEY_LENGTH> key_s_ = key_from("S");
};

TEST_F(RecordLockTest, AHeldRecordIsRefusedToOtherOpenersOnly) {
    hold_in_first(key_r_);
    // second_ is refused because first_'s lock sits on R's byte under another description. A
    // description never conflicts with its own lock, so first_ asking again succeeds.
    EXPECT_EQ(second_.take(key_r_), Result::HELD_ELSEWHERE);
    EXPECT_EQ(first_.take(key_r_), Result::TAKEN) << "the holder may take its own lock again";
    EXPECT_EQ(second_.take(key_s_), Result::TAKEN) << "other records are free";
    // second_ only took S and never held it, yet S still blocks first_: a taken lock stays until
    // hold() or release_unless_held().
    EXPECT_EQ(first_.take(key_s_), Result::HELD_ELSEWHERE);
}

TEST_F(RecordLockTest, HoldingAnotherRecordReleasesThePreviousOne) {
    hold_in_first(key_r_);
    hold_in_first(key_s_);
    // hold(S) unlocked R's byte, so second_ gets it, while S stays first_'s held record.
    EXPECT_EQ(second_.take(key_r_), Result::TAKEN);
    EXPECT_EQ(second_.take(key_s_), Result::HELD_ELSEWHERE);
}

TEST_F(RecordLockTest, ATakenLockIsGivenUpUnlessItIsTheHeldRecord) {
    hold_in_first(key_r_);
    ASSERT_EQ(first_.take(key_s_), Result::TAKEN);
    EXPECT_EQ(second_.take(key_r_), Result::HELD_ELSEWHERE) << "taking S keeps R until hold";
    // S is not the held record, so this unlocks its byte and second_ can then take it.
    first_.release_unless_held(key_s_);
    EXPECT_EQ(second_.take(key_s_), Result::TAKEN);

    ASSERT_EQ(first_.take(key_r_), Result::TAKEN);
    // R is the held record, so release_unless_held leaves it locked; taking the held key again and
    // giving it up changes nothing.
    first_.release_unless_held(key_r_);
    EXPECT_EQ(second_.take(key_r_), Result::HELD_ELSEWHERE) << "R is still the held record";
}

// Closing the descriptor alone would not free the lock here, because the child's inherited copy
// keeps the description alive. close() must therefore unlock the byte explicitly.
TEST_F(RecordLockTest, CloseReleasesEvenWhenAForkedChildSharesTheDescriptor) {
    hold_in_first(key_r_);
    Pipe go;
    ChildProcess child([&go] {
        char byte;
        go.receive(&byte, 1);  // keeps the inherited descriptor until the parent is done
        return 0;
    });
    ASSERT_TRUE(child.started());
    first_.close();
    EXPECT_FALSE(first_.is_open());
    // This is checked while the child is still blocked on the pipe, so the description is still
    // shared at this point.
    EXPECT_EQ(second_.take(key_r_), Result::TAKEN);
    go.send("x", 1);
    child.wait();
}

TEST_F(RecordLockTest, TheEndOfAProcessReleasesItsLock) {
    // The body runs once with a normal _exit and once with a kill. The child never runs close() or
    // RecordLock's destructor, so in both rounds only the end of the process can release the lock.
    for (bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "ended");
        Pipe ready;
        Pipe go;
        std::string lock_file = lock_file_;
        auto key = key_r_;
        ChildProcess child([&] {
            RecordLock own;
            if (!own.open(lock_file, 0644) || own.take(key) != Result::TAKEN) return 1;
            own.hold(key);
            ready.send("r", 1);
            char byte;
            go.receive(&byte, 1);
            ::_exit(0);  // ends without closing
        });
        ASSERT_TRUE(child.started());
        char byte;
        // Waiting for ready makes sure the child holds R before second_ looks.
        ASSERT_TRUE(ready.receive(&byte, 1));
        EXPECT_EQ(second_.take(key_r_), Result::HELD_ELSEWHERE);
        if (killed) {
            child.kill_now();
        } else {
            go.send("x", 1);
        }
        child.wait();
        EXPECT_EQ(second_.take(key_r_), Result::TAKEN);
        // R is given back so that the next round starts with R free.
        second_.release_unless_held(key_r_);
    }
}

TEST_F(RecordLockTest, LockFileIsCreatedOnceAndHoldsNoData) {
    hold_in_first(key_r_);
    hold_in_first(key_s_);
    struct stat info {};
    ASSERT_EQ(::stat(lock_file_.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // The locks sit on bytes past the end of the file, so the file stays empty however many
    // records are locked.
    EXPECT_EQ(info.st_size, 0);
    // The mask 0133 covers owner execute plus write and execute for group and others, so with mode
    // 0644 asked for, only read bits and owner write may be set.
    EXPECT_EQ(info.st_mode & 0133, 0u) << "no execute bits, no write for group and others";

    RecordLock third;
    EXPECT_TRUE(third.open(lock_file_, 0644)) << "an existing lock file is used as it is";
    // S is refused to third because first_'s second hold_in_first made S its held record.
    EXPECT_EQ(third.take(key_s_), Result::HELD_ELSEWHERE);
}

// Gives every lock request to lock_byte, except that it refuses unlocks while told to.
bool unlocks_refused = false;

// The failure is returned without calling lock_byte, so the byte really stays locked, which is the
// case RecordLock must keep in mind.
platform::Status refusing_lock_call(int descriptor, short type, std::int64_t offset) {
    if (type == F_UNLCK && unlocks_refused) return platform::Status::failed("refused", ENOLCK);
    return lock_byte(descriptor, type, offset);
}

// refusing_ is an opener whose unlocks the system refuses while unlocks_refused is set;
// second_ shows which records are locked.
class RefusedRecordUnlockTest : public RecordLockTest {
  protected:
    void SetUp() override {
        RecordLockTest::SetUp();
        ASSERT_TRUE(refusing_.open(lock_file_, 0644));
    }
    // unlocks_refused is global, so it is cleared after every test, including one that stopped at
    // a failed ASSERT; later tests then get real unlocks.
    void TearDown() override { unlocks_refused = false; }

    // Whether key is locked for other openers (second_ gives a lock it gets straight back).
    bool locked_for_others(const std::array<unsigned char, KEY_LENGTH>& key) {
        const Result result = second_.take(key);
        // A byte second_ could take is handed straight back, so the probe leaves no lock behind.
        if (result == Result::TAKEN) second_.release_unless_held(key);
        return result == Result::HELD_ELSEWHERE;
    }

    RecordLock refusing_{refusing_lock_call};
    const std::array<unsigned char, KEY_LENGTH> key_t_ = key_from("T");
};

TEST_F(RefusedRecordUnlockTest, ARefusedHoldChangesNothing) {
    ASSERT_EQ(refusing_.take(key_r_), Result::TAKEN);
    ASSERT_TRUE(refusing_.hold(key_r_));
    ASSERT_EQ(refusing_.take(key_s_), Result::TAKEN);
    unlocks_refused = true;
    // Unlocking R is refused, so hold(S) fails with the refusal's errno. R stays the held record,
    // and S stays merely taken.
    EXPECT_EQ(refusing_.hold(key_s_).system_error(), ENOLCK);
    EXPECT_TRUE(refusing_.holds(key_r_));
    EXPECT_FALSE(refusing_.holds(key_s_));
    EXPECT_TRUE(locked_for_others(key_r_));
}

TEST_F(RefusedRecordUnlockTest, ARefusedReleaseIsTriedAgainAtTheNextChance) {
    ASSERT_EQ(refusing_.take(key_s_), Result::TAKEN);
    unlocks_refused = true;
    // The release fails with ENOLCK, and the byte of S stays locked and kept in mind.
    EXPECT_EQ(refusing_.release_unless_held(key_s_).system_error(), ENOLCK);
    EXPECT_TRUE(locked_for_others(key_s_)) << "the system kept the lock";
    unlocks_refused = false;
    // With unlocks allowed again, hold(R) also retries the kept unlock of S, so S is free
    // afterwards.
    ASSERT_EQ(refusing_.take(key_r_), Result::TAKEN);
    EXPECT_TRUE(refusing_.hold(key_r_));
    EXPECT_FALSE(locked_for_others(key_s_));
    EXPECT_TRUE(locked_for_others(key_r_));
}

TEST_F(RefusedRecordUnlockTest, ARefusedReleaseTakenAgainIsWantedAgain) {
    ASSERT_EQ(refusing_.take(key_s_), Result::TAKEN);
    unlocks_refused = true;
    ASSERT_EQ(refusing_.release_unless_held(key_s_).system_error(), ENOLCK);
    unlocks_refused = false;
    // Taking S again removes it from the kept unlocks. Otherwise the retry inside
    // release_unless_held(T) below would unlock the byte of the held record.
    ASSERT_EQ(refusing_.take(key_s_), Result::TAKEN);
    ASSERT_TRUE(refusing_.hold(key_s_));
    ASSERT_EQ(refusing_.take(key_t_), Result::TAKEN);
    EXPECT_TRUE(refusing_.release_unless_held(key_t_));
    EXPECT_TRUE(refusing_.holds(key_s_));
    EXPECT_TRUE(locked_for_others(key_s_)) << "the held record was given up";
}

TEST_F(RefusedRecordUnlockTest,
       CloseGivesUpARefusedReleaseEvenWhenAForkedChildSharesTheDescriptor) {
    // S's refused release is kept in mind. close() must retry it explicitly, because the forked
    // child's copy of the descriptor keeps the description, and so the lock, alive past the close.
    ASSERT_EQ(refusing_.take(key_s_), Result::TAKEN);
    unlocks_refused = true;
    ASSERT_EQ(refusing_.release_unless_held(key_s_).system_error(), ENOLCK);
    unlocks_refused = false;
    Pipe go;
    ChildProcess child([&go] {
        char byte;
        go.receive(&byte, 1);  // keeps the inherited descriptor until the parent is done
        return 0;
    });
    ASSERT_TRUE(child.started());
    EXPECT_TRUE(refusing_.close());
    EXPECT_FALSE(locked_for_others(key_s_));
    go.send("x", 1);
    child.wait();
}

TEST_F(RefusedRecordUnlockTest, CloseSaysWhenTheSystemKeepsALock) {
    ASSERT_EQ(refusing_.take(key_r_), Result::TAKEN);
    ASSERT_TRUE(refusing_.hold(key_r_));
    unlocks_refused = true;
    // close() reports the refused unlock of R but still ends up closed.
    EXPECT_EQ(refusing_.close().system_error(), ENOLCK);
    EXPECT_FALSE(refusing_.is_open());
}

TEST(RecordLockOpen, FailsWithTheSystemReasonWhenTheFileCannotBeMade) {
    ScratchDirectory directory;
    RecordLock lock;
    // Each failed open() passes the system's errno through: ENOENT for a missing directory, EISDIR
    // when the name is a directory. The object stays closed after each failure, so it can be
    // opened again.
    EXPECT_EQ(lock.open(directory.file("missing/KV.DAT-lock"), 0644).system_error(), ENOENT);
    EXPECT_FALSE(lock.is_open());
    EXPECT_EQ(lock.open(directory.path(), 0644).system_error(), EISDIR);
    EXPECT_FALSE(lock.is_open());
}

}  // namespace
}  // namespace kv::storage
