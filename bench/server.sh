#!/usr/bin/env bash
# The server engine measured: kvio-bench on a PostgreSQL table over the server's Unix socket and
# over TCP loopback, beside kvio-bench on a local file and beside pg-floor (the same statements
# through plain libpq: the floor of this engine), then the reminder's whole run on a linked
# database beside its run on a local file.
#
#   bench/server.sh [BUILD]     BUILD: the build directory (default build), already built with
#                               kvio-bench, pg-floor, kvdb and kvautorm
#
# Starts a throwaway cluster of its own (initdb + pg_ctl from /usr/lib/postgresql/*/bin, as the
# postgres user when run as root) in a scratch directory under TMPDIR, listening on its socket
# and on 127.0.0.1:BENCH_PG_PORT (default 55432), with the server's default durability
# (fsync on, synchronous_commit on: each change waits for its commit to reach the disk); stops
# and removes it at the end. N is BENCH_SERVER_RECORDS (default 2000: at a few hundred commits a
# second the changing phases take a while). Prints ops/s per phase and, for the reminder, the
# mean wall time of BENCH_REMIND_ROUNDS whole runs one after another (default 51), fork and exec
# included. About two minutes.
set -euo pipefail

build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
bin="$top/$build/bin"
records=${BENCH_SERVER_RECORDS:-2000}
port=${BENCH_PG_PORT:-55432}
rounds=${BENCH_REMIND_ROUNDS:-51}
pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$pg_bin/initdb" ] || { echo "bench/server.sh: no PostgreSQL server binaries" >&2; exit 1; }

as_server_user() {
  if [ "$(id -u)" -eq 0 ]; then setpriv --reuid=postgres --regid=postgres --clear-groups "$@"; else "$@"; fi
}

work=$(mktemp -d "${TMPDIR:-/tmp}/kv-bench-pg-XXXXXX")
chmod 755 "$work"
[ "$(id -u)" -ne 0 ] || chown postgres "$work"
cleanup() {
  as_server_user "$pg_bin/pg_ctl" -D "$work/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
as_server_user "$pg_bin/initdb" -D "$work/data" -A trust -U kvbench --no-locale -E UTF8 >"$work/initdb.log"
as_server_user "$pg_bin/pg_ctl" -D "$work/data" -l "$work/server.log" -w \
  -o "-k $work -c listen_addresses=127.0.0.1 -p $port" start >/dev/null
cat >"$work/pg_service.conf" <<SERVICES
[kvbench_socket]
host=$work
port=$port
dbname=postgres
user=kvbench
[kvbench_tcp]
host=127.0.0.1
port=$port
dbname=postgres
user=kvbench
sslmode=disable
SERVICES
export PGSERVICEFILE="$work/pg_service.conf"
files=$(mktemp -d "${TMPDIR:-/tmp}/kv-bench-files-XXXXXX")
trap 'cleanup; rm -rf "$files"' EXIT

declare -A ops
run_phases() {  # label, then the command
  local label=$1
  shift
  while IFS= read -r line; do
    local phase=${line#phase=}
    phase=${phase%% *}
    local rate=${line##*ops_per_s=}
    ops["$label/$phase"]=$rate
  done < <("$@" | grep '^phase=')
}

echo "PostgreSQL $("$pg_bin/postgres" --version | awk '{print $3}'), N = $records"
run_phases local "$bin/kvio-bench" --records "$records" --file "$files/KVBENCH.DAT"
run_phases socket "$bin/kvio-bench" --records "$records" --file "$files/KVLINK.DAT" --server kvbench_socket
run_phases tcp "$bin/kvio-bench" --records "$records" --file "$files/KVLINK2.DAT" --server kvbench_tcp
run_phases floor-socket "$bin/pg-floor" kvbench_socket "$records"
run_phases floor-tcp "$bin/pg-floor" kvbench_tcp "$records"

printf '\n%-13s %12s %12s %12s %14s %12s %10s\n' phase "local" "socket" "tcp" "floor socket" "floor tcp" "socket/floor"
for phase in write read scan rewrite read-closed write-closed delete; do
  floor=${ops["floor-socket/$phase"]:-}
  ratio=-
  [ -z "$floor" ] || ratio=$(awk -v a="${ops["socket/$phase"]}" -v b="$floor" 'BEGIN { printf "%.2f", a / b }')
  printf '%-13s %12s %12s %12s %14s %12s %10s\n' "$phase" "${ops["local/$phase"]}" \
    "${ops["socket/$phase"]}" "${ops["tcp/$phase"]}" "${floor:--}" \
    "${ops["floor-tcp/$phase"]:--}" "$ratio"
done

# The reminder's whole run: a local file and a link, each with the schedule record alone.
remind_mean() {  # directory: the mean wall time of one whole run, in ms
  (
    cd "$1"
    "$bin/kvautorm" >/dev/null  # warm-up
    local start=$EPOCHREALTIME
    for _ in $(seq "$rounds"); do "$bin/kvautorm" >/dev/null; done
    awk -v a="$start" -v b="$EPOCHREALTIME" -v n="$rounds" 'BEGIN { printf "%.2f", (b - a) * 1000 / n }'
  )
}
mkdir "$files/local" "$files/linked"
(cd "$files/local" && "$bin/kvdb" create >/dev/null &&
  "$bin/kvdb" schedule set 1 --text "Oil change" --every 90 --due +7 >/dev/null)
(cd "$files/linked" && "$bin/kvdb" create --server kvbench_socket --table kv_remind >/dev/null &&
  "$bin/kvdb" schedule set 1 --text "Oil change" --every 90 --due +7 >/dev/null)
echo
echo "kvautorm, mean of $rounds whole runs: local file $(remind_mean "$files/local") ms," \
  "linked over the socket $(remind_mean "$files/linked") ms"
