// The benchmark records by their formulas, and the shuffled visiting order.
#include "bench/bench_records.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "dbio/schedule_record.h"

namespace kv::bench {
namespace {

constexpr std::size_t GROUP_PREFIX_LENGTH = 10;  // "GRP" + 7 digits
constexpr std::size_t NAME_OFFSET = dbio::DB_KEY_NAME_OFFSET;
constexpr std::size_t NUMBER_DIGITS = 8;
constexpr long RECORDS_PER_GROUP = 100;

static_assert(BENCH_KEY_LENGTH == dbio::DB_KEY_LENGTH && BENCH_DATA_LENGTH == dbio::DB_DATA_MAX);
static_assert(std::is_same_v<BenchData, dbio::ScheduleBytes>, "the schedule fills a record");

constexpr std::string_view TASKS[] = {"CHANGE ENGINE OIL", "ROTATE TIRES", "REPLACE AIR FILTER",
                                      "CHECK BRAKE PADS", "FLUSH COOLANT"};

// The last `width` decimal digits of value (value >= 0), with leading zeros.
std::string low_digits(long value, int width) {
    char text[32];
    const int written = std::snprintf(text, sizeof text, "%0*ld", width, value);
    return std::string(text + (written > width ? written - width : 0));
}

template <std::size_t N>
void place(std::array<unsigned char, N>& bytes, std::size_t offset, std::string_view text) {
    std::memcpy(bytes.data() + offset, text.data(), text.size());
}

// Entry i (1..25): "TASK #ii" cut to 25 bytes, interval, due date MMDDYY, "000000".
void place_schedule_entry(BenchData& data, int i) {
    std::string text = std::string(TASKS[(i - 1) % 5]) + " #" + low_digits(i, 2);
    if (text.size() > dbio::TASK_TEXT_LENGTH) text.resize(dbio::TASK_TEXT_LENGTH);
    const std::string interval = low_digits(30 + (i * 37) % 300, 3);
    const std::string due_date = low_digits((i * 5) % 12 + 1, 2) + low_digits((i * 7) % 28 + 1, 2) +
                                 low_digits(24 + i % 3, 2);
    dbio::put_slot(data, static_cast<std::size_t>(i), {text, interval, due_date, dbio::UNSET_DATE});
}

}  // namespace

// Formatted into fixed buffers, with no string of its own: the benchmarks build one key (and
// for a write one data area) per request inside their timed loops, as the floor does, so this
// costs about what the floor's formatting costs.
BenchKey bench_key(long k) {
    BenchKey key;
    key.fill(' ');
    char digits[24];
    std::snprintf(digits, sizeof digits, "GRP%07ld", ((k - 1) / RECORDS_PER_GROUP) % 10'000'000);
    std::memcpy(key.data(), digits, GROUP_PREFIX_LENGTH);
    static_assert(GROUP_PREFIX_LENGTH <= NAME_OFFSET);
    std::snprintf(digits, sizeof digits, "%08ld", k % 100'000'000);
    std::memcpy(key.data() + NAME_OFFSET, digits, NUMBER_DIGITS);
    return key;
}

BenchData bench_data(long k, char fill) {
    BenchData data;
    data.fill(static_cast<unsigned char>(fill));
    char digits[24];
    std::snprintf(digits, sizeof digits, "%08ld", k % 100'000'000);
    std::memcpy(data.data(), digits, NUMBER_DIGITS);
    return data;
}

BenchKey schedule_key() {
    BenchKey key;
    place(key, 0, dbio::SCHEDULE_RECORD_KEY);
    return key;
}

BenchData schedule_data() {
    BenchData data;
    for (std::size_t i = 1; i <= dbio::SCHEDULE_SLOT_COUNT; ++i) {
        place_schedule_entry(data, static_cast<int>(i));
    }
    return data;
}

std::uint64_t SplitMix64::next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

KeyOrder::KeyOrder(long n, std::uint64_t seed) : random_(seed) {
    numbers_.reserve(static_cast<std::size_t>(n));
    for (long k = 1; k <= n; ++k) numbers_.push_back(k);
}

void KeyOrder::shuffle() {
    for (std::size_t i = numbers_.size(); i-- > 1;) {
        const std::size_t j = static_cast<std::size_t>(random_.next() % (i + 1));
        std::swap(numbers_[i], numbers_[j]);
    }
}

}  // namespace kv::bench
