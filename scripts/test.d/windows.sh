#!/usr/bin/env bash
# The Windows build under Wine: always the Qt-free part; the whole program and its suite too when
# this machine has the Qt for Windows that scripts/windows/setup.sh --qt builds.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
"$here/scripts/windows/test-core.sh"
qt=${VELTRANE_QT_WIN64:-/var/cache/veltrane-qt-win64/qt}
if [ -e "$qt/.veltrane-qt-6.4.2-stamp" ] && [ -x "$here/scripts/windows/test.sh" ]; then
  "$here/scripts/windows/test.sh"
else
  echo "windows.sh: no Qt for Windows in $qt; the program's own Windows suite is skipped"
fi
