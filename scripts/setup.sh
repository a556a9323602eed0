#!/usr/bin/env bash
# Installs the Debian packages Veltrane needs.
#   scripts/setup.sh --run   what building and running the program needs (scripts/run.sh)
#   scripts/setup.sh         that and what the tests need besides (scripts/test.sh)
# Run it as yourself: it asks sudo for the installation when you are not root. Idempotent: asks
# dpkg first and only calls apt-get for what is missing; waits for another apt that holds the
# package system's lock.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/common.sh"

# Building and running: a compiler and CMake, Qt 6, the help file's reader and compiler, OpenCC,
# zlib, the SVG renderer for the icons, and the Chinese fonts and Qt's Chinese words.
RUN_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins libgl-dev
  libchm-dev fp-utils
  libopencc-dev libopencc-data
  zlib1g-dev
  librsvg2-bin
  fonts-arphic-uming fonts-wqy-zenhei qt6-translations-l10n
  fonts-noto-cjk
)

# The tests only: clang for the fuzz targets, GoogleTest and Google Benchmark, a virtual display,
# CUPS with the PDF printer and poppler to read what it printed, the package's checkers, the
# references the encoding tests compare with, and the e-book tools (scripts/test.d/ebook.sh).
TEST_PACKAGES=(
  clang libclang-rt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
  cups cups-client printer-driver-cups-pdf poppler-utils
  desktop-file-utils lintian dpkg-dev file
  libicu-dev libuchardet-dev fortunes-zh opencc
  epubcheck pandoc calibre live-manual-epub
)

case "${1:-}" in
  --run) veltrane_install "${RUN_PACKAGES[@]}" ;;
  "") veltrane_install "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}" ;;
  *) echo "usage: scripts/setup.sh [--run]" >&2; exit 2 ;;
esac
