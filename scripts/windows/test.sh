#!/usr/bin/env bash
# The Windows suite: cross-builds everything against the cached Qt for Windows, runs every test
# binary under Wine (private prefix): those that need no window through ctest, the window's
# tests on Qt's Windows platform on an Xvfb display (window-tests.sh); packs the zip and starts
# the packaged program under Wine + Xvfb (program-check.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
source "$here/scripts/common.sh"
veltrane_utf8_locale
build=${VELTRANE_WIN64_BUILD_DIR:-$here/build-win64}
qt=${VELTRANE_QT_WIN64:-/var/cache/veltrane-qt-win64/qt}
jobs=${VELTRANE_JOBS:-8}

zip=$("$here/scripts/windows/package.sh" | tail -1)

gcc_runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPATH="Z:${qt//\//\\}\\bin;Z:${gcc_runtime//\//\\};Z:\\usr\\x86_64-w64-mingw32\\lib"
export QT_PLUGIN_PATH="Z:${qt//\//\\}\\plugins"
# A new prefix is set up and written out before anything runs in it (wineboot returns before
# its Wine session has ended).
if [ ! -e "$WINEPREFIX/system.reg" ]; then
  wineboot --init >/dev/null 2>&1 || true
  wineserver -w 2>/dev/null || true
fi
# Everything that needs no window, through ctest (the Qt ones on the offscreen platform).
# Printing needs a print server: window-tests.sh runs it.
window_tests='app_test|dialogs_gui_test|title_model_view_test'
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" \
  -E "^($window_tests|print_test)\$"

# The window's tests on Qt's Windows platform (the offscreen one never reports a window exposed or
# active under Wine), on a private X display, the three programs side by side, then printing.
"$here/scripts/windows/window-tests.sh" "$build"

"$here/scripts/windows/program-check.sh" "$zip"
