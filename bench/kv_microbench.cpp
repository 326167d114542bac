// kv-microbench: the in-process pieces of a reminder run, timed with Google Benchmark:
//   EvaluateSchedule      the schedule evaluation of the 25-entry benchmark schedule record
//   WriteReminderScreen   building the reminder screen image for three message lines and
//                         writing it to a console that throws the bytes away
//   ReadByKeyOnOpenFile   one IOGR of a random stored key on a file that IOOF opened, the file
//                         holding the schedule record and 10,000 others
// The database is made in a new directory under $TMPDIR (or /tmp), removed at the end.
// Google Benchmark's own options apply (--benchmark_filter, --benchmark_repetitions, ...).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/bench_records.h"
#include "dbio/io_request.h"
#include "platform/console.h"
#include "platform/system_date.h"
#include "reminder/evaluate_schedule.h"
#include "reminder/screens.h"
#include "storage/indexed_file.h"

namespace {

constexpr long DATABASE_RECORDS = 10'000;
constexpr const char* DATABASE_NAME = "KV.DAT";
const kv::platform::CalendarDate TODAY{2026, 12, 12};

// A console that discards what it is given.
class NullConsole final : public kv::platform::Console {
  public:
    std::size_t bytes_put = 0;

  protected:
    void put(std::string_view bytes) override {
        benchmark::DoNotOptimize(bytes.data());
        bytes_put += bytes.size();
    }
};

// A caller of KVIORTN with its request block and record buffer.
struct Caller {
    kv::bench::BenchData buffer{};
    kv::dbio::IO_REQUEST block = kv::dbio::blank_request();

    Caller() {
        kv::dbio::set_text(block.IO_FILE_NAME, DATABASE_NAME);
        kv::dbio::set_compare_start(block, 1);
        kv::dbio::set_record_length(block, kv::bench::BENCH_DATA_LENGTH);
        kv::dbio::set_record_ptr(block, buffer.data());
    }
    bool call(const char* operation) {
        kv::dbio::set_text(block.IO_FUNCTION, operation);
        KVIORTN(&block);
        return kv::dbio::text_of(block.IO_STATUS) == kv::dbio::IO_STATUS_SUCCESS;
    }
    bool add(const kv::bench::BenchKey& key, const kv::bench::BenchData& data) {
        std::memcpy(block.IO_KEY, key.data(), key.size());
        buffer = data;
        kv::dbio::set_record_length(block, kv::bench::BENCH_DATA_LENGTH);
        return call("IOAR");
    }
};

Caller& caller() {
    static Caller instance;
    return instance;
}

void EvaluateSchedule(benchmark::State& state) {
    const kv::bench::BenchData record = kv::bench::schedule_data();
    for (auto _ : state) {
        kv::reminder::MessageLines lines =
            kv::reminder::EVALUATE_SCHEDULE(TODAY, kv::reminder::ScheduleRecord(record));
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(EvaluateSchedule);

void WriteReminderScreen(benchmark::State& state) {
    const kv::bench::BenchData record = kv::bench::schedule_data();
    const kv::reminder::MessageLines lines =
        kv::reminder::EVALUATE_SCHEDULE(TODAY, kv::reminder::ScheduleRecord(record));
    NullConsole console;
    for (auto _ : state) {
        kv::reminder::write_reminder_screen(console, lines);
    }
    benchmark::DoNotOptimize(console.bytes_put);
}
BENCHMARK(WriteReminderScreen);

void ReadByKeyOnOpenFile(benchmark::State& state) {
    Caller& reader = caller();
    kv::bench::KeyOrder order(DATABASE_RECORDS, 12345);
    order.shuffle();
    std::size_t next = 0;
    for (auto _ : state) {
        const kv::bench::BenchKey key = kv::bench::bench_key(order.numbers()[next]);
        next = (next + 1) % order.numbers().size();
        std::memcpy(reader.block.IO_KEY, key.data(), key.size());
        if (!reader.call("IOGR")) {
            state.SkipWithError("IOGR did not find a stored record");
            break;
        }
    }
}
BENCHMARK(ReadByKeyOnOpenFile);

// A new directory under $TMPDIR (or /tmp), made the current directory; empty on failure.
std::string enter_new_directory() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kv-microbench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return "";
    if (::chdir(pattern.c_str()) != 0) {
        ::rmdir(pattern.c_str());
        return "";
    }
    return pattern;
}

// Makes the database in the current directory and leaves it open; true when every request
// succeeded.
bool make_database() {
    if (!kv::storage::create_indexed_file(DATABASE_NAME)) return false;
    Caller& writer = caller();
    bool ok =
        writer.call("IOOF") && writer.add(kv::bench::schedule_key(), kv::bench::schedule_data());
    for (long k = 1; ok && k <= DATABASE_RECORDS; ++k) {
        ok = writer.add(kv::bench::bench_key(k), kv::bench::bench_data(k, 'D'));
    }
    return ok;
}

void remove_database(const std::string& directory) {
    caller().call("IOCF");
    for (const char* suffix : {"", "-wal", "-shm", "-journal", "-lock"}) {
        ::unlink((std::string(DATABASE_NAME) + suffix).c_str());
    }
    if (::chdir("/") == 0) ::rmdir(directory.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const std::string directory = enter_new_directory();
    if (directory.empty()) {
        std::fprintf(stderr, "kv-microbench: cannot make a directory for the database\n");
        return 1;
    }
    if (!make_database()) {
        std::fprintf(stderr, "kv-microbench: cannot make the benchmark database\n");
        remove_database(directory);
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    remove_database(directory);
    return 0;
}
