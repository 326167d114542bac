#!/usr/bin/env bash
# Runs the test suite of a built tree and prints the summary and, for each test that failed,
# its name and output; passing and skipped tests get no line of their own (ctest lists the
# skipped ones, with the reason in each test's output, at the end). VERBOSE=1 shows every line.
#
#   scripts/test.sh BUILD [CTEST OPTION...]
set -euo pipefail
build=$1
shift
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
cd "$build"

if [ -n "${VERBOSE:-}" ]; then
  exec ctest --output-on-failure -j "$jobs" "$@"
fi

set +e
ctest --output-on-failure -j "$jobs" "$@" 2>&1 | awk '
  /^Test project / { next }
  /^ +Start +[0-9]+: / { next }
  /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: .*[ .](Passed|\*\*\*Skipped) +[0-9.]+ sec$/ { next }
  { gsub(/ \.\.\.+/, " "); print; fflush() }
'
exit "${PIPESTATUS[0]}"
