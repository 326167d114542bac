#!/bin/sh
# Prints the moment the man pages are dated with, in seconds since 1970 (what scdoc reads from
# SOURCE_DATE_EPOCH): SOURCE_DATE_EPOCH itself when the environment sets it (a package build
# does); else the time of the last commit when SOURCE_DIR is a git checkout; else the newest
# modification time of the pages' sources. The pages are so dated by their sources, never by
# the day they were built, and two builds of the same sources give the same pages.
#
#   man/source-date.sh SOURCE_DIR PAGE_SOURCE...
set -eu
source_dir=$1
shift
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  echo "$SOURCE_DATE_EPOCH"
elif commit_time=$(git -C "$source_dir" log -1 --format=%ct 2> /dev/null) && [ -n "$commit_time" ]; then
  echo "$commit_time"
else
  stat -c %Y "$@" | sort -n | tail -n 1
fi
