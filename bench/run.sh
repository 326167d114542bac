#!/usr/bin/env bash
# make bench: our programs side by side with the plain-SQLite floor, in one run, one table.
#
#   bench/run.sh [BUILD]      BUILD: the build directory (default build), already built
#
# 1. Builds the floor (floor, floor_remind, interleave) from ../shared/bench-floor into
#    BUILD/bench-floor (another place: BENCH_FLOOR_DIR=...).
# 2. Runs kvio-bench and "floor bench" with the same N and seed, alternating, BENCH_IO_ROUNDS
#    times (default 3); each phase's ops/s is the median over the rounds, its ratio the median
#    over the rounds of ours/floor within a round (steadier while the machine's load drifts). The floor is given
#    our files' page size; after the first round the page size and journal mode of both files
#    are read back with the sqlite3 shell, and each side's synchronous setting from its source
#    (it belongs to the connection, not the file). Unequal settings end the run with status 1.
# 3. Makes the two reminder databases (the schedule record and N others: kvbench-mkdb through
#    KVIORTN, "floor mkdb") and times kvautorm and floor_remind as whole processes with
#    interleave, BENCH_REMIND_ROUNDS rounds (default 101) after 5 warm-up rounds.
# 4. Prints the settings, then the table: ops/s of each phase for both and the ratio ours/floor
#    (our scan against the floor's scan1, one statement per read-next) with its target; the
#    reminder's median wall time and peak memory for both and the ratio.
# 5. Times a process that does one request (read, or rewrite one record, the file closed
#    before and after): one-request-caller through libkviortn.so against floor_one_request
#    (bench/floor_one_request.c) with interleave, BENCH_REMIND_ROUNDS rounds.
# N is BENCH_RECORDS (default 100000). Scratch files go to BUILD/bench-run, or to
# BENCH_DIR/kv-bench-run (a memory file system: BENCH_DIR=/dev/shm), and are removed as soon as
# they are measured; the raw outputs stay there.
# Exit status: 0 when every program ran clean (whatever the ratios), 1 otherwise.
set -euo pipefail

build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
bin="$top/$build/bin"
floor_src=${BENCH_FLOOR_DIR:-$top/../shared/bench-floor}
floor_bin="$top/$build/bench-floor"
# Its own folder inside BENCH_DIR, which it empties: never the folder it was given.
work=${BENCH_DIR:+$BENCH_DIR/kv-bench-run}
work=${work:-$top/$build/bench-run}
records=${BENCH_RECORDS:-100000}
io_rounds=${BENCH_IO_ROUNDS:-3}
remind_rounds=${BENCH_REMIND_ROUNDS:-101}
seed=12345
page_size=8192   # our files' page size (DATABASE_PAGE_SIZE in storage/sqlite_file_format.h)

fail() {
    echo "bench: $*" >&2
    exit 1
}

for variable in records io_rounds remind_rounds; do
    [[ ${!variable} =~ ^[1-9][0-9]*$ ]] || fail "$variable must be a positive whole number"
done
[ -f "$floor_src/floor.c" ] || fail "no floor sources in $floor_src (set BENCH_FLOOR_DIR)"
for program in kvio-bench kvbench-mkdb kvautorm; do
    [ -x "$bin/$program" ] || fail "$bin/$program is missing: build first (make build)"
done
command -v sqlite3 > /dev/null || fail "the sqlite3 shell is missing (make deps)"

# "page_size journal_mode" of a database file, as SQLite reads them from the file.
file_settings() {
    sqlite3 "$1" 'PRAGMA page_size; PRAGMA journal_mode;' | tr '\n' ' ' | sed 's/ $//'
}

# The synchronous setting a source file gives its connections: NORMAL, or "?" when it does not
# say so.
source_synchronous() {
    grep -qiE 'synchronous *= *normal' "$1" && echo NORMAL || echo "?"
}

mkdir -p "$floor_bin"
for program in floor floor_remind; do
    cc -O2 -I"$floor_src" -o "$floor_bin/$program" "$floor_src/$program.c" -lsqlite3
done
cc -O2 -o "$floor_bin/interleave" "$floor_src/interleave.c"
cc -O2 -o "$floor_bin/floor_one_request" "$top/bench/floor_one_request.c" -lsqlite3

rm -rf "$work"
mkdir -p "$work/io" "$work/remind-ours" "$work/remind-floor" "$work/one-ours" "$work/one-floor"

