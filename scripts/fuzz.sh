#!/usr/bin/env bash
# make fuzz: builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/, runs each for FUZZ_SECONDS (default 30)
# starting from its corpus in fuzz/corpus/<target>/, and ends with one summary line.
# New inputs the fuzzer finds go to build-fuzz/corpus/<target>/, never into the repository;
# an input that breaks an invariant is kept as build-fuzz/artifacts/<target>-crash-*.
# Exit status 1 when a target failed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${FUZZ_BUILD:-build-fuzz}
seconds=${FUZZ_SECONDS:-30}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
targets=(schedule_evaluation kviortn request_script schedule_text)

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S fuzz -B "$build" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    > "$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
fi
cmake --build "$build" -j "$jobs"

mkdir -p "$build/artifacts"
total_runs=0
failed=()
started=$(date +%s)
for target in "${targets[@]}"; do
  work="$root/$build/corpus/$target"
  log="$root/$build/$target.log"
  mkdir -p "$work"
  # Absolute paths: a target may change its working directory.
  status=0
  "$root/$build/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$root/$build/artifacts/$target-" \
    "$work" "$root/fuzz/corpus/$target" > "$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  runs=${runs:-0}
  total_runs=$((total_runs + runs))
  if [ "$status" -ne 0 ]; then
    failed+=("$target")
    echo "fuzz $target: FAILED after $runs executions (exit $status); see $log"
    grep -E 'invariant broken|ERROR: |SUMMARY: ' "$log" | head -5 || true
  else
    echo "fuzz $target: $runs executions in ${seconds} s, corpus $(ls "$work" | wc -l) inputs, no failure"
  fi
done
elapsed=$(( $(date +%s) - started ))
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz summary: ${#targets[@]} targets, $total_runs executions in $elapsed s; FAILED: ${failed[*]}"
  exit 1
fi
echo "fuzz summary: ${#targets[@]} targets, $total_runs executions in $elapsed s, no failures"
