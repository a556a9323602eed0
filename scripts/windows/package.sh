#!/usr/bin/env bash
# Builds the Windows program (scripts/windows/build.sh) and packs the portable folder
# Veltrane-2.5-win64.zip into build-win64/: unzipped anywhere, veltrane.exe runs there and keeps
# its library beside itself. Prints the zip's path.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${VELTRANE_WIN64_BUILD_DIR:-$here/build-win64}
qt=${VELTRANE_QT_WIN64:-/var/cache/veltrane-qt-win64/qt}
name=Veltrane-2.5-win64

"$here/scripts/windows/setup.sh" --qt >&2
"$here/scripts/windows/build.sh" -DVELTRANE_BUILD_BENCH=OFF >&2

stage=$build/package/$name
rm -rf "$build/package"
mkdir -p "$stage/plugins/platforms" "$stage/plugins/styles" "$stage/plugins/imageformats" \
  "$stage/translations"
cp "$build/app/veltrane.exe" "$build/app/veltrane.chm" "$build/cli/veltrane-lib.exe" "$stage/"
cp "$here/packaging/windows/说明.txt" "$stage/"
# Simplified <-> traditional conversion reads OpenCC's dictionaries in text form from here.
cp -r "$build/app/opencc" "$stage/opencc"
for dll in Qt6Core Qt6Gui Qt6Widgets Qt6PrintSupport; do cp "$qt/bin/$dll.dll" "$stage/"; done
cp "$qt/plugins/platforms/qwindows.dll" "$stage/plugins/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/plugins/styles/"
cp "$qt/plugins/imageformats/qico.dll" "$stage/plugins/imageformats/"
# The mingw-w64 runtime the program and Qt were built with.
gcc_runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
cp "$gcc_runtime/libstdc++-6.dll" "$gcc_runtime/libgcc_s_seh-1.dll" "$stage/"
cp /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$stage/"
# Qt's own texts in Chinese: the same files Debian ships.
cp /usr/share/qt6/translations/qtbase_zh_CN.qm "$stage/translations/"
# Qt finds its plugins and translations beside the executable, wherever the folder is.
printf '[Paths]\nPrefix=.\nPlugins=plugins\nTranslations=translations\n' > "$stage/qt.conf"

# The window program opens no console beside it; the command-line tool is a console program.
subsystem() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^Subsystem\s*[0-9a-f]*\s*//p'; }
if [ "$(subsystem "$stage/veltrane.exe")" != "(Windows GUI)" ] ||
   [ "$(subsystem "$stage/veltrane-lib.exe")" != "(Windows CUI)" ]; then
  echo "package.sh: veltrane.exe must be a Windows GUI program and veltrane-lib.exe a console one" \
    "(they are $(subsystem "$stage/veltrane.exe") and $(subsystem "$stage/veltrane-lib.exe"))" >&2
  exit 1
fi

# Every DLL the executables name must be in the folder or be part of Windows.
missing=$(for f in "$stage"/*.exe "$stage"/*.dll "$stage"/plugins/*/*.dll; do
  x86_64-w64-mingw32-objdump -p "$f" | sed -n 's/^\s*DLL Name: //p'
done | sort -u | while read -r dll; do
  case "${dll,,}" in api-ms-win-*|ext-ms-*) continue ;; esac  # API sets of Windows itself
  if [ ! -e "$stage/$dll" ] && [ ! -e "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/${dll,,}" ]; then
    echo "$dll"
  fi
done)
if [ -n "$missing" ]; then
  echo "package.sh: DLLs the program needs are not in the package: $missing" >&2
  exit 1
fi

# Debug information and local symbols stay in the build folder.
x86_64-w64-mingw32-strip --strip-unneeded "$stage"/*.exe "$stage"/*.dll "$stage"/plugins/*/*.dll

rm -f "$build/$name.zip"
# CMake's zip writer stores the names in UTF-8 with the flag that says so (Info-ZIP's zip does
# not set it), so that Explorer shows 说明.txt as such.
(cd "$build/package" && cmake -E tar cf "$build/$name.zip" --format=zip "$name")
echo "$build/$name.zip"
