#!/usr/bin/env bash
# make install: copies what a built tree installs into $DESTDIR$PREFIX and names each file. The
# programs and the library are installed stripped of their debugging information unless
# KEEP_DEBUG is 1 (for a packager that splits it into a package of its own). The folders the
# install makes are recorded in the build tree, for make uninstall (scripts/install-paths.sh).
# A library put into the system's own folders (no DESTDIR, as root) is made known to the
# dynamic loader with ldconfig.
#
#   scripts/install.sh BUILD PREFIX
set -euo pipefail
# shellcheck source=scripts/install-paths.sh
source "$(dirname "$0")/install-paths.sh"
build=$1
prefix=$(normalized_prefix "$2" install)
root=${DESTDIR:-}$(below "$prefix")

# The folders this install will make: those of the install tree, and the ones above it, that do
# not exist yet.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
stage_install "$build" "$prefix" "$stage"
made=()
folder=$root
while [ -n "$folder" ] && [ ! -e "$folder" ]; do
  made+=("$folder")
  folder=${folder%/*}
done
while IFS= read -r -d '' staged; do
  relative=${staged#"$stage$(below "$prefix")"}
  [ -e "$root$relative" ] || made+=("$root$relative")
done < <(find "$stage$(below "$prefix")" -mindepth 1 -type d -print0)

strip=(--strip)
[ "${KEEP_DEBUG:-0}" != 1 ] || strip=()
if ! cmake --install "$build" --prefix "$prefix" "${strip[@]}" > "$build/install.log" 2>&1; then
  cat "$build/install.log" >&2
  exit 1
fi
sed -n 's/^-- \(Installing\|Up-to-date\): /  installed /p' "$build/install.log"

record=$(made_folders_record "$build")
if [ ${#made[@]} -gt 0 ]; then
  { [ ! -f "$record" ] || cat "$record"; printf '%s\n' "${made[@]}"; } | sort -u > "$record.new"
  mv "$record.new" "$record"
fi
if [ -z "${DESTDIR:-}" ] && [ "$(id -u)" -eq 0 ] && command -v ldconfig > /dev/null; then
  ldconfig
fi
