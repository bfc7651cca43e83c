#!/usr/bin/env bash
# "make package" when it cannot finish:
#  1. a missing tool (wixl here) is named with the Debian package to install,
#     before anything is built;
#  2. a tool that fails late (wixl, after the deb and the zip are made) leaves
#     the output folder as it was: no new or half-written file, the files of an
#     earlier run untouched, and no scratch folder beside it.
#
# Usage: failure.sh SOURCE_DIR
set -uo pipefail
source="${1:?usage: failure.sh SOURCE_DIR}"
. "$(dirname "$0")/checks.sh"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
out="$tmp/packages"
mkdir -p "$out"
echo "an earlier run's package" >"$out/corvelin_0.9.0_amd64.deb"
before="$(cd "$out" && ls -lA --time-style=+%s)"

WIXL=corvelin-test-no-such-tool "$source/tools/package.sh" --out "$out" >"$tmp/missing.log" 2>&1
rc=$?
[ $rc -ne 0 ] && pass "a missing wixl fails the run ($rc)" || fail "a missing wixl: exit code 0"
if grep -q 'corvelin-test-no-such-tool is missing; install the Debian package wixl' "$tmp/missing.log"; then
  pass "the message names the Debian package wixl"
else fail "no message naming the package wixl:"; sed 's/^/  | /' "$tmp/missing.log"; fi
grep -q '=== Linux package ===' "$tmp/missing.log" && fail "it built before checking its tools" ||
  pass "nothing was built"

# A wixl that fails: "false" takes any arguments and exits 1.
WIXL=false "$source/tools/package.sh" --out "$out" >"$tmp/late.log" 2>&1
rc=$?
[ $rc -ne 0 ] && pass "a failing wixl fails the run ($rc)" || fail "a failing wixl: exit code 0"
if grep -q '=== Windows packages ===' "$tmp/late.log"; then pass "the deb and zip were built first"
else fail "the run stopped before the Windows packages:"; tail -n 20 "$tmp/late.log" | sed 's/^/  | /'; fi
after="$(cd "$out" && ls -lA --time-style=+%s)"
[ "$after" = "$before" ] && pass "the output folder is as it was" ||
  fail "the output folder changed: $(diff <(echo "$before") <(echo "$after") | tr '\n' ' ')"
leftover="$(find "$tmp" -maxdepth 1 -name '.packages.*')"
[ -z "$leftover" ] && pass "no scratch folder left" || fail "left behind: $leftover"

if [ $failures -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "all checks passed"
