#!/usr/bin/env bash
# Runs the window's test programs of a Windows build (default build-win64/) under Wine on Qt's
# own Windows platform, on a private Xvfb display, the three side by side, each under a time
# limit, then the print test (scripts/print-check.sh) against a private CUPS server. A test that cannot hold under Wine for a reason of Wine's is left out by name below,
# with the reason beside it. Called by test.sh; runs on its own as well.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
source "$here/scripts/common.sh"
veltrane_utf8_locale
build=$(cd "${1:-${VELTRANE_WIN64_BUILD_DIR:-$here/build-win64}}" && pwd)
qt=${VELTRANE_QT_WIN64:-/var/cache/veltrane-qt-win64/qt}
limit=${VELTRANE_WINDOW_TEST_TIMEOUT:-1500}

gcc_runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix} WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPATH="Z:${qt//\//\\}\\bin;Z:${gcc_runtime//\//\\};Z:\\usr\\x86_64-w64-mingw32\\lib"
export QT_PLUGIN_PATH="Z:${qt//\//\\}\\plugins"
export QT_QPA_PLATFORM=windows
if [ ! -e "$WINEPREFIX/system.reg" ]; then wineboot --init >/dev/null 2>&1 || true; fi
# A prefix whose set-up was cut short lacks the system's COM classes, among them the file
# dialogs (Qt then shows its own dialog in their place): wineboot --update registers them again.
if ! grep -qi 'DC1C5A9C-E88A-4DDE-A5A1-60F82A20AEF7' "$WINEPREFIX/system.reg" 2>/dev/null; then
  wineboot --update >/dev/null 2>&1 || true
fi
wineserver -w 2>/dev/null || true

# Left out under Wine: "Suite.Test|why", each a limit of Wine's.
skipped=(
  # Wine's clipboard gives back nothing of what Qt's Windows platform put on it, in this process.
  "MainFormEditorTest.ClipboardCommands_CutCopyPastePlainTextAndClearWithoutClipboard|clipboard"
  "EditorControlTest.Copy_GivesStructuralCharactersAsThemselvesAndPasteTakesThemBack|clipboard"
  "EditorControlTest.EditingOneLine_LeavesTheBytesOfEveryOtherLineAsTheyWere|pastes"
  "EditorControlTest.Nul_IsRemovedFromPasteDropAndInputMethodText|pastes"
  "EditorControlTest.StrayBytesNeverPairWithTheirNewNeighbour|copies and pastes"
  # Pastes through the same clipboard: passed alone, and in the full run one paste gave back other
  # text than the test had put there.
  "StoredLengthCounterTest.EditsAndUndoKeepTheBytesOfEveryLineTheyDoNotChange|pastes"
  # Wine moves the activation back to the main window after the first box closed, at times after
  # the dialog was already active (passed alone, fails in the full run).
  "QtMessageBoxesTest.ABoxStandsOverTheActiveDialogElseOverTheMainWindow|activation order"
  # Wine never makes Qt's window active, so the name box of Qt's file dialog has no focus and Qt
  # rewrites a typed path to the bare name of the file it selects. Windows users get the
  # platform's dialog (PlatformFileDialogsTest); Qt's is the Linux one.
  "QtFileDialogsTest.EachDialogOpensAgainInTheFolderOfTheFileChosenInIt|name box without focus"
)

filter=
for entry in "${skipped[@]}"; do filter+="${filter:+:}${entry%%|*}"; done

xvfb_pid=
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -- "$pid" 2>/dev/null || true; done
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

display=
for d in $(seq 60 69); do
  if [ ! -e "/tmp/.X$d-lock" ] && [ ! -e "/tmp/.X11-unix/X$d" ]; then display=$d; break; fi
done
[ -n "$display" ] || { echo "window-tests.sh: no free X display in :60-:69" >&2; exit 1; }
Xvfb ":$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.2; done
export DISPLAY=:$display

# Qt's own Chinese texts, found as the zip's qt.conf finds them beside the program.
qt_conf=$(printf '[Paths]\nPrefix=Z:%s\nTranslations=Z:/usr/share/qt6/translations\n' "$qt")

logs=${VELTRANE_WINDOW_TEST_LOGS:-$build/window-tests}
mkdir -p "$logs"
programs=(tests/app/app_test tests/dialogs/dialogs_gui_test tests/outline/title_model_view_test)
for program in "${programs[@]}"; do
  name=$(basename "$program")
  # 简繁 reads OpenCC's dictionaries beside the program, as in the zip.
  rm -rf "$build/$(dirname "$program")/opencc"
  cp -r "$build/app/opencc" "$build/$(dirname "$program")/opencc"
  (cd "$build/$(dirname "$program")" && mkdir -p tmp && echo "$qt_conf" >qt.conf &&
    TMPDIR=$PWD/tmp exec timeout -k 10 "$limit" wine "./$name.exe" --gtest_filter="-$filter" \
      >"$logs/$name.log" 2>&1) &
  pids+=($!)
done

failed=0
for i in "${!programs[@]}"; do
  name=$(basename "${programs[$i]}")
  status=0
  wait "${pids[$i]}" || status=$?
  log=$logs/$name.log
  if [ "$status" -ne 0 ]; then
    failed=1
    [ "$status" -eq 124 ] && echo "$name: stopped after ${limit}s"
    grep -a -B2 -A12 -E 'Failure$|^\[  FAILED  \]' "$log" | tr -d '\r' | head -400 || true
  fi
  passed=$(tr -d '\r' <"$log" | sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p')
  echo "$name: exit $status, ${passed:-0} passed (log: $log)"
done

# Printing through Wine's PostScript driver and CUPS client to a private cups-pdf server, after
# the others (its window uses the same registry keys); it skips itself, saying why, where Wine
# cannot reach CUPS.
print_status=0
(cd "$build/tests/print" &&
  exec "$here/scripts/print-check.sh" --wine timeout -k 10 300 wine ./print_test.exe) \
  >"$logs/print_test.log" 2>&1 || print_status=$?
if [ "$print_status" -ne 0 ]; then
  failed=1
  tail -n 30 "$logs/print_test.log"
fi
echo "print_test: exit $print_status, $(grep -a -E '^print test .*(passed|SKIPPED|FAILED)' "$logs/print_test.log" |
  tail -1) (log: $logs/print_test.log)"

echo "${#skipped[@]} left out under Wine (see scripts/windows/window-tests.sh)"
exit "$failed"
