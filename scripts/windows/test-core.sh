#!/usr/bin/env bash
# Cross-builds the Qt-free part for 64-bit Windows (storage core, code page, veltrane-lib and
# their tests) and runs the tests under Wine in a private Wine prefix. Needs no Qt for Windows.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
source "$here/scripts/common.sh"
veltrane_utf8_locale
build=${VELTRANE_WIN64_CORE_BUILD_DIR:-$here/build-win64-core}
jobs=${VELTRANE_JOBS:-8}

"$here/scripts/windows/setup.sh"

cmake -S "$here" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchains/mingw-w64-x86_64.cmake" \
  -DVELTRANE_CORE_ONLY=ON -DVELTRANE_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$jobs"

export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# A new prefix is set up and written out before anything runs in it (wineboot returns before
# its Wine session has ended).
if [ ! -e "$WINEPREFIX/system.reg" ]; then
  wineboot --init >/dev/null 2>&1 || true
  wineserver -w 2>/dev/null || true
fi
ctest --test-dir "$build" --output-on-failure --parallel "$jobs"
