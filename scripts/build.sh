#!/usr/bin/env bash
# Configures and builds Veltrane into build/ (or $VELTRANE_BUILD_DIR); arguments go to CMake's
# configure step (scripts/run.sh leaves the tests out, scripts/test.sh puts them in).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/common.sh"
build=${VELTRANE_BUILD_DIR:-$here/build}
veltrane_check_build_dir "$build"
generator=()
if command -v ninja >/dev/null 2>&1 && [ ! -f "$build/Makefile" ]; then generator=(-G Ninja); fi
cmake -S "$here" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
