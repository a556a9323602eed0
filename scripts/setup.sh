#!/usr/bin/env bash
# Installs the Debian packages Veltrane needs to build, run and test.
# Idempotent: asks dpkg first and only calls apt-get for what is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins libgl-dev
  libchm-dev fp-utils
  libopencc-dev libopencc-data opencc
  fonts-arphic-uming fonts-wqy-zenhei qt6-translations-l10n
  fonts-noto-cjk
  xvfb xauth
  cups cups-client printer-driver-cups-pdf poppler-utils
  librsvg2-bin desktop-file-utils lintian dpkg-dev file
  libicu-dev libuchardet-dev fortunes-zh
  zlib1g-dev
  # test only: e-books checked against other tools (scripts/test.d/ebook.sh)
  epubcheck pandoc calibre live-manual-epub
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
