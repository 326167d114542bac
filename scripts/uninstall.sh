#!/usr/bin/env bash
# make uninstall: removes from $DESTDIR$PREFIX every file that `make install` puts there, and
# nothing else. The list is what the built tree installs, found by installing it into a
# scratch folder first, so it is right whatever PREFIX or DESTDIR the install was given.
# Folders are left in place: they may hold other programs' files.
#
#   scripts/uninstall.sh BUILD PREFIX
set -euo pipefail
build=$1
prefix=$2

case "$prefix" in
  /*) ;;
  *) echo "uninstall: PREFIX must be an absolute path, not '$prefix'" >&2; exit 2 ;;
esac
if [ ! -f "$build/cmake_install.cmake" ]; then
  echo "uninstall: $build is not built; build it first (make), so that the files to remove are known" >&2
  exit 1
fi

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
if ! DESTDIR=$stage cmake --install "$build" --prefix "$prefix" > "$stage.log" 2>&1; then
  cat "$stage.log" >&2
  rm -f "$stage.log"
  exit 1
fi
rm -f "$stage.log"

target=${DESTDIR:-}$prefix
removed=0
while IFS= read -r -d '' file; do
  relative=${file#"$stage$prefix"/}
  if [ -e "$target/$relative" ] || [ -L "$target/$relative" ]; then
    rm -f "$target/$relative"
    echo "  removed $target/$relative"
    removed=$((removed + 1))
  fi
done < <(find "$stage$prefix" \( -type f -o -type l \) -print0 | sort -z)
echo "uninstall: $removed file(s) removed from $target"
if [ -z "${DESTDIR:-}" ] && [ "$(id -u)" -eq 0 ] && command -v ldconfig > /dev/null; then
  ldconfig
fi
