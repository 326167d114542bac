#!/usr/bin/env bash
# make stress: runs the reliability tests (writer killed mid-write, reminder under a rewriting
# process, the reminder beside looking commands, other reminders, a writer and restores, two
# concurrent writers) with larger counts and a fresh random seed per round, round after round
# until STRESS_SECONDS (default 120) have passed, and ends with one summary line of what they
# did. Counts per round: STRESS_KILLS (200), STRESS_REMINDER_RUNS (300),
# STRESS_NEIGHBOUR_RUNS (200 per neighbourhood), STRESS_WRITER_REQUESTS (2000). A failing
# round prints its output (with the seed that repeats it as KV_STRESS_SEED) and the script
# exits 1.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${STRESS_SECONDS:-120}
export KV_STRESS_KILLS=${STRESS_KILLS:-200}
export KV_STRESS_REMINDER_RUNS=${STRESS_REMINDER_RUNS:-300}
export KV_STRESS_NEIGHBOUR_RUNS=${STRESS_NEIGHBOUR_RUNS:-200}
export KV_STRESS_WRITER_REQUESTS=${STRESS_WRITER_REQUESTS:-2000}
filter='CrashSafetyTest.*:ReminderUnderLoadTest.*:*ReminderBesideOthersTest.EveryRun*:ConcurrentWritersTest.*'

declare -A figures=()
rounds=0
started=$(date +%s)
while :; do
  rounds=$((rounds + 1))
  if ! output=$("$build/bin/e2e_tests" --gtest_filter="$filter" 2>&1); then
    echo "$output"
    echo "stress summary: FAILED in round $rounds after $(( $(date +%s) - started )) s"
    exit 1
  fi
  while IFS='=' read -r name value; do
    figures[$name]=$(( ${figures[$name]:-0} + value ))
  done < <(sed -n 's/^\[figure\] //p' <<< "$output")
  [ $(( $(date +%s) - started )) -lt "$seconds" ] || break
done

f() { echo "${figures[$1]:-0}"; }
echo "stress figures, summed over the rounds: $(for name in "${!figures[@]}"; do printf '%s=%s ' "$name" "${figures[$name]}"; done)"
echo "stress summary: $rounds rounds in $(( $(date +%s) - started )) s:" \
  "$(f kills_survived) writer kills survived ($(f kills_with_the_request_in_flight_done) of them after the request in flight had taken effect);" \
  "$(f reminder_runs_under_load) reminder runs under load ($(f reminder_runs_schedule_A) + $(f reminder_runs_schedule_B) schedules," \
  "$(f reminder_runs_no_schedule_record) no record, $(f reminder_runs_record_locked) locked);" \
  "$(f reminder_runs_beside_others) reminder runs beside $(f neighbour_rounds) rounds of other programs, each showing the task;" \
  "$(f concurrent_requests) concurrent writer requests ($(f concurrent_requests_acknowledged) acknowledged," \
  "$(f concurrent_requests_refused) refused by record locks); all checks passed"
