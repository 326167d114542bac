// The phases of kvio-bench: the indexed-file workload sent to KVIORTN exactly as a caller sends
// it, one request block and one 1000-byte record buffer, over records 1..N of bench_records.h.
//
// In the order they are meant to run, on a database file that exists and holds no record:
//   write        IOOF, then N IOAR of new keys (data 'D', tag k mod 10000); the file stays open
//   read         N IOGR of stored keys
//   scan         IOSR at low-values (fifty 0x00 bytes), then IOGN until "NF  " (N records)
//   rewrite      N IOCR with changed data ('R') and tag (k+1 mod 10000)
//   read_closed  IOCF (not timed), then N/10 IOGR (at least 1, at most 1000), each opening and
//                closing the file itself; the file is left closed
//   write_closed N/10 IOCR (at least 1, at most 1000) with changed data ('W') on the closed
//                file, each opening and closing it, so each pays for the close's checkpoint
//   erase        IOOF (not timed), N IODR, IOCF (not timed)
// write, read, rewrite and erase visit the keys in the orders that KeyOrder gives for the seed
// (a fresh shuffle each), the orders the floor uses for the same seed; read_closed and
// write_closed draw their keys from a generator of their own, so that they leave those orders
// alone.
//
// Every request's outcome is checked: IO_STATUS, and for a read the key, record length, tag and
// the data's number and fill (the scan reads the record number from the key it gets back
// instead of formatting the key it expects). A
// request that did not report what it should counts as a failure of its phase; the phase goes
// on. Each request formats its key (and a write its data) once, inside the timed loop, as the
// floor does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bench/bench_records.h"
#include "dbio/io_request.h"

namespace kv::bench {

// The most requests the read_closed and write_closed phases send (a write on a closed file
// costs milliseconds on a disk).
inline constexpr long MAX_CLOSED_REQUESTS = 1000;

struct PhaseResult {
    std::string name;
    long operations = 0;
    double seconds = 0;
    long failures = 0;
};

// The line the floor prints for a phase: "phase=<name> n=<N> seconds=<s> ops_per_s=<r>".
std::string phase_line(const PhaseResult& result);

class KvioPhases {
  public:
    // file_name: the name the requests carry (at most 30 characters), in the current directory.
    KvioPhases(const std::string& file_name, long records, std::uint64_t seed);
    KvioPhases(const KvioPhases&) = delete;
    KvioPhases& operator=(const KvioPhases&) = delete;

    PhaseResult write();
    PhaseResult read();
    PhaseResult scan();
    PhaseResult rewrite();
    PhaseResult read_closed();
    PhaseResult write_closed();
    PhaseResult erase();

  private:
    // Sends the block to KVIORTN with the given operation code; true when IO_STATUS then is
    // the expected four characters.
    bool call(const char (&operation)[5], std::string_view expected_status);
    long closed_requests() const;
    bool store(long k, char fill, std::uint16_t tag, const char (&operation)[5]);
    bool read_back(long k, char fill, std::uint16_t tag);
    bool holds_record(const BenchKey& key, char fill, std::uint16_t tag) const;
    bool holds_written_record(long k) const;

    long records_;
    KeyOrder order_;
    KeyOrder closed_order_;
    dbio::IO_REQUEST block_;
    BenchData buffer_;
};

}  // namespace kv::bench
