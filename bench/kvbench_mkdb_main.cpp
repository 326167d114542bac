// kvbench-mkdb N [NAME]: makes the database the reminder is timed on, the counterpart of the
// floor's "floor mkdb NAME N": the schedule record and records 1..N (data 'D', tag k mod 10000)
// of bench_records.h, written through KVIORTN with IOOF, IOAR for each record in key order and
// IOCF. NAME (default KV.DAT, at most 30 characters) is in the current directory; a file there
// is replaced.
// Exit status: 0 done, 1 a request failed, 2 wrong arguments or the file cannot be made.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "bench/bench_records.h"
#include "bench/kvio_bench_options.h"
#include "dbio/io_request.h"
#include "storage/indexed_file.h"

namespace {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// Stores one record; true when KVIORTN reported success.
bool add_record(kv::dbio::IO_REQUEST& block, const kv::bench::BenchKey& key,
                const kv::bench::BenchData& data, std::uint16_t tag) {
    unsigned char* buffer = kv::dbio::record_ptr(block);
    std::memcpy(block.IO_KEY, key.data(), key.size());
    std::memcpy(buffer, data.data(), data.size());
    kv::dbio::set_record_tag(block, tag);
    kv::dbio::set_record_length(block, kv::bench::BENCH_DATA_LENGTH);
    kv::dbio::set_text(block.IO_FUNCTION, "IOAR");
    KVIORTN(&block);
    return kv::dbio::text_of(block.IO_STATUS) == kv::dbio::IO_STATUS_SUCCESS;
}

bool call(kv::dbio::IO_REQUEST& block, const char* operation) {
    kv::dbio::set_text(block.IO_FUNCTION, operation);
    KVIORTN(&block);
    return kv::dbio::text_of(block.IO_STATUS) == kv::dbio::IO_STATUS_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<long> count = kv::bench::parse_record_count(argc > 1 ? argv[1] : "");
    const std::string name = argc > 2 ? argv[2] : "KV.DAT";
    if (argc < 2 || argc > 3 || !count || name.empty() || name.size() > 30 ||
        name.find('/') != std::string::npos) {
        std::fprintf(stderr,
                     "usage: kvbench-mkdb N [NAME]   (N 1..99999999, NAME at most 30 "
                     "characters, in the current directory)\n");
        return EXIT_USAGE;
    }
    for (const char* suffix : {"", "-wal", "-shm", "-journal", "-lock"}) {
        ::unlink((name + suffix).c_str());
    }
    const auto made = kv::storage::create_indexed_file(name);
    if (!made) {
        std::fprintf(stderr, "kvbench-mkdb: %s\n", made.error().c_str());
        return EXIT_USAGE;
    }

    kv::bench::BenchData buffer;
    kv::dbio::IO_REQUEST block = kv::dbio::blank_request();
    kv::dbio::set_text(block.IO_FILE_NAME, name);
    kv::dbio::set_compare_start(block, 1);
    kv::dbio::set_record_ptr(block, buffer.data());

    bool ok = call(block, "IOOF") &&
              add_record(block, kv::bench::schedule_key(), kv::bench::schedule_data(), 1);
    for (long k = 1; ok && k <= *count; ++k) {
        ok = add_record(block, kv::bench::bench_key(k), kv::bench::bench_data(k, 'D'),
                        kv::bench::written_tag(k));
    }
    ok = call(block, "IOCF") && ok;
    if (!ok) {
        std::fprintf(stderr,
                     "kvbench-mkdb: a request failed (IO_STATUS \"%.4s\", IO_ERROR_CODE "
                     "\"%.4s\")\n",
                     block.IO_STATUS, block.IO_ERROR_CODE);
        return EXIT_FAILED;
    }
    return 0;
}
