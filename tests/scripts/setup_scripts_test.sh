#!/usr/bin/env bash
# The set-up scripts' own behaviour, without installing anything: apt through the shared helper
# waits for a lock held elsewhere, a build folder of another user stops the build with a clear
# message, a user without sudo is told how to install the packages, run.sh without a display
# stops before it installs or builds anything, and Wine runs under a UTF-8 locale.
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# A fake apt-get (and sudo) that finds the package lists locked twice, then succeeds; each call's
# arguments are logged.
mkdir -p "$work/bin"
cat >"$work/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
echo "$*" >>"$FAKE_LOG"
n=$(wc -l <"$FAKE_LOG")
if [ "$n" -le 2 ]; then
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 1 (apt-get)"
  exit 100
fi
echo "updated"
FAKE
printf '#!/usr/bin/env bash\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/apt-get" "$work/bin/sudo"

out=$(FAKE_LOG=$work/apt.log PATH="$work/bin:$PATH" VELTRANE_APT_LOCK_POLL=0 bash -c \
  "source '$root/scripts/common.sh'; veltrane_apt_get update -qq" 2>&1) || fail "a locked update is not waited for: $out"
[ "$(wc -l <"$work/apt.log")" -eq 3 ] || fail "apt-get was called $(wc -l <"$work/apt.log") times, not 3"
grep -q -- "-o DPkg::Lock::Timeout=600 update -qq" "$work/apt.log" || fail "apt-get is not told to wait for dpkg's lock: $(cat "$work/apt.log")"
grep -q "updated" <<<"$out" || fail "apt-get's output is not shown: $out"

# Another failure is not retried.
printf '#!/usr/bin/env bash\necho "$*" >>"$FAKE_LOG"; echo "E: Unable to locate package x"; exit 100\n' >"$work/bin/apt-get"
: >"$work/apt.log"
if FAKE_LOG=$work/apt.log PATH="$work/bin:$PATH" VELTRANE_APT_LOCK_POLL=0 bash -c \
  "source '$root/scripts/common.sh'; veltrane_apt_get install x" >/dev/null 2>&1; then
  fail "a failed install reports success"
fi
[ "$(wc -l <"$work/apt.log")" -eq 1 ] || fail "a failure other than a lock is tried again"

# Without sudo, a user who is not root is told how to install the packages (before apt-get is
# tried). Needs root to become an unprivileged user; PATH holds the tools but no sudo.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  mkdir -p "$work/nosudo"
  for tool in bash id mktemp tee grep rm sleep env cat dirname; do
    ln -sf "$(type -P "$tool")" "$work/nosudo/$tool"
  done
  cp "$work/bin/apt-get" "$work/nosudo/apt-get"
  cp "$root/scripts/common.sh" "$work/common-nosudo.sh"
  chmod 755 "$work" "$work/nosudo"
  chmod 644 "$work/common-nosudo.sh"
  : >"$work/apt.log"
  chmod 666 "$work/apt.log"
  if out=$(setpriv --reuid=nobody --regid=nogroup --clear-groups env PATH="$work/nosudo" \
      FAKE_LOG=$work/apt.log bash -c "source '$work/common-nosudo.sh'; veltrane_apt_get update" 2>&1); then
    fail "installing without sudo reports success"
  fi
  grep -q "sudo is not installed" <<<"$out" || fail "no word that sudo is missing: $out"
  grep -q "adduser nobody sudo" <<<"$out" || fail "the message does not say how to get sudo: $out"
  grep -q "su - -c '$work/setup.sh'" <<<"$out" || fail "the message does not name setup.sh: $out"
  [ ! -s "$work/apt.log" ] || fail "apt-get was run without sudo"
else
  echo "skipped the missing sudo check: it needs root and setpriv"
fi

# A build folder holding a file of another user: a clear message, exit 1 (needs root to make
# such a folder and an unprivileged user to look at it).
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  mkdir -p "$work/build/sub"
  touch "$work/build/sub/CMakeCache.txt"
  chmod 755 "$work" "$work/build" "$work/build/sub"
  # The unprivileged user reads a copy: the checkout may lie in a folder only root can enter.
  cp "$root/scripts/common.sh" "$work/common.sh"
  chmod 644 "$work/common.sh"
  if out=$(setpriv --reuid=nobody --regid=nogroup --clear-groups bash -c \
      "source '$work/common.sh'; veltrane_check_build_dir '$work/build'" 2>&1); then
    fail "a build folder of another user is not noticed"
  fi
  grep -q "holds files of root" <<<"$out" || fail "the message does not name the owner: $out"
  grep -q "sudo rm -rf '$work/build'" <<<"$out" || fail "the message does not say what to do: $out"
  mkdir -p "$work/own"
  chown nobody "$work/own"
  setpriv --reuid=nobody --regid=nogroup --clear-groups bash -c \
    "source '$work/common.sh'; veltrane_check_build_dir '$work/own'" ||
    fail "a build folder of the user's own is refused"
else
  echo "skipped the build folder check: it needs root and setpriv"
fi

# run.sh without a display: says what to do and stops at once (no set-up, no build).
if out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM PATH="$work/bin:$PATH" \
    FAKE_LOG=$work/run.log bash "$root/scripts/run.sh" 2>&1); then
  fail "run.sh without a display succeeds"
fi
grep -q "there is no display" <<<"$out" || fail "run.sh does not say there is no display: $out"
grep -q "xvfb-run" <<<"$out" || fail "run.sh does not say how to run without a screen: $out"
[ ! -e "$work/run.log" ] || fail "run.sh called apt-get before looking for a display"

# Wine needs a UTF-8 locale to make files named in Chinese: where none is set (POSIX, as after
# `su -` on a fresh system) the scripts that run Wine switch to C.UTF-8; a UTF-8 one is kept.
out=$(env -u LC_ALL -u LC_CTYPE -u LANGUAGE LANG= bash -c \
  "source '$root/scripts/common.sh'; veltrane_utf8_locale; locale charmap" 2>&1) ||
  fail "switching the locale failed: $out"
[ "$out" = "UTF-8" ] || fail "a POSIX locale is not switched to UTF-8: $out"
out=$(env -u LC_ALL -u LC_CTYPE LANG=C.UTF-8 bash -c \
  "source '$root/scripts/common.sh'; veltrane_utf8_locale; echo \"\${LC_ALL-none}\"" 2>&1)
[ "$out" = "none" ] || fail "a UTF-8 locale is replaced: LC_ALL=$out"
for script in "$root"/scripts/windows/*.sh; do
  if grep -q 'WINEPREFIX=' "$script" && ! grep -q '^veltrane_utf8_locale' "$script"; then
    fail "$(basename "$script") runs Wine without a UTF-8 locale"
  fi
done

[ "$failures" -eq 0 ] && echo "setup scripts: all checks passed"
exit $((failures > 0))
