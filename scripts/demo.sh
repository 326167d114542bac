#!/usr/bin/env bash
# make demo: a fresh demo directory with a KV.DAT made from the sample schedule in examples/,
# the reminder run there and its screen shown on a UTF-8 terminal, then kvdb commands to try.
set -euo pipefail
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
bin="$top/$build/bin"
demo="$top/demo"
kvdb="../$build/bin/kvdb"  # its path from the demo directory

rm -rf "$demo"
mkdir -p "$demo"
cd "$demo"
"$bin/kvdb" create KV.DAT
"$bin/kvdb" schedule import ../examples/sample-schedule.txt KV.DAT
echo

echo "kvautorm, run in $demo. It writes code page 437 with each screen as one line of"
echo "80-column rows; shown here converted to UTF-8, one row per line:"
echo
status=0
"$bin/kvautorm" > screen.cp437 || status=$?
tr -d '\r\n' < screen.cp437 | fold -w 80 | iconv -f CP437 -t UTF-8
echo
echo "kvautorm exit status: $status (its raw output is in demo/screen.cp437)"
echo
cat <<TRY
Try next, in the demo directory (cd demo; kvdb is $kvdb there):
  kvdb schedule show                     # the schedule as a table, with each task's next date
  kvdb schedule set 7 --text "Clean dryer vent" --every 180 --due 04/01/26
  kvdb schedule clear 7                  # empty the slot again
  kvdb upcoming --days 60                # what falls due in the next 60 days, in date order
  kvdb schedule done 2                   # slot 2 was done today: its next date follows
  kvdb remind --date 2026-09-30          # the reminder screen on another day
  kvdb schedule export > my.txt          # the schedule as text; edit it, then:
  kvdb schedule import my.txt
  kvdb dump > backup.txt                 # every record as text; restore into a new file:
  kvdb load backup.txt COPY.DAT
  kvdb check                             # is the database in good order?
  kvdb --help                            # every command (each has --help too)
TRY
