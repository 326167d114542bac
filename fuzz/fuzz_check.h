// How a fuzz target reports a broken invariant: a message on standard error, then abort(), which
// the fuzzer records as a crash and keeps the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kv::fuzz {

[[noreturn]] inline void invariant_broken(const std::string& what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace kv::fuzz

// Checks condition; message is only built when it fails.
#define FUZZ_CHECK(condition, message)                                               \
    do {                                                                             \
        if (!(condition)) ::kv::fuzz::invariant_broken(message, __FILE__, __LINE__); \
    } while (false)
