#!/usr/bin/env bash
# Says, before anything is installed or built, what `make bench` needs, and stops at once when
# the plain-SQLite floor it compares against is not there.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
floor=$(realpath -m "${BENCH_FLOOR_DIR:-$top/../shared/bench-floor}")

cat <<NEEDS
make bench needs:
  - the floor: plain SQLite doing the same workload, as C sources (floor.c, floor_remind.c,
    interleave.c, kvsched.h), looked for in BENCH_FLOOR_DIR=$floor
    (another place: make bench BENCH_FLOOR_DIR=/path/to/bench-floor)
  - Google Benchmark, the sqlite3 shell and valgrind (installed now when missing, as root)
  - a quiet machine and several minutes; bench/README.md says what the figures mean
NEEDS
for source in floor.c floor_remind.c interleave.c kvsched.h; do
  if [ ! -f "$floor/$source" ]; then
    echo "make bench: $floor/$source is missing; set BENCH_FLOOR_DIR to the folder that holds the floor" >&2
    exit 1
  fi
done
