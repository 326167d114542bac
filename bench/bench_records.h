// The records that the benchmarks store, and the random orders they visit them in.
//
// Both this project's benchmarks and the plain-SQLite floor they are compared with hold the
// same bytes, made by the same fixed formulas:
//   record k (k >= 1):  key  = "GRP" + 7 digits of (k-1)/100, spaces to 16 bytes, then 8 digits
//                              of k, then 26 spaces (50 bytes); key order is numeric order of k
//                       data = 1000 bytes of a fill character, the first 8 replaced by the
//                              8 digits of k
//   the schedule record: key  = 16 spaces, "SETUP", 29 spaces
//                        data = 25 entries of 40 bytes: task text (25), interval (3), due date
//                               MMDDYY (6), "000000"
// Record numbers run from 1 to 99,999,999 (8 digits).
//
// KeyOrder shuffles 1..N with splitmix64 and Fisher-Yates, the generator and walk the floor
// uses, so that one seed gives both sides the same order of keys in every phase.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv::bench {

inline constexpr std::size_t BENCH_KEY_LENGTH = 50;
inline constexpr std::size_t BENCH_DATA_LENGTH = 1000;

using BenchKey = std::array<unsigned char, BENCH_KEY_LENGTH>;
using BenchData = std::array<unsigned char, BENCH_DATA_LENGTH>;

// The key of record k (k >= 1).
BenchKey bench_key(long k);

// The data of record k: fill, with the 8 digits of k in the first 8 bytes.
BenchData bench_data(long k, char fill);

// The tag that record k is written with, and the tag a rewrite gives it.
inline std::uint16_t written_tag(long k) { return static_cast<std::uint16_t>(k % 10000); }
inline std::uint16_t rewritten_tag(long k) { return static_cast<std::uint16_t>((k + 1) % 10000); }

// The key and data of the schedule record.
BenchKey schedule_key();
BenchData schedule_data();

// splitmix64: a fast, reproducible source of 64-bit numbers.
class SplitMix64 {
  public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();

  private:
    std::uint64_t state_;
};

// The record numbers 1..n, reshuffled on demand.
class KeyOrder {
  public:
    KeyOrder(long n, std::uint64_t seed);

    // Puts the numbers into a new random order (each call draws from the same generator).
    void shuffle();
    const std::vector<long>& numbers() const { return numbers_; }

  private:
    std::vector<long> numbers_;
    SplitMix64 random_;
};

}  // namespace kv::bench
