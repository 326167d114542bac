#!/usr/bin/env bash
# make install and make uninstall into a scratch DESTDIR: every file is installed where it
# belongs and works from there (the programs run, a C caller links against the installed
# header and library through its soname); the programs and the library are stripped unless
# KEEP_DEBUG=1; the man pages carry the date of the last commit; the examples are installed.
# Uninstall removes those files and nothing else, and the folders the install made once they
# are empty, whether PREFIX ends in a slash or not, and whatever characters it holds.
#
#   tests/install_test.sh SOURCE_DIR BUILD_DIR VERSION WITH_MAN(0|1)
set -euo pipefail
source_dir=$1; build_dir=$2; version=$3; with_man=$4
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
prefix=/opt/kv-test
root=$stage$prefix
fail() { echo "install test: $*" >&2; exit 1; }

cd "$source_dir"
install_into() { # DESTDIR PREFIX [VARIABLE=VALUE...]: scripts/install.sh, quietly
  local destdir=$1 into=$2
  shift 2
  env DESTDIR="$destdir" "$@" scripts/install.sh "$build_dir" "$into" > /dev/null
}
uninstall_from() { # DESTDIR PREFIX
  DESTDIR=$1 scripts/uninstall.sh "$build_dir" "$2"
}
everything_in() { # FOLDER: every path below it, sorted, one per line
  (cd "$1" && find . -mindepth 1 | LC_ALL=C sort)
}
# Whether an ELF file carries debugging information or a symbol table beyond the dynamic one.
has_debug_info() {
  readelf -S --wide "$1" | grep -qE ' \.(debug_[a-z_]+|symtab) '
}

install_into "$stage" "$prefix"

doc=share/doc/kvautorm
expected=(bin/kvautorm bin/kvdb include/kviortn.h include/kviortn.cpy
          lib/libkviortn.so lib/libkviortn.so.1 "lib/libkviortn.so.$version"
          lib/pkgconfig/kviortn.pc share/bash-completion/completions/kvdb
          "$doc/examples/sample-schedule.txt" libexec/kvdb/kvdb-notify
          lib/systemd/user/kvdb-reminder.service lib/systemd/user/kvdb-reminder.timer)
[ "$with_man" = 0 ] || expected+=(share/man/man1/kvdb.1 share/man/man1/kvautorm.1)
for file in "${expected[@]}"; do
  [ -e "$root/$file" ] || fail "$prefix/$file was not installed"
done
for program in kvautorm kvdb; do
  [ -x "$root/bin/$program" ] || fail "$prefix/bin/$program is not executable"
done
cmp -s examples/sample-schedule.txt "$root/$doc/examples/sample-schedule.txt" ||
  fail "the installed sample schedule differs from examples/sample-schedule.txt"
# The daily reminder: the service runs the installed kvdb-notify, which finds the installed
# kvdb beside it (here without a database: kvdb's one line on standard error, exit 1).
grep -qx "ExecStart=\"$prefix/libexec/kvdb/kvdb-notify\"" "$root/lib/systemd/user/kvdb-reminder.service" ||
  fail "the installed service does not run $prefix/libexec/kvdb/kvdb-notify"
notify_errors=$(HOME="$stage" "$root/libexec/kvdb/kvdb-notify" 2>&1 > /dev/null) &&
  fail "the installed kvdb-notify succeeded without a database"
[[ $notify_errors == "kvdb remind: "* ]] ||
  fail "the installed kvdb-notify did not reach the installed kvdb: $notify_errors"
soname=$(objdump -p "$root/lib/libkviortn.so.$version" | awk '$1 == "SONAME" { print $2 }')
[ "$soname" = libkviortn.so.1 ] || fail "the library's soname is '$soname', not libkviortn.so.1"
[ "$("$root/bin/kvdb" --version)" = "kvdb $version" ] || fail "installed kvdb --version is wrong"

# Stripped: no debugging information and no symbol table but the dynamic one, which the
# library's callers link against.
for file in bin/kvautorm bin/kvdb "lib/libkviortn.so.$version"; do
  ! has_debug_info "$root/$file" || fail "$prefix/$file was installed with debugging information"
done

