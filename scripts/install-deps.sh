#!/usr/bin/env bash
# Installs the Debian packages one purpose needs, when any is missing:
#
#   scripts/install-deps.sh [PURPOSE...]     PURPOSE: demo (the default), test, bench, fuzz,
#                                            install, all
#
#   demo     building the programs kvautorm and kvdb and the library libkviortn.so (libpq-dev:
#            the handler's PostgreSQL engine)
#   test     the test suite (also make sanitize and make stress): demo's packages and
#            GoogleTest, PostgreSQL (the tests start a throwaway server of their own),
#            GnuCOBOL (a COBOL caller of the routine), faketime (fixed dates),
#            scdoc (the man pages are rendered and installed in a test), bash-completion
#            (kvdb's completion is tried with it as well as on plain bash) and strace (a test
#            kills kvdb restore before each of its file system calls)
#   bench    the benchmarks: demo's packages and Google Benchmark, the sqlite3 shell (reads
#            back the page size and journal mode of both sides), valgrind (bench/count.sh),
#            GNU time (bench/tools.sh: peak memory) and PostgreSQL (bench/server.sh)
#   fuzz     the libFuzzer targets: demo's packages and clang 14 with its sanitizer run-time
#   install  the man pages: demo's packages and scdoc, which renders them
#   format   the formatting check and make format: demo's packages and clang-format
#
# Quick when everything is there: one dpkg query, no network. apt's own output goes to
# install-deps.log in the current directory and is shown only when it fails.
set -euo pipefail

demo_packages=(
  g++ make cmake pkg-config
  libsqlite3-dev
  # The handler's second engine: a table on a PostgreSQL server.
  libpq-dev
  # kvdb's command line, and its text formats: JSON output, iCalendar export and Unicode
  # normalisation of typed task texts; SHA-256 (nettle) for the identity a database without a
  # stored one is known by.
  libcli11-dev nlohmann-json3-dev libical-dev libunistring-dev nettle-dev
)
test_packages=(libgtest-dev postgresql gnucobol3 faketime scdoc bash-completion strace)
bench_packages=(libbenchmark-dev sqlite3 valgrind time postgresql)
fuzz_packages=(clang-14 libclang-rt-14-dev)
install_packages=(scdoc)
format_packages=(clang-format)

wanted=("${demo_packages[@]}")
[ $# -gt 0 ] || set -- demo
for purpose in "$@"; do
  case "$purpose" in
    demo) ;;
    test) wanted+=("${test_packages[@]}") ;;
    bench) wanted+=("${bench_packages[@]}") ;;
    fuzz) wanted+=("${fuzz_packages[@]}") ;;
    install) wanted+=("${install_packages[@]}") ;;
    format) wanted+=("${format_packages[@]}") ;;
    all) wanted+=("${test_packages[@]}" "${bench_packages[@]}" "${fuzz_packages[@]}" "${format_packages[@]}"
                  "${install_packages[@]}") ;;
    *)
      echo "install-deps: unknown purpose '$purpose' (demo, test, bench, fuzz, install, format, all)" >&2
      exit 2
      ;;
  esac
done

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]}" >&2
  echo "install-deps: run as root (or: sudo apt-get install ${missing[*]})" >&2
  exit 1
fi
echo "Installing missing packages: ${missing[*]}"
log=$PWD/install-deps.log
export DEBIAN_FRONTEND=noninteractive
if ! { apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}"; } \
    > "$log" 2>&1; then
  tail -n 30 "$log" >&2
  echo "install-deps: apt-get failed; its whole output is in $log" >&2
  exit 1
fi
rm -f "$log"
