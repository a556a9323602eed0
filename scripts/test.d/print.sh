#!/usr/bin/env bash
# Printing end to end: starts a private CUPS server whose default printer is a cups-pdf queue,
# prints a multi-page Chinese title through the main window (tests/print/print_test), and checks
# the PDF it produced: its text is the title's text line for line (so nothing lost, repeated or
# added: no header, footer or page number), every page but the last is full, the text starts at
# the page's corner (no margins besides the printer's), and the job carries the title cut to 31
# bytes. Then it removes the default printer and checks the error. Needs root (cups-pdf reads
# its queue configuration from /etc/cups); without root it says so and skips.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${VELTRANE_BUILD_DIR:-$here/build}
exe=$build/tests/print/print_test
sandbox=$here/scripts/cups-sandbox.sh

if [ "$(id -u)" -ne 0 ]; then
  echo "print test SKIPPED: the print server sandbox needs root"
  exit 0
fi
if [ ! -x "$exe" ]; then
  echo "print test FAILED: $exe is not built" >&2
  exit 1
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

fail() {
  echo "print test FAILED: $*" >&2
  exit 1
}

export QT_QPA_PLATFORM=offscreen
export TMPDIR=$work
export VELTRANE_PRINT_TEXT=$work/printed.txt
"$exe" --gtest_filter='PrintTest.DefaultPrinter*' --gtest_brief=1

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
grep -qF -- " $job " "$work/cups/log/page_log" || fail "job name is not '$job': $(cat "$work/cups/log/page_log")"
case "$(basename "$pdf")" in XY_*) ;; *) fail "PDF file not named after the job: $pdf" ;; esac

pages=$(pdfinfo "$pdf" | awk '/^Pages:/ { print $2 }')
[ "$pages" -ge 2 ] || fail "expected several pages, got $pages"

# The whole text, in order, and nothing else.
pdftotext -enc UTF-8 "$pdf" - | tr -d '\f' | sed '/^[[:space:]]*$/d' >"$work/pdf.txt"
diff -u "$VELTRANE_PRINT_TEXT" "$work/pdf.txt" >"$work/diff.txt" ||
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
"$exe" --gtest_filter='PrintTest.NoDefaultPrinter*' --gtest_brief=1
echo "print test passed"