# The man pages are dated as man/source-date.sh says: the last commit in a git checkout.
if [ "$with_man" = 1 ]; then
  if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    moment=$SOURCE_DATE_EPOCH
  elif ! moment=$(git -C "$source_dir" log -1 --format=%ct 2> /dev/null); then
    moment=$(stat -c %Y man/*.scd | sort -n | tail -n 1)
  fi
  day=$(date -u -d "@$moment" +%F)
  for page in kvdb.1 kvautorm.1; do
    dated=$(awk '/^\.TH / { gsub(/"/, ""); print $4; exit }' "$root/share/man/man1/$page")
    [ "$dated" = "$day" ] || fail "the man page $page is dated $dated, not $day (the last commit)"
  done
fi

# A C caller built against the installed header and library only, found through the installed
# pkg-config file, opens a database made by the installed kvdb: the routine answers through the
# library found by its soname.
cat > "$stage/caller.c" <<'C'
#include <kviortn.h>
#include <stdio.h>
#include <string.h>
int main(void) {
    struct IO_REQUEST request;
    memset(&request, ' ', sizeof request);
    memcpy(request.IO_FUNCTION, "IOOF", 4);
    memcpy(request.IO_FILE_NAME, "KV.DAT", 6);
    KVIORTN(&request);
    printf("[%.4s]", request.IO_STATUS);
    memcpy(request.IO_FUNCTION, "IOCF", 4);
    KVIORTN(&request);
    printf("[%.4s]\n", request.IO_STATUS);
    return 0;
}
C
# shellcheck disable=SC2046  # pkg-config's flags are a list of words
cc -o "$stage/caller" "$stage/caller.c" $(PKG_CONFIG_PATH="$root/lib/pkgconfig" \
  PKG_CONFIG_SYSROOT_DIR="$stage" pkg-config --cflags --libs kviortn)
(cd "$stage" && "$root/bin/kvdb" create KV.DAT > /dev/null)
status=$(cd "$stage" && LD_LIBRARY_PATH="$root/lib" ./caller)
[ "$status" = "[    ][    ]" ] || fail "the installed routine answered $status to open and close"
rm -f "$stage"/caller* "$stage"/KV.DAT*

# Someone else's file in the same folders stays, with the folders above it; given as
# "/opt/kv-test/", PREFIX is the same place. Once that file is gone, a second uninstall removes
# the folders that the install made, up to the top of DESTDIR.
echo other > "$root/bin/someone-elses-program"
uninstall_from "$stage" "$prefix/" > /dev/null
left=$(everything_in "$stage")
[ "$left" = "$(printf '%s\n' ./opt ./opt/kv-test ./opt/kv-test/bin \
  ./opt/kv-test/bin/someone-elses-program)" ] || fail "after uninstall these remain: $left"
rm "$root/bin/someone-elses-program"
uninstall_from "$stage" "$prefix" > /dev/null
left=$(everything_in "$stage")
[ -z "$left" ] || fail "the empty folders the install made remain: $left"
said=$(uninstall_from "$stage" "$prefix")
[[ $said == "uninstall: nothing to remove: "* ]] || fail "an uninstall of nothing said: $said"

# Folders that were there before the install stay, empty or not.
mkdir -p "$stage/usr/local/share/man"
install_into "$stage" /usr/local/
uninstall_from "$stage" /usr/local > /dev/null
left=$(everything_in "$stage")
[ "$left" = "$(printf '%s\n' ./usr ./usr/local ./usr/local/share ./usr/local/share/man)" ] ||
  fail "after an install into folders that were there, uninstall left: $left"
rm -r "${stage:?}/usr"

# KEEP_DEBUG=1 keeps the debugging information the build has.
if has_debug_info "$build_dir/bin/kvdb"; then
  install_into "$stage" "$prefix" KEEP_DEBUG=1
  has_debug_info "$root/bin/kvdb" || fail "KEEP_DEBUG=1 installed kvdb without its debugging information"
  uninstall_from "$stage" "$prefix" > /dev/null
fi

# A PREFIX with quotes, a space and a semicolon reaches the scripts intact through make.
odd_prefix="/opt/kv \"test\"; 'x'"
install_into "$stage" "$odd_prefix"
[ -x "$stage$odd_prefix/bin/kvdb" ] || fail "no kvdb under the PREFIX $odd_prefix"
env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -C "$source_dir" uninstall BUILD="$build_dir" \
  PREFIX="$odd_prefix" DESTDIR="$stage" > /dev/null
[ -z "$(everything_in "$stage")" ] ||
  fail "make uninstall with PREFIX=$odd_prefix left: $(everything_in "$stage")"
