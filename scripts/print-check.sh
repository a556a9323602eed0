#!/usr/bin/env bash
# Printing end to end, for the Linux build and for the Windows build under Wine: starts a private
# CUPS server whose default printer is a cups-pdf queue, prints a multi-page Chinese title through
# the main window (the print_test program, run by the command given), and checks the PDF it
# produced: its text is the title's text line for line (so nothing lost, repeated or added: no
# header, footer or page number), every page but the last is full, the text starts at the page's
# corner (no margins besides the printer's), and the job carries the title cut to 31 bytes. Then
# it removes the default printer and checks the error.
#
#   print-check.sh [--wine] COMMAND...    COMMAND runs print_test with the arguments appended
#
# --wine: the program is the Windows build under Wine (WINEPREFIX and the rest set by the caller),
# which prints through Wine's PostScript driver and Wine's CUPS client. Wine cuts the job's name
# it hands to CUPS to the title's length in characters + 4 bytes of UTF-8, so there the name the
# program gave is checked where the driver wrote it whole (the PostScript title, which becomes
# the PDF's, non-ASCII characters as '?'), and the CUPS job name as Wine's cut of it.
#
# Needs root (cups-pdf reads its queue configuration from /etc/cups); without root it says so and
# skips, as it does when Wine has no CUPS client or does not see the server's printer.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
sandbox=$here/scripts/cups-sandbox.sh
wine=0
if [ "${1:-}" = --wine ]; then
  wine=1
  shift
fi
[ $# -gt 0 ] || { echo "usage: $0 [--wine] COMMAND..." >&2; exit 2; }
what=$([ "$wine" = 1 ] && echo "print test (Windows build under Wine)" || echo "print test")

skip() {
  echo "$what SKIPPED: $*"
  exit 0
}
fail() {
  echo "$what FAILED: $*" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || skip "the print server sandbox needs root"
if [ "$wine" = 1 ] && ! ldconfig -p | grep -q 'libcups\.so\.2 .*x86-64'; then
  skip "Wine reaches CUPS through libcups.so.2 (64-bit), which is not installed"
fi

work=$(mktemp -d)
# The print server's filters run as an unprivileged user and must reach the sandbox.
chmod 0755 "$work"
trap '"$sandbox" stop "$work/cups" || true; rm -rf "$work"' EXIT
eval "$("$sandbox" start "$work/cups")"
# The default renderer turns the PDF's fonts into outlines on the way through PostScript, which
# leaves no text to extract; cairo keeps the text.
queue=$(lpstat -d | sed -n 's/^system default destination: //p')
lpadmin -p "$queue" -o pdftops-renderer-default=pdftocairo

if [ "$wine" = 0 ]; then export QT_QPA_PLATFORM=offscreen; fi
export TMPDIR=$work
# Where the program writes the text it printed (a path of Wine's drive Z: for the Windows build).
export VELTRANE_PRINT_TEXT=$work/printed.txt
if [ "$wine" = 1 ]; then export VELTRANE_PRINT_TEXT="Z:$work/printed.txt"; fi
status=0
"$@" --gtest_filter='PrintTest.DefaultPrinter*' --gtest_brief=1 >"$work/run.log" 2>&1 || status=$?
tr -d '\r' <"$work/run.log"
if [ "$status" -ne 0 ]; then
  if [ "$wine" = 1 ] && grep -q 'needs a default printer' "$work/run.log"; then
    skip "Wine does not see the print server's printer $queue (a Wine without CUPS support, or a prefix whose set-up did not finish: its registry lacks the spooler's port monitor)"
  fi
  fail "printing failed"
fi

# The job is converted by the server after the program returns.
pdf=
for _ in $(seq 300); do
  pdf=$(find "$VELTRANE_PDF_DIR" -name '*.pdf' -print -quit)
  if [ -n "$pdf" ] && [ -z "$(lpstat -o)" ]; then break; fi
  sleep 0.2
done
[ -n "$pdf" ] || fail "no PDF in $VELTRANE_PDF_DIR"
[ -z "$(lpstat -o)" ] || fail "the job did not finish: $(lpstat -o; tail -n 5 "$work/cups/log/error_log")"

# Job name: the title's first 31 bytes in the stored code page, cut before a halved character.
job='XY打印测试标题甲乙丙丁戊己庚辛'
if [ "$wine" = 1 ]; then
  # The whole name, as Wine's driver wrote it into the document: 16 characters.
  title=$(pdfinfo "$pdf" | sed -n 's/^Title: *//p')
  [ "$title" = "XY??????????????" ] || fail "document title is '$title', not the job name's 16 characters"
  job='XY打印测试标题'  # 16 characters + 4 = 20 bytes of UTF-8
fi
grep -qF -- " $job " "$work/cups/log/page_log" || fail "job name is not '$job': $(cat "$work/cups/log/page_log")"
case "$(basename "$pdf")" in XY_*) ;; *) fail "PDF file not named after the job: $pdf" ;; esac

pages=$(pdfinfo "$pdf" | awk '/^Pages:/ { print $2 }')
[ "$pages" -ge 2 ] || fail "expected several pages, got $pages"

# The whole text, in order, and nothing else.
pdftotext -enc UTF-8 "$pdf" - | tr -d '\f' | sed '/^[[:space:]]*$/d' >"$work/pdf.txt"
diff -u "$work/printed.txt" "$work/pdf.txt" >"$work/diff.txt" ||
  fail "the PDF's text differs from the title's text: $(head -n 20 "$work/diff.txt")"
grep -q '天地玄黄' "$work/pdf.txt" || fail "no Chinese text in the PDF"

# Pages follow one another: every page but the last holds as many lines as the first.
total=$(wc -l <"$work/pdf.txt")
first=$(pdftotext -enc UTF-8 -f 1 -l 1 "$pdf" - | tr -d '\f' | sed '/^[[:space:]]*$/d' | wc -l)
for p in $(seq 2 $((pages - 1))); do
  n=$(pdftotext -enc UTF-8 -f "$p" -l "$p" "$pdf" - | tr -d '\f' | sed '/^[[:space:]]*$/d' | wc -l)
  [ "$n" -eq "$first" ] || fail "page $p holds $n lines, page 1 holds $first"
done
expected=$(((total + first - 1) / first))
[ "$pages" -eq "$expected" ] || fail "$total lines at $first a page should take $expected pages, not $pages"

# No margins: the first word starts at the top left corner of the page (whose printable area is
# the whole sheet on this printer); a margin of even 1 cm would put it 28 points in.
read -r x y < <(pdftotext -f 1 -l 1 -bbox "$pdf" - |
  sed -n 's/.*<word xMin="\([0-9.]*\)" yMin="\(-\?[0-9.]*\)".*/\1 \2/p' | head -n 1)
awk -v x="$x" -v y="$y" 'BEGIN { exit !(x < 3 && y < 6) }' ||
  fail "the text starts at ($x, $y), not at the page's corner"

echo "printed $pages pages of $total lines ($first a page) as job '$job'"

"$sandbox" noprinter "$work/cups"
status=0
"$@" --gtest_filter='PrintTest.NoDefaultPrinter*' --gtest_brief=1 >"$work/run.log" 2>&1 || status=$?
tr -d '\r' <"$work/run.log"
[ "$status" -eq 0 ] || fail "the case without a default printer failed"
echo "$what passed"
