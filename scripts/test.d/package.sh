#!/usr/bin/env bash
# The Debian package: builds it (scripts/package-deb.sh), checks its desktop entry and the
# package with Debian's own checkers, then unpacks it into a scratch root and starts the
# installed program from a user account: its library must appear in that user's data folder,
# never beside /usr/bin/veltrane.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
deb=$("$here/scripts/package-deb.sh" | tail -n 1)

desktop-file-validate "$here/packaging/linux/veltrane.desktop"
report=$(lintian "$deb" 2>&1 | grep -v 'root privileges' || true)
echo "$report"
if grep -q '^E:' <<<"$report"; then echo "lintian reports errors" >&2; exit 1; fi

scratch=$(mktemp -d /tmp/veltrane_deb_XXXXXX)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
dpkg-deb -x "$deb" "$scratch/root"
for f in usr/bin/veltrane usr/bin/veltrane-lib usr/share/veltrane/veltrane.chm \
         usr/share/applications/veltrane.desktop usr/share/icons/hicolor/scalable/apps/veltrane.svg \
         usr/share/icons/hicolor/16x16/apps/veltrane.png usr/share/icons/hicolor/256x256/apps/veltrane.png \
         usr/share/doc/veltrane/copyright; do
  [ -e "$scratch/root/$f" ] || { echo "the package lacks /$f" >&2; exit 1; }
done

# The installed program, started by an ordinary user (nobody, when this runs as root).
home="$scratch/home"
mkdir -p "$home"
run=(env HOME="$home" XDG_DATA_HOME= XDG_CONFIG_HOME= XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=offscreen)
if [ "$(id -u)" -eq 0 ]; then
  chown nobody "$home"
  run=(setpriv --reuid=nobody --regid=nogroup --clear-groups "${run[@]}")
fi
# The window stays open until it is closed: give it time to open its library, then end it.
"${run[@]}" timeout 10 "$scratch/root/usr/bin/veltrane" >/dev/null 2>&1 || true
library="$home/.local/share/Tarnwick/Veltrane/veltrane.tre"
[ -f "$library" ] || { echo "the installed program made no library at $library" >&2; exit 1; }
if ls "$scratch/root/usr/bin/" | grep -q '\.tre$'; then
  echo "the installed program put a library beside its executable" >&2; exit 1
fi
"${run[@]}" "$scratch/root/usr/bin/veltrane-lib" check "$library"
echo "package: $(basename "$deb") installs, validates and keeps the library in the user's folder"
