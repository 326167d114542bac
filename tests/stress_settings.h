// How hard the reliability tests push. `make test` runs them with small counts so the suite
// stays quick; `make stress` (scripts/stress.sh) raises the counts through environment
// variables and collects the figures the tests report.
//
//   KV_STRESS_KILLS           writer processes killed by the crash test
//   KV_STRESS_REMINDER_RUNS   reminder runs while the schedule record is rewritten
//   KV_STRESS_NEIGHBOUR_RUNS  reminder runs beside each set of other programs
//   KV_STRESS_WRITER_REQUESTS requests of each of the two concurrent writers
//   KV_STRESS_SEED            seed of the random choices (otherwise a fresh one per run)
//
// A test reports each figure as one line "[figure] NAME=VALUE" on standard output.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <string_view>

namespace kv::tests {

// The count named by variable, or quick_count when it is unset or not a positive number.
inline long stress_count(const char* variable, long quick_count) {
    const char* text = std::getenv(variable);
    if (text == nullptr) return quick_count;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value > 0 ? value : quick_count;
}

// The seed for a test's random choices: KV_STRESS_SEED when set, otherwise a fresh one.
// Tests put it in their failure messages so a failing run can be repeated.
inline std::uint64_t stress_seed() {
    const char* text = std::getenv("KV_STRESS_SEED");
    if (text != nullptr && *text != '\0') return std::strtoull(text, nullptr, 10);
    std::random_device device;
    return (std::uint64_t{device()} << 32) | device();
}

inline void report_figure(std::string_view name, long value) {
    std::cout << "[figure] " << name << "=" << value << std::endl;
}

}  // namespace kv::tests
