// kvio-bench --records N [--file PATH] [--seed S] [--server SERVICE]: the indexed-file workload
// through KVIORTN, one line per phase in the floor's format. Makes a new, empty database at PATH
// first (an existing file there is removed, with its -wal, -shm and -lock companions) and leaves
// it in place, empty, at the end. With --server the database is a new table on the service's
// PostgreSQL server, linked from PATH; the table is dropped at the end.
// Exit status: 0 when every request reported what it should, 1 when any did not, 2 when the
// arguments are wrong or the database cannot be made.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/kvio_bench_options.h"
#include "bench/kvio_phases.h"
#include "storage/indexed_file.h"
#ifdef KV_SERVER_ENGINE
#include "storage/pg_connection.h"
#include "storage/server_database.h"
#endif

namespace {

constexpr int EXIT_USAGE = 2;

void remove_database(const std::string& name) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal", "-lock"}) {
        ::unlink((name + suffix).c_str());
    }
}

void report(const kv::bench::PhaseResult& result, long& failures) {
    std::printf("%s\n", kv::bench::phase_line(result).c_str());
    std::fflush(stdout);
    failures += result.failures;
}

// The name of the server table of this run.
std::string bench_table() { return "kvio_bench_" + std::to_string(::getpid()); }

bool make_database(const kv::bench::KvioBenchOptions& options) {
    if (options.server.empty()) {
        const auto made = kv::storage::create_indexed_file(options.file_name);
        if (!made) std::fprintf(stderr, "kvio-bench: %s\n", made.error().c_str());
        return static_cast<bool>(made);
    }
#ifdef KV_SERVER_ENGINE
    const auto made =
        kv::storage::create_server_database(options.file_name, {options.server, bench_table()});
    if (!made) std::fprintf(stderr, "kvio-bench: %s\n", made.message().c_str());
    return static_cast<bool>(made);
#else
    std::fprintf(stderr, "kvio-bench: built without the server engine\n");
    return false;
#endif
}

void drop_server_table(const kv::bench::KvioBenchOptions& options) {
#ifdef KV_SERVER_ENGINE
    if (options.server.empty()) return;
    kv::storage::PgConnection connection;
    if (!connection.connect(options.server).is_success()) return;
    const std::string drop = "DROP TABLE " + connection.quoted_identifier(bench_table());
    connection.run(drop.c_str(), {});
#else
    (void)options;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    const kv::bench::ParsedOptions parsed =
        kv::bench::parse_kvio_bench_options(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.ok) {
        std::fprintf(
            stderr,
            "kvio-bench: %s\nusage: kvio-bench --records N [--file PATH] [--seed S] [--server "
            "SERVICE]\n",
            parsed.error.c_str());
        return EXIT_USAGE;
    }
    const kv::bench::KvioBenchOptions& options = parsed.options;
    if (::chdir(options.directory.c_str()) != 0) {
        std::perror(("kvio-bench: " + options.directory).c_str());
        return EXIT_USAGE;
    }
    remove_database(options.file_name);
    if (!make_database(options)) return EXIT_USAGE;

    kv::bench::KvioPhases phases(options.file_name, options.records, options.seed);
    long failures = 0;
    report(phases.write(), failures);
    report(phases.read(), failures);
    report(phases.scan(), failures);
    report(phases.rewrite(), failures);
    report(phases.read_closed(), failures);
    report(phases.write_closed(), failures);
    report(phases.erase(), failures);
    drop_server_table(options);
    if (failures > 0) {
        std::fprintf(stderr, "kvio-bench: %ld requests did not report what they should\n",
                     failures);
        return 1;
    }
    return 0;
}
