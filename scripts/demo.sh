#!/usr/bin/env bash
# make demo: a fresh demo directory with a KV.DAT made from the sample schedule, the reminder
# run there, and its screen shown on a UTF-8 terminal.
set -euo pipefail
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
bin="$top/$build/bin"
demo="$top/demo"

rm -rf "$demo"
mkdir -p "$demo"
cd "$demo"
"$bin/kvdb" create KV.DAT > /dev/null
"$bin/kvdb" run "$top/examples/sample-schedule.run" > /dev/null

echo "The reminder, run in $demo (its own output is code page 437 with 80-column rows;"
echo "shown here converted to UTF-8, one row per line):"
"$bin/kvautorm" > screen.cp437
status=$?
tr -d '\r\n' < screen.cp437 | fold -w 80 | iconv -f CP437 -t UTF-8
echo
echo "kvautorm exit status: $status"
