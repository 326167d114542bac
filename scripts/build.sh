#!/usr/bin/env bash
# Configures the build directory and builds the given targets (all when none is given),
# printing one line per program or library linked and every compiler message; the rest of the
# build's output (directory changes, progress lines) is left out. VERBOSE=1 shows it all.
#
#   scripts/build.sh BUILD [TARGET...]
#
# Settings from the environment: KV_TESTING=ON configures the tests (BUILD_TESTING),
# KV_BENCHMARKS=ON the benchmarks, KV_WERROR=ON makes warnings errors; a setting left unset
# keeps what the build directory was configured with. CMAKE_OPTIONS="-DX=Y ..." adds options.
set -euo pipefail
build=$1
shift
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
verbose=${VERBOSE:-}

settings=()
[ -z "${KV_TESTING:-}" ] || settings+=("-DBUILD_TESTING=$KV_TESTING")
[ -z "${KV_BENCHMARKS:-}" ] || settings+=("-DKV_BENCH=$KV_BENCHMARKS")
[ -z "${KV_WERROR:-}" ] || settings+=("-DKV_WERROR=$KV_WERROR")

# shellcheck disable=SC2086  # CMAKE_OPTIONS is a list of words
if ! cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${settings[@]}" ${CMAKE_OPTIONS:-} \
    > "$build.configure.log" 2>&1; then
  cat "$build.configure.log"
  exit 1
fi
[ -z "$verbose" ] || cat "$build.configure.log"

targets=()
for target in "$@"; do targets+=(--target "$target"); done

if [ -n "$verbose" ]; then
  exec cmake --build "$build" -j "$jobs" "${targets[@]}"
fi

unset VERBOSE  # cmake --build turns verbose when it is set at all, even empty
set +e
cmake --build "$build" -j "$jobs" "${targets[@]}" 2>&1 | awk '
  /^make(\[[0-9]+\])?: (Entering|Leaving) directory/ { next }
  /^\[ *[0-9]+%\] (Building|Built target|Scanning|Generating) / { next }
  /^Consolidate compiler generated dependencies/ { next }
  /^\[ *[0-9]+%\] Linking / { n = split($NF, path, "/"); print "  built " path[n]; fflush(); next }
  { print; fflush() }
'
status=${PIPESTATUS[0]}
exit "$status"
