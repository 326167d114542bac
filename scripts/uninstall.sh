#!/usr/bin/env bash
# make uninstall: removes from $DESTDIR$PREFIX every file that `make install` puts there, and
# nothing else. The list is what the built tree installs, found by installing it into a
# scratch folder first, so it is right whatever PREFIX or DESTDIR the install was given. Then
# the folders that installs from this build tree made (install-paths.sh) are removed when they
# are empty; a folder that was there before, or that holds other files, stays.
#
#   scripts/uninstall.sh BUILD PREFIX
set -euo pipefail
# shellcheck source=scripts/install-paths.sh
source "$(dirname "$0")/install-paths.sh"
build=$1
prefix=$(normalized_prefix "$2" uninstall)
if [ ! -f "$build/cmake_install.cmake" ]; then
  echo "uninstall: $build is not built; build it first (make), so that the files to remove are known" >&2
  exit 1
fi

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
stage_install "$build" "$prefix" "$stage"

root=${DESTDIR:-}$(below "$prefix")
shown=${root:-/}
removed=0
while IFS= read -r -d '' file; do
  relative=${file#"$stage$(below "$prefix")"}
  if [ -e "$root$relative" ] || [ -L "$root$relative" ]; then
    rm -f "$root$relative"
    echo "  removed $root$relative"
    removed=$((removed + 1))
  fi
done < <(find "$stage$(below "$prefix")" \( -type f -o -type l \) -print0 | sort -z)

# The made folders on the way to the root, the root and those below it, children before their
# parents (a child's path sorts after its parent's, so in reverse order it comes first); the
# record keeps the others, and the ones that stay.
on_the_way() { # FOLDER: whether it is the root, below it or above it
  [ "$1" = "$root" ] || [ "${1#"$root"/}" != "$1" ] || [ "${root#"$1"/}" != "$root" ]
}
record=$(made_folders_record "$build")
folders=0
if [ -f "$record" ]; then
  kept=()
  while IFS= read -r folder; do
    if ! on_the_way "$folder"; then
      kept+=("$folder")
    elif rmdir "$folder" 2> /dev/null; then
      echo "  removed the folder $folder"
      folders=$((folders + 1))
    elif [ -d "$folder" ]; then
      kept+=("$folder")
    fi
  done < <(sort -r "$record")
  if [ ${#kept[@]} -gt 0 ]; then printf '%s\n' "${kept[@]}" | sort > "$record"; else rm -f "$record"; fi
fi

if [ "$removed" -eq 0 ] && [ "$folders" -eq 0 ]; then
  echo "uninstall: nothing to remove: no file that make install puts in $shown is there (check PREFIX and DESTDIR)"
else
  echo "uninstall: $removed file(s) and $folders empty folder(s) removed from $shown"
fi
if [ -z "${DESTDIR:-}" ] && [ "$(id -u)" -eq 0 ] && command -v ldconfig > /dev/null; then
  ldconfig
fi
