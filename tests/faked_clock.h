// Runs a program with its clock fixed by libfaketime (Debian package faketime), so that the
// reminder's screen for a given date can be compared byte for byte.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace kv::tests {

// The libfaketime library to preload; a test failure when the package is missing.
inline std::string faked_clock_library() {
    for (const char* candidate : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                                  "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
                                  "/usr/lib/faketime/libfaketime.so.1"}) {
        if (access(candidate, R_OK) == 0) return candidate;
    }
    ADD_FAILURE() << "libfaketime not found: install the faketime package";
    return "";
}

// The command line that runs program with its clock at noon of date (YYYY-MM-DD). The library
// is preloaded through env rather than the faketime wrapper, which fails when standard output
// is closed.
inline std::vector<std::string> with_clock_at(const std::string& date, const std::string& program) {
    return {"/usr/bin/env", "LD_PRELOAD=" + faked_clock_library(), "FAKETIME=" + date + " 12:00:00",
            program};
}

}  // namespace kv::tests
