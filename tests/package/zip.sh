#!/usr/bin/env bash
# The Windows zip holds exactly Corvelin.exe, README.txt and LICENSE.txt; the
# program is the tested build's, byte for byte, and the texts are the
# project's README and licence with Windows line ends (CR LF) only.
#
# Usage: zip.sh PACKAGE.zip TESTED.exe SOURCE_DIR
set -uo pipefail
zip="${1:?usage: zip.sh PACKAGE.zip TESTED.exe SOURCE_DIR}"
exe="${2:?usage: zip.sh PACKAGE.zip TESTED.exe SOURCE_DIR}"
source="${3:?usage: zip.sh PACKAGE.zip TESTED.exe SOURCE_DIR}"
. "$(dirname "$0")/checks.sh"
[ -f "$zip" ] || { echo "FAIL: $zip is missing; make it with 'make package'"; exit 1; }
[ -f "$exe" ] || { echo "FAIL: $exe is missing; build the windows preset"; exit 1; }
command -v unzip >/dev/null || { echo "FAIL: this test needs unzip: apt-get install unzip"; exit 1; }
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

names="$(unzip -Z1 "$zip" | LC_ALL=C sort | tr '\n' ' ')"
if [ "$names" = "Corvelin.exe LICENSE.txt README.txt " ]; then pass "exactly Corvelin.exe, LICENSE.txt, README.txt"
else fail "the zip holds: $names"; fi
unzip -q "$zip" -d "$tmp/x" || fail "unzip failed"

cmp -s "$tmp/x/Corvelin.exe" "$exe" && pass "Corvelin.exe is the tested build's" ||
  fail "Corvelin.exe differs from $exe"
pe="$(od -An -tu4 -j60 -N4 "$tmp/x/Corvelin.exe" | tr -d ' ')"
machine="$(od -An -tx2 -j$((pe + 4)) -N2 "$tmp/x/Corvelin.exe" | tr -d ' ')"
[ "$machine" = 014c ] && pass "a 32-bit x86 program" || fail "PE machine $machine, expected 014c (x86)"

for pair in README.txt:README.md LICENSE.txt:LICENSE; do
  text="$tmp/x/${pair%%:*}"
  original="$source/${pair#*:}"
  lines="$(tr -cd '\n' <"$text" | wc -c)"
  crlf="$(grep -c $'\r$' "$text")"
  if [ "$lines" -gt 0 ] && [ "$crlf" -eq "$lines" ] && [ "$(tail -c 2 "$text" | od -An -tx1 | tr -d ' ')" = 0d0a ]; then
    pass "${pair%%:*}: all $lines lines end in CR LF"
  else fail "${pair%%:*}: $crlf of $lines lines end in CR LF"; fi
  if cmp -s <(tr -d '\r' <"$text") "$original"; then pass "${pair%%:*} is ${pair#*:}"
  else fail "${pair%%:*} differs from ${pair#*:} beyond line ends"; fi
done

if [ $failures -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "all checks passed"
