#!/usr/bin/env bash
# make install needs scdoc to render the man pages. It installs no package itself (a packager's
# build must not): without scdoc it stops before anything is installed and says what to do, so
# that an install is never half done.
set -euo pipefail
if ! command -v scdoc > /dev/null; then
  echo "install: the man pages need scdoc, which is not installed; install the Debian package" \
       "scdoc (apt-get install scdoc, or make deps), then run make install again" >&2
  exit 1
fi
