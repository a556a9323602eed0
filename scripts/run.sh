#!/usr/bin/env bash
# Installs what is missing, builds Veltrane and starts it. Arguments go to the program
# (an optional path of another library's outline file).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
"$here/scripts/build.sh"
build=${VELTRANE_BUILD_DIR:-$here/build}
if [ -x "$build/app/veltrane" ]; then
  exec "$build/app/veltrane" "$@"
fi
# Until the window exists: a demo library inspected with the command-line tool.
demo="$build/demo/demo.tre"
mkdir -p "$build/demo"
"$build/bench/veltrane-gen" --titles 20 --out "$demo" >/dev/null
"$build/cli/veltrane-lib" check "$demo"
exec "$build/cli/veltrane-lib" list "$demo"