# --- the indexed-file workload ------------------------------------------------------------------
for round in $(seq 1 "$io_rounds"); do
    echo "bench: round $round of $io_rounds: kvio-bench and floor bench, N=$records" >&2
    "$bin/kvio-bench" --records "$records" --file "$work/io/KVBENCH.DAT" --seed "$seed" \
        > "$work/kvio-$round.txt" || fail "kvio-bench failed (see $work/kvio-$round.txt)"
    [ "$round" = 1 ] && ours_settings="$(file_settings "$work/io/KVBENCH.DAT") $(
        source_synchronous "$top/storage/sqlite_indexed_file.cpp")"
    rm -f "$work/io/"*
    "$floor_bin/floor" bench "$records" "$work/io/FLOOR.DB" "$seed" "$page_size" \
        > "$work/floor-$round.txt" || fail "floor bench failed (see $work/floor-$round.txt)"
    [ "$round" = 1 ] && floor_settings="$(file_settings "$work/io/FLOOR.DB") $(
        source_synchronous "$floor_src/floor.c")"
    rm -f "$work/io/"*
done
{
    echo "ours $ours_settings"
    echo "floor $floor_settings"
} > "$work/settings.txt"
[ "$ours_settings" = "$floor_settings" ] && [[ $ours_settings != *"?"* ]] ||
    fail "unequal settings: ours $ours_settings, floor $floor_settings"

# --- the reminder, whole process ------------------------------------------------------------------
echo "bench: making the reminder databases (schedule record + $records records)" >&2
(cd "$work/remind-ours" && "$bin/kvbench-mkdb" "$records") || fail "kvbench-mkdb failed"
(cd "$work/remind-floor" && "$floor_bin/floor" mkdb KV.DAT "$records") || fail "floor mkdb failed"
echo "bench: timing kvautorm and floor_remind, $remind_rounds rounds" >&2
"$floor_bin/interleave" -n "$remind_rounds" -w 5 \
    "ours|$work/remind-ours|$bin/kvautorm" \
    "floor|$work/remind-floor|$floor_bin/floor_remind" > "$work/interleave.txt"
rm -f "$work/remind-ours/"* "$work/remind-floor/"*

# --- one request, whole process -------------------------------------------------------------------
echo "bench: timing one request in a process of its own, $remind_rounds rounds" >&2
(cd "$work/one-ours" && "$bin/kvbench-mkdb" "$records" > /dev/null) || fail "kvbench-mkdb failed"
(cd "$work/one-floor" && "$floor_bin/floor_one_request" mkdb FLOOR.DB "$records") ||
    fail "floor_one_request mkdb failed"
"$floor_bin/interleave" -n "$remind_rounds" -w 5 \
    "ours-read|$work/one-ours|$bin/one-request-caller read KV.DAT" \
    "floor-read|$work/one-floor|$floor_bin/floor_one_request read FLOOR.DB 1" \
    "ours-write|$work/one-ours|$bin/one-request-caller write KV.DAT" \
    "floor-write|$work/one-floor|$floor_bin/floor_one_request write FLOOR.DB 1" \
    > "$work/one-request.txt"
rm -rf "$work/one-ours" "$work/one-floor"

