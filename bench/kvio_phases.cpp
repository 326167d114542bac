// The kvio-bench phases: timed loops of KVIORTN requests, each outcome checked.
#include "bench/kvio_phases.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "dbio/kviortn.h"

namespace kv::bench {
namespace {

// XORed into the seed so that closed_order_ shuffles differently from order_ while staying fixed
// by the seed; the closed phases then never advance order_'s sequence of shuffles.
constexpr std::uint64_t CLOSED_ORDER_SEED_MIX = 0xC105EDULL;
// A record's eight number digits sit at key bytes 16..23; the same digits open its data buffer.
constexpr std::size_t KEY_NUMBER_OFFSET = 16;
constexpr std::size_t NUMBER_DIGITS = 8;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs body(k) for each record number of numbers, timing the whole loop.
template <typename Body>
PhaseResult timed_phase(const char* name, const std::vector<long>& numbers, long count, Body body) {
    // operations is preset to count, not to the successful calls; failures grows by one for each
    // body that returns false.
    PhaseResult result{name, count, 0, 0};
    const Clock::time_point start = Clock::now();
    for (long i = 0; i < count; ++i) {
        // Only the first count entries are visited, so count must not exceed numbers.size(); the
        // closed phases pass closed_requests() here.
        if (!body(numbers[static_cast<std::size_t>(i)])) ++result.failures;
    }
    result.seconds = seconds_since(start);
    return result;
}

}  // namespace

std::string phase_line(const PhaseResult& result) {
    char line[160];
    // A zero duration gives a rate of 0 rather than a division by zero; 1000 operations in 0.5 s
    // give 2000.0.
    const double rate =
        result.seconds > 0 ? static_cast<double>(result.operations) / result.seconds : 0.0;
    std::snprintf(line, sizeof line, "phase=%s n=%ld seconds=%.6f ops_per_s=%.1f",
                  result.name.c_str(), result.operations, result.seconds, rate);
    return line;
}

KvioPhases::KvioPhases(const std::string& file_name, long records, std::uint64_t seed)
    : records_(records),
      order_(records, seed),
      closed_order_(records, seed ^ CLOSED_ORDER_SEED_MIX),
      block_(dbio::blank_request()) {
    // block_ keeps the address of buffer_ (set below), so every request reads and writes this
    // member buffer, and the object must stay where it was built.
    buffer_.fill(' ');
    dbio::set_text(block_.IO_FILE_NAME, file_name);
    dbio::set_text(block_.IO_KEY, "");
    dbio::set_record_length(block_, BENCH_DATA_LENGTH);
    dbio::set_compare_start(block_, 1);
    dbio::set_record_tag(block_, 0);
    dbio::set_record_ptr(block_, buffer_.data());
}

bool KvioPhases::call(const char (&operation)[5], std::string_view expected_status) {
    // Only the four code characters are copied, not the string's terminating NUL.
    std::memcpy(block_.IO_FUNCTION, operation, 4);
    KVIORTN(&block_);
    // All four status bytes are compared, spaces included.
    return dbio::text_of(block_.IO_STATUS) == expected_status;
}

bool KvioPhases::store(long k, char fill, std::uint16_t tag, const char (&operation)[5]) {
    const BenchKey key = bench_key(k);
    const BenchData data = bench_data(k, fill);
    std::memcpy(block_.IO_KEY, key.data(), key.size());
    std::memcpy(buffer_.data(), data.data(), data.size());
    // A read leaves in the block the length and tag the routine reported, so both are set again
    // before every store.
    dbio::set_record_length(block_, BENCH_DATA_LENGTH);
    dbio::set_record_tag(block_, tag);
    return call(operation, dbio::IO_STATUS_SUCCESS);
}

bool KvioPhases::read_back(long k, char fill, std::uint16_t tag) {
    const BenchKey key = bench_key(k);
    std::memcpy(block_.IO_KEY, key.data(), key.size());
    // The record is checked only when the read itself reported success.
    return call("IOGR", dbio::IO_STATUS_SUCCESS) && holds_record(key, fill, tag);
}

// Whether the block and buffer hold the record with this key as last stored: the key, 1000 data
// bytes, its tag, its number in the first data bytes and its fill in the last.
bool KvioPhases::holds_record(const BenchKey& key, char fill, std::uint16_t tag) const {
    return std::memcmp(block_.IO_KEY, key.data(), key.size()) == 0 &&
           dbio::record_length(block_) == BENCH_DATA_LENGTH && dbio::record_tag(block_) == tag &&
           std::memcmp(buffer_.data(), key.data() + KEY_NUMBER_OFFSET, NUMBER_DIGITS) == 0 &&
           buffer_[BENCH_DATA_LENGTH - 1] == static_cast<unsigned char>(fill);
}

// Whether the block and buffer hold record k as written, judged without formatting its key:
// the key's name digits spell k, and the length, tag, data digits and fill agree.
bool KvioPhases::holds_written_record(long k) const {
    // Parses the key's number digits; for digits "00000017", number ends as 17, and any non-digit
    // fails the check at once.
    long number = 0;
    for (std::size_t i = 0; i < NUMBER_DIGITS; ++i) {
        const unsigned char digit =
            static_cast<unsigned char>(block_.IO_KEY[KEY_NUMBER_OFFSET + i]);
        if (digit < '0' || digit > '9') return false;
        number = number * 10 + (digit - '0');
    }
    // The scan returns records in ascending key order, so the count-th record returned must be
    // record count; the data's first eight bytes must repeat the digits just parsed.
    return number == k && dbio::record_length(block_) == BENCH_DATA_LENGTH &&
           dbio::record_tag(block_) == written_tag(k) &&
           std::memcmp(buffer_.data(), block_.IO_KEY + KEY_NUMBER_OFFSET, NUMBER_DIGITS) == 0 &&
           buffer_[BENCH_DATA_LENGTH - 1] == static_cast<unsigned char>('D');
}

PhaseResult KvioPhases::write() {
    order_.shuffle();
    // Timing starts before IOOF, so the open is part of the write phase's time; it replaces the
    // seconds timed_phase measured.
    const Clock::time_point start = Clock::now();
    const bool opened = call("IOOF", dbio::IO_STATUS_SUCCESS);
    PhaseResult result = timed_phase("write", order_.numbers(), records_, [this](long k) {
        return store(k, 'D', written_tag(k), "IOAR");
    });
    result.seconds = seconds_since(start);
    if (!opened) ++result.failures;
    return result;
}

PhaseResult KvioPhases::read() {
    order_.shuffle();
    return timed_phase("read", order_.numbers(), records_,
                       [this](long k) { return read_back(k, 'D', written_tag(k)); });
}

PhaseResult KvioPhases::scan() {
    PhaseResult result{"scan", records_, 0, 0};
    const Clock::time_point start = Clock::now();
    // Fifty zero bytes sort before every key, so IOSR positions the scan ahead of record 1.
    std::memset(block_.IO_KEY, 0x00, sizeof block_.IO_KEY);
    if (!call("IOSR", dbio::IO_STATUS_SUCCESS)) ++result.failures;
    long count = 0;
    // The loop stops at the first status other than success; a mismatch at one position also
    // shifts every later one, so one missing record among 40 at number 17 gives 23 mismatches.
    while (call("IOGN", dbio::IO_STATUS_SUCCESS)) {
        ++count;
        if (!holds_written_record(count)) ++result.failures;
    }
    result.seconds = seconds_since(start);
    // Only "NF  " counts as the scan reaching the end; any other final status adds a failure.
    if (dbio::text_of(block_.IO_STATUS) != dbio::IO_STATUS_NOT_FOUND) ++result.failures;
    // A missing or extra record adds one more failure on top of the per-record mismatches.
    if (count != records_) ++result.failures;
    return result;
}

PhaseResult KvioPhases::rewrite() {
    order_.shuffle();
    return timed_phase("rewrite", order_.numbers(), records_,
                       [this](long k) { return store(k, 'R', rewritten_tag(k), "IOCR"); });
}

long KvioPhases::closed_requests() const {
    // 120 records give 12 requests, 5 give 1, 50000 give 1000.
    return std::clamp(records_ / 10, 1L, MAX_CLOSED_REQUESTS);
}

PhaseResult KvioPhases::read_closed() {
    // The close happens before timing starts and before the shuffle, so only the closed-file reads
    // are timed.
    const bool closed = call("IOCF", dbio::IO_STATUS_SUCCESS);
    closed_order_.shuffle();
    PhaseResult result =
        timed_phase("read-closed", closed_order_.numbers(), closed_requests(),
                    [this](long k) { return read_back(k, 'R', rewritten_tag(k)); });
    if (!closed) ++result.failures;
    return result;
}

PhaseResult KvioPhases::write_closed() {
    closed_order_.shuffle();
    // The tag stays rewritten_tag, so only the data fill changes to 'W'.
    return timed_phase("write-closed", closed_order_.numbers(), closed_requests(),
                       [this](long k) { return store(k, 'W', rewritten_tag(k), "IOCR"); });
}

PhaseResult KvioPhases::erase() {
    // Neither this open nor the closing IOCF is inside the timed loop, but a failure of either
    // still counts against the phase.
    const bool opened = call("IOOF", dbio::IO_STATUS_SUCCESS);
    order_.shuffle();
    PhaseResult result = timed_phase("delete", order_.numbers(), records_, [this](long k) {
        const BenchKey key = bench_key(k);
        std::memcpy(block_.IO_KEY, key.data(), key.size());
        return call("IODR", dbio::IO_STATUS_SUCCESS);
    });
    if (!opened) ++result.failures;
    // The file is left closed, as read_closed left it.
    if (!call("IOCF", dbio::IO_STATUS_SUCCESS)) ++result.failures;
    return result;
}

}  // namespace kv::bench
