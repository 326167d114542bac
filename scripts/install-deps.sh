#!/usr/bin/env bash
# Installs the Debian packages this project builds and tests with, when any is missing.
# Quick when everything is there: one dpkg query, no network.
set -euo pipefail

packages=(
  g++ make cmake pkg-config
  libsqlite3-dev sqlite3
  libgtest-dev
  libbenchmark-dev
  libcli11-dev
  # kvdb's text formats (formats/), needed to build kvdb: JSON output, iCalendar export,
  # and Unicode normalisation of typed task texts.
  nlohmann-json3-dev libical-dev libunistring-dev
  gnucobol3
  faketime
  clang-14 libclang-rt-14-dev
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "Run as root (or with sudo) to install: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
