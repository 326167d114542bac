#!/usr/bin/env bash
# make sanitize: builds the whole project with AddressSanitizer and UndefinedBehaviorSanitizer
# (cmake option KV_SANITIZE) into its own build directory and runs the whole test suite there.
# Any report of either sanitizer fails the test that caused it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-asan}

KV_TESTING=ON CMAKE_OPTIONS="-DKV_SANITIZE=ON ${CMAKE_OPTIONS:-}" scripts/build.sh "$build"

# Some tests preload a library into the programs they run (libfaketime, to fix the date) or
# load the routine's instrumented shared library into a program that is not (the COBOL
# caller); the sanitizer runtime then is not first in the list of libraries, which is harmless
# here, so it must not refuse to start.
export ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
scripts/test.sh "$build"
