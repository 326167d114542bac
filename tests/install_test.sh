#!/usr/bin/env bash
# make install and make uninstall into a scratch DESTDIR: every file is installed where it
# belongs and works from there (the programs run, a C caller links against the installed
# header and library through its soname), and uninstall removes those files and nothing else.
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
DESTDIR=$stage scripts/install.sh "$build_dir" "$prefix" > "$stage.out"
rm -f "$stage.out"

expected=(bin/kvautorm bin/kvdb include/kviortn.h include/kviortn.cpy
          lib/libkviortn.so lib/libkviortn.so.1 "lib/libkviortn.so.$version"
          lib/pkgconfig/kviortn.pc share/bash-completion/completions/kvdb)
[ "$with_man" = 0 ] || expected+=(share/man/man1/kvdb.1 share/man/man1/kvautorm.1)
for file in "${expected[@]}"; do
  [ -e "$root/$file" ] || fail "$prefix/$file was not installed"
done
for program in kvautorm kvdb; do
  [ -x "$root/bin/$program" ] || fail "$prefix/bin/$program is not executable"
done
soname=$(objdump -p "$root/lib/libkviortn.so.$version" | awk '$1 == "SONAME" { print $2 }')
[ "$soname" = libkviortn.so.1 ] || fail "the library's soname is '$soname', not libkviortn.so.1"
[ "$("$root/bin/kvdb" --version)" = "kvdb $version" ] || fail "installed kvdb --version is wrong"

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

# Someone else's file in the same folders stays.
echo other > "$root/bin/someone-elses-program"
DESTDIR=$stage scripts/uninstall.sh "$build_dir" "$prefix" > /dev/null
left=$(cd "$root" && find . \( -type f -o -type l \) | sort)
[ "$left" = "./bin/someone-elses-program" ] || fail "after uninstall these remain: $left"
