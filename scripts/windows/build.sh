#!/usr/bin/env bash
# Cross-builds the whole program and its tests for 64-bit Windows into build-win64/ (or
# $VELTRANE_WIN64_BUILD_DIR) against the Qt for Windows that `scripts/windows/setup.sh --qt`
# keeps in its cache folder. Extra arguments go to CMake.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${VELTRANE_WIN64_BUILD_DIR:-$here/build-win64}
qt=${VELTRANE_QT_WIN64:-/var/cache/veltrane-qt-win64/qt}
jobs=${VELTRANE_JOBS:-8}

if [ ! -e "$qt/.veltrane-qt-6.4.2-stamp" ]; then
  echo "build.sh: no Qt for Windows in $qt; run scripts/windows/setup.sh --qt first" >&2
  exit 1
fi
cmake -S "$here" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchains/mingw-w64-x86_64.cmake" \
  -DCMAKE_PREFIX_PATH="$qt" -DCMAKE_FIND_ROOT_PATH="$qt" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" --parallel "$jobs"
