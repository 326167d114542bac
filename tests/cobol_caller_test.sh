#!/usr/bin/env bash
# Compiles a COBOL program against libkviortn.so, with the request block from the copybook
# dbio/kviortn.cpy, and runs it on a fresh database.
set -euo pipefail
bin_dir=$1; lib_dir=$2; source_dir=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cobc -x -static -o "$work/caller" -I "$source_dir/dbio" "$source_dir/tests/cobol/kviortn_caller.cob" \
  -L "$lib_dir" -lkviortn
cd "$work"
"$bin_dir/kvdb" create KV.DAT
LD_LIBRARY_PATH="$lib_dir" ./caller
# The record the COBOL program stored is there for our own tools too.
printf 'IOGR key="COBOL GROUP     REC1"\n' | "$bin_dir/kvdb" run | grep -q 'status="    " error="    " len=11 start=1 tag=4242 .* data="FROM COBOL!"'
