#!/usr/bin/env bash
# A private CUPS server with a cups-pdf queue as its default printer, for the print tests.
#
#   scripts/cups-sandbox.sh start DIR   starts cupsd under DIR; prints "export CUPS_SERVER=..." and
#                                       "export VELTRANE_PDF_DIR=..." lines to eval
#   scripts/cups-sandbox.sh stop DIR    stops it and removes the queue's configuration
#   scripts/cups-sandbox.sh noprinter DIR  removes the default printer (for the error case)
#
# cups-pdf reads its per-queue configuration from /etc/cups, so starting needs root.
set -euo pipefail
cmd=${1:?start|stop|noprinter}
dir=$(realpath -m "${2:?folder}")
queue=VeltranePdf$$
case "$cmd" in
start)
  mkdir -p "$dir"/{spool,cache,state,log,pdf}
  chmod 0755 "$dir" "$dir/pdf"
  cat >"$dir/cupsd.conf" <<CONF
Listen $dir/cups.sock
LogLevel warn
WebInterface No
Browsing No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
  cat >"$dir/cups-files.conf" <<CONF
ServerRoot $dir
RequestRoot $dir/spool
CacheDir $dir/cache
StateDir $dir/state
TempDir $dir/spool
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
Sandboxing Relaxed
CONF
  setsid /usr/sbin/cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" </dev/null >"$dir/log/cupsd.out" 2>&1 &
  echo $! >"$dir/cupsd.pid"
  export CUPS_SERVER="$dir/cups.sock"
  for _ in $(seq 50); do lpstat -r >/dev/null 2>&1 && break; sleep 0.1; done
  lpstat -r >/dev/null
  printf 'Out %s\nAnonDirName %s\nLabel 0\n' "$dir/pdf" "$dir/pdf" >"/etc/cups/cups-pdf-$queue.conf"
  echo "$queue" >"$dir/queue"
  lpadmin -p "$queue" -E -v "cups-pdf:/$queue" -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd 2>/dev/null
  lpadmin -d "$queue"
  echo "export CUPS_SERVER=$dir/cups.sock"
  echo "export VELTRANE_PDF_DIR=$dir/pdf"
  ;;
noprinter)
  export CUPS_SERVER="$dir/cups.sock"
  lpadmin -x "$(cat "$dir/queue")"
  ;;
stop)
  if [ -f "$dir/queue" ]; then rm -f "/etc/cups/cups-pdf-$(cat "$dir/queue").conf"; fi
  if [ -f "$dir/cupsd.pid" ]; then
    pid=$(cat "$dir/cupsd.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    rm -f "$dir/cupsd.pid"
  fi
  ;;
*) echo "usage: $0 start|stop|noprinter DIR" >&2; exit 2 ;;
esac
