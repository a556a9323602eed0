#!/usr/bin/env bash
# Printing end to end on the Linux build: scripts/print-check.sh with tests/print/print_test
# (the checks and the print server sandbox are described there). Needs root; skips without.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${VELTRANE_BUILD_DIR:-$here/build}
exe=$build/tests/print/print_test
if [ ! -x "$exe" ]; then
  echo "print test FAILED: $exe is not built" >&2
  exit 1
fi
exec "$here/scripts/print-check.sh" "$exe"
