#!/usr/bin/env bash
# Draws the main window on a sample library of Chinese texts under Xvfb and saves it as
# docs/screenshot.png (the picture in the README). Needs the build (scripts/build.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${VELTRANE_BUILD_DIR:-$here/build}
mkdir -p "$here/docs"
xvfb-run -a -s "-screen 0 1024x768x24" \
  "$build/tests/app/window_screenshot" "$here/docs/screenshot.png" "$@"
echo "wrote $here/docs/screenshot.png"
