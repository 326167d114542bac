#!/usr/bin/env bash
# Runs the test suite of a built tree and prints the summary and, for each test that failed,
# its name and output; passing and skipped tests get no line of their own. ctest lists the
# skipped ones at the end; after that list each is named with the reason it gave (the message
# of GTEST_SKIP, found in ctest's log of the run). VERBOSE=1 shows every line.
#
#   scripts/test.sh BUILD [CTEST OPTION...]
set -euo pipefail
build=$1
shift
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
cd "$build"

# Prints "  TEST: REASON" for each test that Testing/Temporary/LastTest.log records as skipped
# with a GoogleTest message, the lines between "FILE:LINE: Skipped" and "[  SKIPPED ]" joined.
skip_reasons() {
  local log=Testing/Temporary/LastTest.log
  [ -f "$log" ] || return 0
  awk '
    /^[0-9]+\/[0-9]+ Test: / { name = $3; next }
    /^[^ ].*:[0-9]+: Skipped$/ { reading = 1; reason = ""; next }
    reading && /^\[  SKIPPED \]/ {
      reading = 0
      if (!(name in seen)) reasons[++count] = "  " name ": " (reason == "" ? "(no reason given)" : reason)
      seen[name] = 1
      next
    }
    reading { reason = reason (reason == "" ? "" : " ") $0 }
    END {
      if (count > 0) print "Why they were skipped:"
      for (i = 1; i <= count; i++) print reasons[i]
    }
  ' "$log"
}

set +e
if [ -n "${VERBOSE:-}" ]; then
  ctest --output-on-failure -j "$jobs" "$@"
else
  ctest --output-on-failure -j "$jobs" "$@" 2>&1 | awk '
    /^Test project / { next }
    /^ +Start +[0-9]+: / { next }
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: .*[ .](Passed|\*\*\*Skipped) +[0-9.]+ sec$/ { next }
    { gsub(/ \.\.\.+/, " "); print; fflush() }
  '
fi
status=${PIPESTATUS[0]}
skip_reasons
exit "$status"
