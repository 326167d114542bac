#!/usr/bin/env bash
# make demo: a fresh demo directory with a KV.DAT made from the sample schedule in examples/,
# the reminder run there and its screen shown on a UTF-8 terminal, then kvdb commands to try.
set -euo pipefail
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
bin="$top/$build/bin"
demo="$top/demo"

rm -rf "$demo"
mkdir -p "$demo"
cd "$demo"
"$bin/kvdb" create KV.DAT > /dev/null
"$bin/kvdb" schedule import ../examples/sample-schedule.txt KV.DAT > /dev/null

# kvautorm writes code page 437, each screen as one line of 80-column rows; shown here in
# UTF-8, one row per line. Its exit status is 0 whatever it shows.
echo "kvautorm in demo/, with KV.DAT made from examples/sample-schedule.txt:"
"$bin/kvautorm" > screen.cp437
tr -d '\r\n' < screen.cp437 | fold -w 80 | iconv -f CP437 -t UTF-8
echo
cat <<TRY

Try next (cd demo; export PATH=$bin:\$PATH):
  kvdb schedule show        # the schedule, with each task's next date
  kvdb upcoming --days 60   # what falls due in the coming 60 days
  kvdb --help               # every command; each has --help, and man kvdb after make install
TRY
