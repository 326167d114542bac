// The command line of kvio-bench:
//   kvio-bench --records N [--file PATH] [--seed S] [--server SERVICE]
// N is 1..99999999 (the record numbers' 8 digits); PATH defaults to KVBENCH.DAT in the current
// directory and its last component, the name the database routine is given, is at most 30
// characters; S defaults to 12345, the floor's default, so both sides visit keys in the same
// orders. SERVICE, when given, puts the database on that PostgreSQL service's server: a new
// table, and a link to it at PATH.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv::bench {

inline constexpr long MAX_BENCH_RECORDS = 99'999'999;
inline constexpr std::uint64_t DEFAULT_BENCH_SEED = 12345;

struct KvioBenchOptions {
    long records = 0;
    std::string directory = ".";            // where the file lies
    std::string file_name = "KVBENCH.DAT";  // its name there, as IO_FILE_NAME carries it
    std::uint64_t seed = DEFAULT_BENCH_SEED;
    std::string server;  // a PostgreSQL service; empty: a local file
};

struct ParsedOptions {
    bool ok = false;
    KvioBenchOptions options;
    std::string error;  // when not ok: what is wrong, for the usage message
};

// A record count N: all decimal digits, 1..99999999. Nothing when the text is not one.
std::optional<long> parse_record_count(const std::string& text);

// Reads the arguments after the program name. Each option takes the next argument as its
// value. Fails (ok false, error set) on an unknown argument, a missing value, a number that is
// not all decimal digits or lies out of range, a missing --records, a PATH whose last
// component is empty or longer than 30 characters, or an empty SERVICE.
ParsedOptions parse_kvio_bench_options(const std::vector<std::string>& arguments);

}  // namespace kv::bench
