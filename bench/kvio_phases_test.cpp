#include "bench/kvio_phases.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "dbio/kviortn_state.h"
#include "storage/indexed_file.h"

namespace kv::bench {
namespace {

constexpr const char* FILE_NAME = "PHASES.DAT";

// Each test runs in a new directory holding a new, empty database, with a fresh routine.
class KvioPhasesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(::getcwd(previous_.data(), previous_.size()), nullptr);
        std::string pattern = ::testing::TempDir() + "kvio-phases-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
        ASSERT_EQ(::chdir(directory_.c_str()), 0);
        dbio::reset_kviortn();
        ASSERT_TRUE(storage::create_indexed_file(FILE_NAME));
    }
    void TearDown() override {
        dbio::reset_kviortn();
        for (const char* suffix : {"", "-wal", "-shm", "-lock"}) {
            ::unlink((std::string(FILE_NAME) + suffix).c_str());
        }
        ASSERT_EQ(::chdir(previous_.data()), 0);
        ::rmdir(directory_.c_str());
    }

    // A request of this test's own, outside the phases, on the routine's shared state.
    static std::string send(const char* operation, long k) {
        BenchData buffer;
        buffer.fill(' ');
        dbio::IO_REQUEST block = dbio::blank_request();
        dbio::set_text(block.IO_FILE_NAME, FILE_NAME);
        dbio::set_record_length(block, BENCH_DATA_LENGTH);
        dbio::set_compare_start(block, 1);
        dbio::set_record_ptr(block, buffer.data());
        const BenchKey key = bench_key(k);
        std::memcpy(block.IO_KEY, key.data(), key.size());
        dbio::set_text(block.IO_FUNCTION, operation);
        KVIORTN(&block);
        return std::string(block.IO_STATUS, 4);
    }

    std::array<char, 4096> previous_{};
    std::string directory_;
};

TEST_F(KvioPhasesTest, EveryPhaseRunsCleanAndCountsItsRequests) {
    constexpr long N = 120;
    KvioPhases phases(FILE_NAME, N, 99);
    const struct {
        PhaseResult result;
        const char* name;
        long operations;
    } expected[] = {
        {phases.write(), "write", N},
        {phases.read(), "read", N},
        {phases.scan(), "scan", N},
        {phases.rewrite(), "rewrite", N},
        {phases.read_closed(), "read-closed", N / 10},
        {phases.write_closed(), "write-closed", N / 10},
        {phases.erase(), "delete", N},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.result.name, e.name);
        EXPECT_EQ(e.result.operations, e.operations);
        EXPECT_EQ(e.result.failures, 0);
        EXPECT_GT(e.result.seconds, 0.0);
    }
    // The file is closed and empty at the end.
    EXPECT_EQ(send("IOGR", 1), "NF  ");
}

TEST_F(KvioPhasesTest, ARecordMissingBehindThePhasesIsCountedAsAFailure) {
    constexpr long N = 40;
    KvioPhases phases(FILE_NAME, N, 5);
    ASSERT_EQ(phases.write().failures, 0);
    ASSERT_EQ(send("IODR", 17), "    ");
    EXPECT_EQ(phases.read().failures, 1);
    // The scan meets record 18 where it expects 17, and every record after it is one off
    // (N - 17 of them); it also counts one record fewer.
    EXPECT_EQ(phases.scan().failures, N - 17 + 1);
    // A change of a missing record writes it, so the rewrite is clean and brings it back.
    EXPECT_EQ(phases.rewrite().failures, 0);
    EXPECT_EQ(phases.erase().failures, 0);
}

TEST_F(KvioPhasesTest, ALeftOverRecordMakesTheScanFail) {
    KvioPhases phases(FILE_NAME, 10, 5);
    ASSERT_EQ(phases.write().failures, 0);
    ASSERT_EQ(send("IOAR", 11), "    ");
    EXPECT_EQ(phases.scan().failures, 2);  // record 11 is not one of the ten, and one too many
}

TEST(PhaseLine, HasTheFloorsFormat) {
    EXPECT_EQ(phase_line({"read", 1000, 0.5, 0}),
              "phase=read n=1000 seconds=0.500000 ops_per_s=2000.0");
    EXPECT_EQ(phase_line({"scan", 3, 0.0, 0}), "phase=scan n=3 seconds=0.000000 ops_per_s=0.0");
}

}  // namespace
}  // namespace kv::bench
