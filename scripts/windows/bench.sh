#!/usr/bin/env bash
# Cross-builds the library store's benchmarks for 64-bit Windows (Qt-free core build, Google
# Benchmark from Debian's sources, see cmake/benchmark.cmake) and runs them under Wine in a
# private Wine prefix. Each figure is a ratio against plain file operations measured in the same
# run under Wine. Arguments go to library_bench (e.g. --benchmark_filter=LoadOutline).
# Environment: VELTRANE_BENCH_DIR is the folder for the generated libraries (a Linux path;
# default: a temporary folder); compacting 1 GiB needs 4 GB free there.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
source "$here/scripts/common.sh"
veltrane_utf8_locale
build=${VELTRANE_WIN64_BENCH_BUILD_DIR:-$here/build-win64-bench}
jobs=${VELTRANE_JOBS:-8}

"$here/scripts/windows/setup.sh"
if [ ! -d /var/cache/veltrane-qt-win64/src/benchmark-1.7.1 ]; then
  echo "bench.sh: Google Benchmark's sources are missing; run scripts/windows/setup.sh --qt" >&2
  exit 1
fi

cmake -S "$here" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchains/mingw-w64-x86_64.cmake" \
  -DVELTRANE_CORE_ONLY=ON -DVELTRANE_BUILD_TESTS=OFF -DVELTRANE_BUILD_BENCH=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$jobs" --target library_bench

export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# A new prefix is set up and written out before anything runs in it (wineboot returns before
# its Wine session has ended).
if [ ! -e "$WINEPREFIX/system.reg" ]; then
  wineboot --init >/dev/null 2>&1 || true
  wineserver -w 2>/dev/null || true
fi

folder=${VELTRANE_BENCH_DIR:-}
made=
if [ -z "$folder" ]; then
  folder=$(mktemp -d "${TMPDIR:-/tmp}/veltrane-win-bench.XXXXXX")
  made=1
fi
cleanup() { if [ -n "$made" ]; then rm -rf "$folder"; fi; }
trap cleanup EXIT
# Wine maps the Unix root to drive Z:.
export VELTRANE_BENCH_DIR="Z:$(realpath "$folder" | tr / '\\')"
export WINEDEBUG=-all
wine "$build/library_bench.exe" "$@"
