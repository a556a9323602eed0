#!/usr/bin/env bash
# Prepares this machine for the Windows build.
#   scripts/windows/setup.sh          mingw-w64 and Wine (enough for the Qt-free part)
#   scripts/windows/setup.sh --qt     also Qt for Windows, cross-built once per machine from
#                                     Debian's own qtbase source into $VELTRANE_QT_WIN64
# Idempotent: packages are asked of dpkg first; Qt is rebuilt only when its stamp is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
source "$here/scripts/common.sh"

cache=${VELTRANE_QT_WIN64_CACHE:-/var/cache/veltrane-qt-win64}
prefix=${VELTRANE_QT_WIN64:-$cache/qt}
jobs=${VELTRANE_QT_JOBS:-10}

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-x86-64-dev
  wine wine64
  cmake ninja-build dpkg-dev zip
  librsvg2-bin icoutils
  opencc libopencc-data
  libz-mingw-w64-dev
  googletest
)
veltrane_install "${PACKAGES[@]}"

[ "${1:-}" = "--qt" ] || exit 0

# What the whole Windows suite needs besides: the program is started under Xvfb and driven and
# photographed with xdotool and ImageMagick's import.
veltrane_install xvfb xauth xdotool imagemagick

stamp=$prefix/.veltrane-qt-6.4.2-stamp
if [ -e "$stamp" ]; then
  echo "Qt for Windows already in $prefix"
  exit 0
fi

# The host's Qt of the same version supplies moc, rcc and uic to the cross build.
"$here/scripts/setup.sh"

$SUDO mkdir -p "$cache"
$SUDO chown "$(id -u):$(id -g)" "$cache"

# A private apt configuration holding only a deb-src entry for the machine's own archive,
# so the system's sources.list is left as it is.
apt_dir=$cache/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$apt_dir/sources.list.d"
cat > "$apt_dir/sources.list" <<SRC
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian bookworm-updates main
deb-src http://deb.debian.org/debian-security bookworm-security main
SRC
apt_opts=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir"
  -o "Dir::Cache::archives=$apt_dir/archives"
  -o "APT::Sandbox::User=root"
)

# Debian's sources of what the Windows build compiles itself: Qt's base, the help file reader
# and Google Benchmark (the latter two are built by the project's CMake, see cmake/windows.cmake).
src_root=$cache/src
mkdir -p "$src_root"
updated=0
for wanted in qt6-base:qt6-base-6.4.2 chmlib:chmlib-0.40a benchmark:benchmark-1.7.1; do
  package=${wanted%%:*}
  folder=${wanted#*:}
  if ! ls -d "$src_root/$folder"*/ >/dev/null 2>&1; then
    if [ $updated -eq 0 ]; then apt-get "${apt_opts[@]}" update; updated=1; fi
    (cd "$src_root" && apt-get "${apt_opts[@]}" source --only-source "$package")
  fi
done
src=$(ls -d "$src_root"/qt6-base-6.4.2*/ | head -1)

build=$cache/build
mkdir -p "$build"
cmake -G Ninja -S "$src" -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchains/mingw-w64-x86_64.cmake" \
  -DCMAKE_CROSSCOMPILING_EMULATOR= \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DBUILD_WITH_PCH=OFF \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
  -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF \
  -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_sqlite=OFF \
  -DFEATURE_system_libb2=OFF -DFEATURE_system_textmarkdownreader=OFF \
  -DFEATURE_icu=OFF -DFEATURE_dbus=OFF -DFEATURE_openssl=OFF \
  -DFEATURE_tabletevent=OFF \
  -DFEATURE_opengl_desktop=ON \
  -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF \
  -DFEATURE_sql=OFF  # Debian's source drops the bundled SQLite; the program needs no SQL
cmake --build "$build" --parallel "$jobs"
cmake --install "$build"
touch "$stamp"
echo "Qt for Windows installed in $prefix"
