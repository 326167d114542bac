#!/usr/bin/env bash
# make install: copies what a built tree installs into $DESTDIR$PREFIX and names each file.
# A library put into the system's own folders (no DESTDIR, as root) is made known to the
# dynamic loader with ldconfig.
#
#   scripts/install.sh BUILD PREFIX
set -euo pipefail
build=$1
prefix=$2

case "$prefix" in
  /*) ;;
  *) echo "install: PREFIX must be an absolute path, not '$prefix'" >&2; exit 2 ;;
esac

if ! cmake --install "$build" --prefix "$prefix" > "$build/install.log" 2>&1; then
  cat "$build/install.log" >&2
  exit 1
fi
sed -n 's/^-- \(Installing\|Up-to-date\): /  installed /p' "$build/install.log"
if [ -z "${DESTDIR:-}" ] && [ "$(id -u)" -eq 0 ] && command -v ldconfig > /dev/null; then
  ldconfig
fi
