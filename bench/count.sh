#!/usr/bin/env bash
# Instructions per request, ours and the floor's, counted by valgrind's callgrind: a steady
# comparison where wall-clock figures drift with the machine's load (they do not count the
# time spent inside system calls, which run.sh's figures include).
#
#   bench/count.sh [BUILD]      BUILD: the build directory (default build), already built
#
# N is BENCH_COUNT_RECORDS (default 10000). Runs kvio-bench and "floor bench" (the floor built
# by run.sh into BUILD/bench-floor, or built here) once each under callgrind, cutting each run
# into its phases (a profile dump before each phase), then kvautorm and floor_remind once each
# on databases of the schedule record and N others, then a process that does one request (read
# or change one record, the file closed before and after: one-request-caller through
# libkviortn.so against bench/floor_one_request.c on plain SQLite, same settings). Prints one
# table; the callgrind outputs stay in BUILD/bench-count. Needs valgrind.
# Exit status: 0 when every program ran clean, 1 otherwise.
set -euo pipefail

build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
bin="$top/$build/bin"
floor_src=${BENCH_FLOOR_DIR:-$top/../shared/bench-floor}
floor_bin="$top/$build/bench-floor"
work="$top/$build/bench-count"
records=${BENCH_COUNT_RECORDS:-10000}
seed=12345
page_size=8192

fail() {
    echo "count: $*" >&2
    exit 1
}

[[ $records =~ ^[1-9][0-9]*$ ]] || fail "BENCH_COUNT_RECORDS must be a positive whole number"
command -v valgrind > /dev/null || fail "valgrind is missing (apt-get install valgrind)"
for program in kvio-bench kvbench-mkdb kvautorm one-request-caller; do
    [ -x "$bin/$program" ] || fail "$bin/$program is missing: build first (make build)"
done
mkdir -p "$floor_bin"
for program in floor floor_remind; do
    [ -x "$floor_bin/$program" ] ||
        cc -O2 -I"$floor_src" -o "$floor_bin/$program" "$floor_src/$program.c" -lsqlite3
done
[ -x "$floor_bin/floor_one_request" ] ||
    cc -O2 -o "$floor_bin/floor_one_request" "$top/bench/floor_one_request.c" -lsqlite3

rm -rf "$work"
mkdir -p "$work/io" "$work/remind-ours" "$work/remind-floor"
callgrind() {
    local name=$1
    shift
    valgrind --tool=callgrind --callgrind-out-file="$work/$name.out" "$@"
}

echo "count: kvio-bench and floor bench under callgrind, N=$records" >&2
phases=(write read scan rewrite read_closed write_closed erase)
dumps=()
for phase in "${phases[@]}"; do dumps+=("--dump-before=kv::bench::KvioPhases::$phase()"); done
callgrind ours "${dumps[@]}" "$bin/kvio-bench" --records "$records" \
    --file "$work/io/KVBENCH.DAT" --seed "$seed" > "$work/ours.txt" 2> "$work/ours.log" ||
    fail "kvio-bench failed (see $work/ours.log)"
rm -f "$work/io/"*
# The floor's phases start and end with a call of its now(): the dumps before those calls cut
# out the phases (dump 2k is phase k).
callgrind floor --dump-before=now "$floor_bin/floor" bench "$records" "$work/io/FLOOR.DB" \
    "$seed" "$page_size" > "$work/floor.txt" 2> "$work/floor.log" ||
    fail "floor bench failed (see $work/floor.log)"
rm -f "$work/io/"*

echo "count: kvautorm and floor_remind under callgrind" >&2
(cd "$work/remind-ours" && "$bin/kvbench-mkdb" "$records" > /dev/null) || fail "kvbench-mkdb failed"
(cd "$work/remind-floor" && "$floor_bin/floor" mkdb KV.DAT "$records") || fail "floor mkdb failed"
(cd "$work/remind-ours" && callgrind remind-ours "$bin/kvautorm" > /dev/null 2> "$work/remind-ours.log") ||
    fail "kvautorm failed"
(cd "$work/remind-floor" &&
    callgrind remind-floor "$floor_bin/floor_remind" > /dev/null 2> "$work/remind-floor.log") ||
    fail "floor_remind failed"
rm -rf "$work/io" "$work/remind-ours" "$work/remind-floor"

echo "count: one request in a process of its own, ours and the floor's" >&2
mkdir -p "$work/one"
for op in read write; do
    rm -f "$work/one/"*
    (cd "$work/one" && "$bin/kvbench-mkdb" "$records" > /dev/null &&
        callgrind "one-ours-$op" "$bin/one-request-caller" "$op" KV.DAT 2> "$work/one-ours-$op.log") ||
        fail "one-request-caller $op failed (see $work/one-ours-$op.log)"
    rm -f "$work/one/"*
    (cd "$work/one" && "$floor_bin/floor_one_request" mkdb FLOOR.DB "$records" &&
        callgrind "one-floor-$op" "$floor_bin/floor_one_request" "$op" FLOOR.DB 1 \
            2> "$work/one-floor-$op.log") ||
        fail "floor_one_request $op failed (see $work/one-floor-$op.log)"
