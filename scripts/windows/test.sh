#!/usr/bin/env bash
# The Windows suite: cross-builds everything against the cached Qt for Windows, runs every test
# binary that needs no window under Wine (private prefix; the Qt ones on the offscreen platform),
# packs the zip and starts the packaged program under Wine + Xvfb (program-check.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${VELTRANE_WIN64_BUILD_DIR:-$here/build-win64}
qt=${VELTRANE_QT_WIN64:-/var/cache/veltrane-qt-win64/qt}
jobs=${VELTRANE_JOBS:-8}

zip=$("$here/scripts/windows/package.sh" | tail -1)

gcc_runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPATH="Z:${qt//\//\\}\\bin;Z:${gcc_runtime//\//\\};Z:\\usr\\x86_64-w64-mingw32\\lib"
export QT_PLUGIN_PATH="Z:${qt//\//\\}\\plugins"
if [ ! -e "$WINEPREFIX/system.reg" ]; then wineboot --init >/dev/null 2>&1 || true; fi
# The widget tests wait for windows to become active and exposed, which Wine's offscreen
# platform does not report; they run on Linux (and printing needs CUPS).
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" \
  -E '^(app_test|dialogs_gui_test|title_model_view_test|print_test)$'

"$here/scripts/windows/program-check.sh" "$zip"