# --- the table ------------------------------------------------------------------------------------
awk -v records="$records" -v io_rounds="$io_rounds" -v remind_rounds="$remind_rounds" \
    -v when="$(date '+%Y-%m-%d %H:%M')" '
    function median(list,    n, v, i, j, t) {
        n = split(list, v, " ")
        for (i = 2; i <= n; i++)
            for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
        return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    function verdict(ratio, limit, at_least) {
        if (at_least) return ratio >= limit ? "met" : "MISSED"
        return ratio <= limit ? "met" : "MISSED"
    }
    FILENAME ~ /\/settings\.txt$/ { side = $1; $1 = ""; settings[side] = substr($0, 2); split(settings[side], s, " "); page[side] = s[1]; journal[side] = s[2]; sync[side] = s[3]; next }
    FILENAME ~ /\/(kvio|floor)-[0-9]+\.txt$/ && /^phase=/ {
        side = FILENAME ~ /\/kvio-[0-9]+\.txt$/ ? "ours" : "floor"
        round = FILENAME; sub(/^.*-/, "", round); sub(/\.txt$/, "", round)
        split($1, p, "="); split($4, r, "=")
        rate[side, p[2]] = rate[side, p[2]] " " r[2]
        by_round[side, p[2], round] = r[2]
        next
    }
    FILENAME ~ /\/interleave\.txt$/ && ($1 == "ours" || $1 == "floor") && NF == 8 {
        wall[$1] = $3; peak[$1] = $7; fails[$1] = $8; next
    }
    FILENAME ~ /\/interleave\.txt$/ && $1 == "ours" && $2 == "/" && $3 == "floor" { paired = $5 }
    FILENAME ~ /\/one-request\.txt$/ && $1 ~ /^(ours|floor)-(read|write)$/ && NF == 8 {
        one_wall[$1] = $3; one_peak[$1] = $7; fails[$1] = $8; next
    }
    FILENAME ~ /\/one-request\.txt$/ && $2 == "/" && $1 ~ /^ours-/ && $3 == "floor-" substr($1, 6) {
        one_paired[substr($1, 6)] = $5
    }
    END {
        printf "Benchmarks of %s: N = %d records; kvio-bench and floor: median of %d rounds\n\n", when, records, io_rounds
        printf "%-24s %14s %14s\n", "Settings", "ours", "floor"
        printf "%-24s %14s %14s\n", "page_size", page["ours"], page["floor"]
        printf "%-24s %14s %14s\n", "journal_mode", journal["ours"], journal["floor"]
        printf "%-24s %14s %14s\n\n", "synchronous", sync["ours"], sync["floor"]
        printf "%-24s %14s %14s %11s  %s\n", "KVIORTN workload", "ours ops/s", "floor ops/s", "ours/floor", "target"
        n = split("write:write:0.95 read:read:0.95 scan:scan1:1.00 scan:scan:0.80 rewrite:rewrite:0.95 delete:delete:0.95", rows, " ")
        for (i = 1; i <= n; i++) {
            split(rows[i], names, ":")
            o = median(rate["ours", names[1]]); f = median(rate["floor", names[2]])
            ratios = ""
            for (round = 1; round <= io_rounds; round++)
                ratios = ratios " " by_round["ours", names[1], round] / by_round["floor", names[2], round]
            ratio = median(ratios)
            label = names[1] (names[1] == names[2] && names[1] != "scan" ? "" : " (floor " names[2] ")")
            printf "%-24s %14.1f %14.1f %11.2f  >= %s %s\n", label, o, f, ratio, names[3], verdict(ratio, names[3] + 0, 1)
        }
        n = split("read-closed write-closed", closed, " ")
        for (i = 1; i <= n; i++) {
            o = median(rate["ours", closed[i]])
            printf "%-24s %14.1f %14s %11s  (%.0f us per request)\n", closed[i], o, "-", "-", (o > 0 ? 1e6 / o : 0)
        }
        printf "\n%-24s %14s %14s %11s  %s\n", "Reminder, whole process", "kvautorm", "floor_remind", "ours/floor", "target"
        printf "%-24s %14.3f %14.3f %11.3f  <= 1.00 %s\n", "median wall ms", wall["ours"], wall["floor"], paired, verdict(paired, 1.0, 0)
        printf "%-24s %14d %14d %11.3f  <= 1.10 %s\n", "peak memory kB", peak["ours"], peak["floor"], peak["ours"] / peak["floor"], verdict(peak["ours"] / peak["floor"], 1.1, 0)
        printf "(%d rounds, run order rotating; wall ratio: median over rounds of the paired ratio)\n", remind_rounds
        printf "\n%-24s %14s %14s %11s  %s\n", "One request, process", "ours", "floor", "ours/floor", "target"
        n = split("read write", ops, " ")
        for (i = 1; i <= n; i++) {
            op = ops[i]
            printf "%-24s %14.3f %14.3f %11.3f  <= 1.10 %s\n", op " median wall ms", one_wall["ours-" op], one_wall["floor-" op], one_paired[op], verdict(one_paired[op], 1.1, 0)
        }
        printf "(one-request-caller through libkviortn.so, floor_one_request on plain SQLite; %d rounds)\n", remind_rounds
        printf "ops/s: median over the rounds; ours/floor: median over the rounds of the ratio within a round\n"
        failed = ""
        for (label in fails) if (fails[label] > 0) failed = failed " " label " " fails[label]
        if (failed != "") { printf "FAILED runs:%s\n", failed; exit 1 }
    }' "$work/settings.txt" "$work"/kvio-*.txt "$work"/floor-*.txt "$work/interleave.txt" "$work/one-request.txt"
