# Shell functions the set-up and build scripts share (sourced, never run on its own).

# How long apt waits for another apt or dpkg (an update running in the background, a software
# centre) to let go of its lock before it gives up.
VELTRANE_APT_LOCK_WAIT=${VELTRANE_APT_LOCK_WAIT:-600}
VELTRANE_APT_LOCK_POLL=${VELTRANE_APT_LOCK_POLL:-5}  # seconds between tries of a locked update

# The Debian packages of the list that dpkg does not have installed yet, one a line.
veltrane_missing_packages() {
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      echo "$p"
    fi
  done
}

# Runs apt-get (through sudo when not root), waiting for the package system's locks. dpkg's lock
# apt waits for itself (DPkg::Lock::Timeout); the package lists' lock of `apt-get update` it
# does not, so an update that found it taken is tried again until the same time has passed.
veltrane_apt_get() {
  local sudo=() start log status
  if [ "$(id -u)" -ne 0 ]; then
    if ! type -P sudo >/dev/null; then
      veltrane_no_sudo_message >&2
      return 1
    fi
    sudo=(sudo)
  fi
  log=$(mktemp)
  start=$SECONDS
  while :; do
    set +e
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get \
      -o DPkg::Lock::Timeout="$VELTRANE_APT_LOCK_WAIT" "$@" 2>&1 | tee "$log"
    status=${PIPESTATUS[0]}
    set -e
    if [ "$status" -eq 0 ] || ! grep -q "Could not get lock" "$log" ||
       [ $((SECONDS - start)) -ge "$VELTRANE_APT_LOCK_WAIT" ]; then
      rm -f "$log"
      return "$status"
    fi
    echo "Waiting for another package manager to finish (up to ${VELTRANE_APT_LOCK_WAIT}s) ..." >&2
    sleep "$VELTRANE_APT_LOCK_POLL"
  done
}

# What to do when packages are missing and sudo is not there to install them (a Debian set up
# with a root password has no sudo, and its first user is in no sudo group).
veltrane_no_sudo_message() {
  local scripts
  scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  cat <<EOF
Installing the Debian packages needs root, and sudo is not installed. Either install sudo and
give yourself the right to use it (then log out and in again, and run the command again):
    su - -c 'apt-get install -y sudo && adduser $(id -un) sudo'
or install the packages once as root and run the command again as yourself:
    su - -c '$scripts/setup.sh'
EOF
}

# Installs those of the Debian packages that are missing (nothing when all are there).
veltrane_install() {
  local missing
  mapfile -t missing < <(veltrane_missing_packages "$@")
  [ ${#missing[@]} -ne 0 ] || return 0
  echo "Installing: ${missing[*]}"
  veltrane_apt_get update -qq
  veltrane_apt_get install -y -qq --no-install-recommends "${missing[@]}"
}

# Fails with a clear message when the build folder holds files of another user (one made by an
# earlier run as root or with sudo), which CMake and the compiler could not write. Root may
# write anywhere and is not stopped.
veltrane_check_build_dir() {
  local dir=$1 other
  [ -e "$dir" ] || return 0
  [ "$(id -u)" -ne 0 ] || return 0
  other=$(find "$dir" ! -user "$(id -u)" -print -quit 2>/dev/null || true)
  [ -n "$other" ] || return 0
  local owner
  owner=$(stat -c %U "$other" 2>/dev/null || echo "another user")
  cat >&2 <<EOF
The build folder $dir holds files of $owner ($other), which you ($(id -un)) cannot write:
an earlier run was made as $owner (for example with sudo). Remove the folder and run the
command again as yourself (the scripts use sudo themselves where they must):
    sudo rm -rf '$dir'
EOF
  return 1
}

# Wine turns a Windows file name into a Unix one in the locale's character set: under a locale
# that is not UTF-8 (POSIX, where no locale is set, as after `su -` or over ssh on a fresh
# system) it cannot make a file named in Chinese at all. Switches to C.UTF-8 (always there on
# Debian) unless the locale already is UTF-8; scripts that run Wine call it.
veltrane_utf8_locale() {
  if [ "$(locale charmap 2>/dev/null)" != "UTF-8" ]; then export LC_ALL=C.UTF-8; fi
}
