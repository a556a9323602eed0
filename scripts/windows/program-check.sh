#!/usr/bin/env bash
# Starts the packaged Windows program under Wine + Xvfb, as a new user would, on a library made
# on Linux in a folder named in Chinese: types a line into the first title's text, leaves through
# 文件 > 退出, and checks that the library is sound and byte-identical apart from
# that edit, and that the registry key holds the settings.
#   program-check.sh ZIP [SCREENSHOT.png]     (the screenshot: the first title shown, before typing)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
source "$here/scripts/common.sh"
veltrane_utf8_locale
zip=$1
shot=${2:-}
host_build=${VELTRANE_BUILD_DIR:-$here/build}
# The library is made and checked with the Linux tools, built here when no build has them yet.
if [ ! -e "$host_build/CMakeCache.txt" ]; then
  "$here/scripts/setup.sh"
  cmake -S "$here" -B "$host_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$host_build" --parallel "$(nproc)" --target veltrane-gen veltrane-lib >/dev/null
gen=$host_build/bench/veltrane-gen
lib=$host_build/cli/veltrane-lib

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  WINEPREFIX=$work/wineprefix wineserver -k 2>/dev/null || true
  [ -n "${VELTRANE_KEEP_CHECK_DIR:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "program-check.sh: $*" >&2
  [ -e "$work/program.log" ] && sed "s/^/  program: /" "$work/program.log" >&2
  exit 1
}

unzip -q "$zip" -d "$work"
folder="$work/书库"
mv "$work"/Veltrane-*-win64 "$folder"
"$gen" --titles 40 --text-bytes 600 --out "$folder/veltrane.tre" >/dev/null
mkdir "$work/before"
cp "$folder"/veltrane.tre "$folder"/veltrane.idx "$folder"/veltrane.dat "$work/before/"

export WINEPREFIX=$work/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
display=
for d in $(seq 140 199); do
  if [ ! -e "/tmp/.X$d-lock" ] && [ ! -e "/tmp/.X11-unix/X$d" ]; then display=$d; break; fi
done
[ -n "$display" ] || fail "no free X display"
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.2; done
export DISPLAY=:$display
# Booted with the display already there: Wine's desktop process keeps the display it started with.
wineboot --init >/dev/null 2>&1 || true
wineserver -w 2>/dev/null || true

wine "$folder/veltrane.exe" >"$work/program.log" 2>&1 &
program=$!
window=
for _ in $(seq 240); do  # a fresh Wine prefix takes a while over its first window
  window=$(xdotool search --name '^Veltrane' 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  sleep 0.5
done
if [ -z "$window" ]; then
  import -window root "$work/no-window.png" 2>/dev/null || true
  fail "the main window did not appear (the screen: $work/no-window.png)"
fi
sleep 8  # the splash goes and the first text is shown
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + 35)) $((Y + 62)) click 1  # the first title
sleep 1
if [ -n "$shot" ]; then import -window "$window" "$shot"; fi
xdotool mousemove $((X + 318)) $((Y + 200)) click 1  # its text
sleep 0.5
xdotool key ctrl+Home
xdotool type --delay 40 "Wine edit. "
sleep 1
xdotool key alt+f  # 文件(F)
sleep 1
xdotool key x  # 退出(X)
for _ in $(seq 60); do kill -0 "$program" 2>/dev/null || break; sleep 0.5; done
kill -0 "$program" 2>/dev/null && fail "the program did not close"

"$lib" check "$folder/veltrane.tre" >/dev/null || fail "the library is not sound after the edit"
cmp -s "$work/before/veltrane.tre" "$folder/veltrane.tre" || fail "the outline file changed"
old_size=$(stat -c %s "$work/before/veltrane.dat")
cmp -s -n "$old_size" "$work/before/veltrane.dat" "$folder/veltrane.dat" ||
  fail "the data file's old records changed"
cmp -s <(tail -c +5 "$work/before/veltrane.idx") <(tail -c +5 "$folder/veltrane.idx") ||
  fail "index entries of titles that were not edited changed"
"$lib" cat "$folder/veltrane.tre" 0 | head -c 11 | grep -qx "Wine edit. " ||
  fail "the typed text is not in the first title"
for i in $(seq 1 39); do
  cmp -s <("$lib" cat "$work/before/veltrane.tre" "$i") <("$lib" cat "$folder/veltrane.tre" "$i") ||
    fail "title $i's text changed"
done

wine regedit /E "$work/settings.reg" 'HKEY_USERS\.DEFAULT\Software\Tarnwick\Brindlex' >/dev/null 2>&1 ||
  fail "no settings key HKEY_USERS\\.DEFAULT\\Software\\Tarnwick\\Brindlex"
iconv -f UTF-16 -t UTF-8 "$work/settings.reg" | tr -d '\r' | grep -q '^"Width"=dword:' ||
  fail "the settings key holds no Width"
echo "program-check.sh: the Windows program opened, edited and closed the library as it should"
