# shellcheck shell=bash
# What make install and make uninstall share (sourced by scripts/install.sh and
# scripts/uninstall.sh): the PREFIX as both read it, what an install of a built tree puts under
# it, and the record of the folders an install made.

# PREFIX as both scripts use it: without trailing slashes, so that "/usr/local/" and
# "/usr/local" are the same place ("/" stays "/"). Exits 2, saying why, for a PREFIX that is
# not an absolute path or holds a control character (a line end would split the lists below).
#   normalized_prefix PREFIX WHO
normalized_prefix() {
  local prefix=$1 who=$2
  case "$prefix" in
    /*) ;;
    *) echo "$who: PREFIX must be an absolute path, not '$prefix'" >&2; exit 2 ;;
  esac
  if [[ $prefix == *[[:cntrl:]]* ]]; then
    echo "$who: PREFIX holds a control character (a line end or a tab); give a plain path" >&2
    exit 2
  fi
  while [ "$prefix" != / ] && [ "${prefix%/}" != "$prefix" ]; do prefix=${prefix%/}; done
  printf '%s\n' "$prefix"
}

# A normalized PREFIX as the start of paths below it: itself, and "" for "/" (so that
# "$(below "$prefix")/bin" is "/bin").
below() { if [ "$1" = / ]; then printf '\n'; else printf '%s\n' "$1"; fi; }

# Installs the built tree into the scratch folder STAGE as if STAGE were DESTDIR, to learn
# which files and folders an install puts where; exits 1, showing CMake's output, on failure.
#   stage_install BUILD PREFIX STAGE
stage_install() {
  local build=$1 prefix=$2 stage=$3
  if ! DESTDIR=$stage cmake --install "$build" --prefix "$prefix" > "$stage.log" 2>&1; then
    cat "$stage.log" >&2
    rm -f "$stage.log"
    exit 1
  fi
  rm -f "$stage.log"
}

# The file that lists the folders installs from this build tree made (one absolute path, DESTDIR
# included, per line), so that uninstall removes them once they are empty and no others: a
# folder that was there before the first install (/usr/local/bin) is never removed.
made_folders_record() { printf '%s\n' "$1/install-made-folders"; }
