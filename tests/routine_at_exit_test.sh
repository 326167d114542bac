#!/usr/bin/env bash
# Callers that send requests from exit handlers and static destructors (tests/exit_callers/):
# each runs on a fresh database and must end with exit status 0, leave the file closed (no
# KV.DAT-wal beside it), sound by kvdb check, and holding the record it stored last.
#   routine_at_exit_test.sh BIN-DIR EXIT-HANDLER-CALLER STATIC-DESTRUCTOR-CALLER
set -euo pipefail
bin_dir=$1; exit_handler_caller=$2; static_destructor_caller=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# run_case NAME EXPECTED-RECORD COMMAND...
run_case() {
  local name=$1 expected=$2
  shift 2
  local dir="$work/$name"
  mkdir "$dir"
  (cd "$dir" && "$bin_dir/kvdb" create KV.DAT > /dev/null)
  local status=0
  (cd "$dir" && "$@") || status=$?
  if [ "$status" -ne 0 ]; then
    echo "$name: exit status $status"; failures=$((failures + 1)); return
  fi
  if [ -e "$dir/KV.DAT-wal" ]; then
    echo "$name: KV.DAT-wal left beside the file: it was not closed"; failures=$((failures + 1))
  fi
  if ! (cd "$dir" && "$bin_dir/kvdb" check > /dev/null); then
    echo "$name: kvdb check fails"; failures=$((failures + 1))
  fi
  if ! (cd "$dir" && printf 'IOGR key="EXIT GROUP      %s"\n' "${expected%%=*}" |
          "$bin_dir/kvdb" run | grep -q "status=\"    \" .* data=\"${expected#*=}\""); then
    echo "$name: the record ${expected%%=*} does not read \"${expected#*=}\""
    failures=$((failures + 1))
  fi
}

run_case c-exit-handler "HANDLER=STORED BEFORE EXIT" "$exit_handler_caller" handler
run_case c-file-left-open "HANDLER=STORED BEFORE EXIT" "$exit_handler_caller" open
run_case cxx-static-destructors "DESTRUCTOR=CHANGED BY A STATIC DESTRUCTOR" \
  "$static_destructor_caller"
exit "$failures"
