#!/usr/bin/env bash
# Installs what building and running needs (not the tests' packages), builds the program
# (without its tests) and starts it. Arguments go to the program (an optional path of another
# library's outline file). Run it as yourself, in a desktop session.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# The window needs a display: say so before minutes of installing and building, not after.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<'MSG'
run.sh: there is no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set).
Run it from a terminal of the desktop session; over ssh, log in with `ssh -X`; on a machine
without a screen, under a virtual one: `xvfb-run -s '-screen 0 1280x900x24' scripts/run.sh`.
MSG
  exit 1
fi
"$here/scripts/setup.sh" --run
"$here/scripts/build.sh" -DVELTRANE_BUILD_TESTS=OFF -DVELTRANE_BUILD_BENCH=OFF
build=${VELTRANE_BUILD_DIR:-$here/build}
exec "$build/app/veltrane" "$@"