done
rm -rf "$work/one"

# The instructions of a whole process and of its dynamic loader's start (the loading and
# linking of its libraries), from a callgrind output.
process_total() {
    callgrind_annotate --inclusive=yes "$1" 2>/dev/null |
        awk '/PROGRAM TOTALS/ && !done { gsub(",", "", $1); print $1; done = 1 }'
}
loader_total() {
    callgrind_annotate --inclusive=yes "$1" 2>/dev/null |
        awk '/rtld.c:_dl_start / && !done { gsub(",", "", $1); print $1; done = 1 }'
}

# The instruction total of one profile dump.
total() {
    awk '/^totals:/ { print $2 }' "$1"
}
# The number of requests a phase line of kvio-bench or the floor reports.
requests() {
    awk -v phase="$2" '$1 == "phase=" phase { split($2, n, "="); print n[2] }' "$1"
}

{
    # ours: dump k (1..7) is the part before phase k; the final profile is the last phase.
    names=(write read scan rewrite read-closed write-closed delete)
    for k in 1 2 3 4 5 6; do
        echo "ours ${names[$((k - 1))]} $(total "$work/ours.out.$((k + 1))") $(requests "$work/ours.txt" "${names[$((k - 1))]}")"
    done
    echo "ours delete $(total "$work/ours.out") $(requests "$work/ours.txt" delete)"
    floor_names=(write read scan scan1 rewrite delete)
    for k in 1 2 3 4 5 6; do
        echo "floor ${floor_names[$((k - 1))]} $(total "$work/floor.out.$((2 * k))") $(requests "$work/floor.txt" "${floor_names[$((k - 1))]}")"
    done
    echo "remind ours $(total "$work/remind-ours.out") 1"
    echo "remind floor $(total "$work/remind-floor.out") 1"
    for op in read write; do
        for side in ours floor; do
            whole=$(process_total "$work/one-$side-$op.out")
            loader=$(loader_total "$work/one-$side-$op.out")
            echo "one $side-$op $whole ${loader:-0}"
        done
    done
} > "$work/counts.txt"

awk -v records="$records" '
    # A target on floor/ours: at most 1/limit times the floor'"'"'s instructions.
    function verdict(ratio, limit) { return sprintf(">= %.2f %s", limit, ratio >= limit ? "met" : "MISSED") }
    $1 == "ours" || $1 == "floor" { per[$1, $2] = $3 / $4; next }
    $1 == "remind" { remind[$2] = $3 }
    $1 == "one" { one[$2] = $3; loader[$2] = $4 }
    END {
        printf "Instructions per request (callgrind), N = %d records; page_size 8192, WAL, synchronous NORMAL\n\n", records
        printf "%-24s %12s %12s %12s\n", "KVIORTN workload", "ours", "floor", "floor/ours"
        n = split("write:write read:read scan:scan1 rewrite:rewrite delete:delete", rows, " ")
        for (i = 1; i <= n; i++) {
            split(rows[i], names, ":")
            o = per["ours", names[1]]; f = per["floor", names[2]]
            label = names[1] (names[1] == names[2] ? "" : " (floor " names[2] ")")
            printf "%-24s %12.0f %12.0f %12.2f\n", label, o, f, f / o
        }
        printf "%-24s %12s %12.0f\n", "(floor scan, 1 stmt)", "-", per["floor", "scan"]
        printf "%-24s %12.0f %12s\n", "read-closed", per["ours", "read-closed"], "-"
        printf "%-24s %12.0f %12s\n", "write-closed", per["ours", "write-closed"], "-"
        r = remind["floor"] / remind["ours"]
        printf "\n%-24s %12.0f %12.0f %12.2f  %s\n", "reminder, whole process", remind["ours"], remind["floor"], r, verdict(r, 1.0)
        printf "\n%-24s %12s %12s %12s  %s\n", "one-request process", "ours", "floor", "floor/ours", "target"
        split("read write", ops, " ")
        for (i = 1; i <= 2; i++) {
            o = one["ours-" ops[i]]; f = one["floor-" ops[i]]
            printf "%-24s %12.0f %12.0f %12.2f  %s\n", ops[i] ", whole process", o, f, f / o, verdict(f / o, 1 / 1.1)
            o -= loader["ours-" ops[i]]; f -= loader["floor-" ops[i]]
            printf "%-24s %12.0f %12.0f %12.2f  %s\n", ops[i] ", past loading", o, f, f / o, verdict(f / o, 1 / 1.1)
        }
        printf "(floor/ours above 1: ours executes fewer instructions; system call time is not counted)\n"
    }' "$work/counts.txt"
