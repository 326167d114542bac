#!/usr/bin/env bash
# kvdb's whole-file tools on a big database, each beside the sqlite3 shell doing the same work
# on the same file: wall time and peak memory (GNU time's maximum resident set size).
#
#   bench/tools.sh [BUILD]      BUILD: the build directory (default build), already built
#
# BENCH_TOOL_RECORDS (default 1000000) records of 1000 data bytes, made by kvbench-mkdb; the
# files, about 5 GB at 1M records, go to a new folder inside BENCH_TOOLS_DIR (default BUILD),
# removed with everything in it at the end. The pairs, run one after the other:
#   dump     kvdb dump KV.DAT > kv.dump          sqlite3 KV.DAT .dump > sq.sql
#   check    kvdb check KV.DAT                   sqlite3: PRAGMA integrity_check, every row read
#   load     kvdb load kv.dump NEW.DAT           sqlite3 new.db ".read sq.sql"
#   restore  kvdb restore kv.dump NEW.DAT        sqlite3 into a new file, then mv over the old
# The shell's side is given our settings (8 KiB pages, WAL, synchronous=NORMAL), read back from
# its file and printed. Targets: peak memory at most 64 MB; time at most 1.5x the shell's for
# dump and check, 1.1x for load and restore. Exit 1 when a program fails, not for a missed target.
set -euo pipefail

build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
bin="$top/$build/bin"
records=${BENCH_TOOL_RECORDS:-1000000}
tools_dir=${BENCH_TOOLS_DIR:-$top/$build}
settings="PRAGMA page_size=8192; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"

fail() {
    echo "tools: $*" >&2
    exit 1
}

[[ $records =~ ^[1-9][0-9]*$ ]] || fail "BENCH_TOOL_RECORDS must be a positive whole number"
command -v sqlite3 > /dev/null || fail "the sqlite3 shell is missing (apt-get install sqlite3)"
[ -x /usr/bin/time ] || fail "GNU time is missing (apt-get install time)"
for program in kvdb kvbench-mkdb; do
    [ -x "$bin/$program" ] || fail "$bin/$program is missing: build first (make build)"
done
mkdir -p "$tools_dir"
work=$(mktemp -d "$tools_dir/kv-bench-tools.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "making $records records in $work ..."
"$bin/kvbench-mkdb" "$records" KV.DAT > /dev/null

# Runs a command under GNU time, its output thrown away; prints "seconds kilobytes".
measure() {
    /usr/bin/time -f "%e %M" -o time.out "$@" > /dev/null || fail "failed: $*"
    tail -n 1 time.out
}

rows=()
# name, ours "seconds kB", theirs "seconds kB", time target
add_row() {
    rows+=("$1|$2|$3|$4")
}

ours=$(measure sh -c "'$bin/kvdb' dump KV.DAT > kv.dump")
theirs=$(measure sh -c "sqlite3 KV.DAT .dump > sq.sql")
add_row dump "$ours" "$theirs" 1.5

ours=$(measure "$bin/kvdb" check KV.DAT)
theirs=$(measure sqlite3 KV.DAT "PRAGMA integrity_check; SELECT * FROM kv_record;")
add_row check "$ours" "$theirs" 1.5

ours=$(measure "$bin/kvdb" load kv.dump NEW.DAT)
theirs=$(measure sqlite3 -cmd "$settings" sqnew.db ".read sq.sql")
add_row load "$ours" "$theirs" 1.1
shell_settings=$(sqlite3 sqnew.db "PRAGMA page_size; PRAGMA journal_mode;" | paste -sd' ')
rm -f sqnew.db*

ours=$(measure "$bin/kvdb" restore kv.dump NEW.DAT)
theirs=$(measure sh -c "sqlite3 -cmd '$settings' sqtmp.db '.read sq.sql' && mv sqtmp.db sqold.db")
add_row restore "$ours" "$theirs" 1.1

echo
echo "kvdb's tools and the sqlite3 shell, $records records, $(du -h KV.DAT | cut -f1) file"
echo "settings: ours 8192-byte pages, WAL, synchronous=NORMAL (one commit per record);"
echo "          shell page_size journal_mode read back: $shell_settings, synchronous=NORMAL (one transaction)"
printf '%-8s %10s %10s %7s %10s %10s  %s\n' tool "ours s" "shell s" ratio "ours MB" "shell MB" target
for row in "${rows[@]}"; do
    IFS='|' read -r name ours theirs target <<< "$row"
    read -r ours_s ours_kb <<< "$ours"
    read -r theirs_s theirs_kb <<< "$theirs"
    awk -v n="$name" -v os="$ours_s" -v ok="$ours_kb" -v ts="$theirs_s" -v tk="$theirs_kb" \
        -v t="$target" 'BEGIN {
        if (ts <= 0) {  # GNU time counts hundredths: too short to compare
            printf "%-8s %10.2f %10.2f %7s %10.1f %10.1f  too short to compare (more records)\n",
                n, os, ts, "-", ok / 1024, tk / 1024
            exit
        }
        ratio = os / ts
        met = (ratio <= t && ok <= 64 * 1024) ? "met" : "MISSED"
        printf "%-8s %10.2f %10.2f %6.2fx %10.1f %10.1f  time <= %.1fx, memory <= 64 MB: %s\n",
            n, os, ts, ratio, ok / 1024, tk / 1024, t, met
    }'
done
