#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine: the emulator that CMake
# and CTest use for the Windows builds. The Wine prefix lives in the build tree
# (made on first use by tools/wine-prefix.sh); Wine's own messages are off.
#
# 32-bit programs run wherever the project's tests run: where the kernel
# refuses 32-bit code, this script runs itself through tools/wine32.sh, which
# hands Wine's 32-bit half to qemu user-mode emulation in a private namespace.
#
# Usage: tools/wine-run.sh [--prefix DIR] program.exe [args...]
# Without --prefix: $CORVELIN_WINEPREFIX, else <dir of program>/../wineprefix
# up to the build tree's root (the folder holding CMakeCache.txt), else
# build/windows/wineprefix.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ -z "${CORVELIN_WINE32:-}" ]; then exec "$root/tools/wine32.sh" "$0" "$@"; fi
prefix="${CORVELIN_WINEPREFIX:-}"
if [ "${1:-}" = "--prefix" ]; then
  prefix="$2"
  shift 2
fi
[ $# -ge 1 ] || { echo "usage: wine-run.sh [--prefix DIR] program.exe [args...]" >&2; exit 2; }
exe="$1"

if [ -z "$prefix" ]; then
  dir="$(cd "$(dirname "$exe")" 2>/dev/null && pwd || true)"
  while [ -n "$dir" ] && [ "$dir" != "/" ] && [ ! -e "$dir/CMakeCache.txt" ]; do
    dir="$(dirname "$dir")"
  done
  if [ -n "$dir" ] && [ -e "$dir/CMakeCache.txt" ]; then
    prefix="$dir/wineprefix"
  else
    prefix="$root/build/windows/wineprefix"
  fi
fi

# The machine type in the PE header picks Wine's 32-bit or 64-bit loader.
loader=/usr/lib/wine/wine64
if [ -f "$exe" ]; then
  pe="$(od -An -tu4 -j60 -N4 "$exe" | tr -d ' ')"
  machine="$(od -An -tx2 -j$((pe + 4)) -N2 "$exe" | tr -d ' ')"
  if [ "$machine" = "014c" ]; then loader=/usr/lib/wine/wine; fi
fi

mkdir -p "$(dirname "$prefix")"
prefix="$(cd "$(dirname "$prefix")" && pwd)/$(basename "$prefix")"
"$root/tools/wine-prefix.sh" "$prefix"
export WINEPREFIX="$prefix" WINELOADER="$loader"
export WINEDEBUG="${CORVELIN_WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml="
# Start the prefix's Wine session (its server and the service processes the
# first program starts), if it is not running, away from our output, and keep
# it for a while after the last program ends. Started by the program itself,
# the services would inherit its standard output and hold a caller's pipe
# (CTest's) open until the session ends, a few seconds later; and a program
# started while a session shuts down can fail to start at all.
#
# A session left stuck by an earlier run (a server that no longer answers)
# is ended, and a fresh one started.
start_session() {
  if /usr/lib/wine/wineserver64 -p"${CORVELIN_WINE_LINGER:-120}" </dev/null >/dev/null 2>&1; then
    timeout "${CORVELIN_WINE_START_TIMEOUT:-90}" /usr/lib/wine/wine64 cmd /c exit \
      </dev/null >/dev/null 2>&1
  fi
}
if ! start_session; then
  echo "wine-run: the Wine session of $prefix did not answer; starting a fresh one" >&2
  timeout 30 /usr/lib/wine/wineserver64 -k </dev/null >/dev/null 2>&1 || true
  timeout 30 /usr/lib/wine/wineserver64 -w </dev/null >/dev/null 2>&1 || true
  start_session || true
fi
# Windows programs end their text lines with CR LF; the tools reading their
# output here (CTest's test discovery among them) expect LF.
if [ -t 1 ]; then
  exec "$loader" "$@"
fi
set +e
"$loader" "$@" | sed -u 's/\r$//'
status=${PIPESTATUS[0]}
# Under emulation, qemu itself now and then dies of a segmentation fault as a
# 32-bit program ends, on a loaded machine (about one test run in 700): the
# program had finished, the emulator had not. A crash of the program itself
# never looks like this: Wine turns it into an exception and an exit code.
# Callers whose program can simply run again (the unit tests) set
# CORVELIN_WINE_RERUN_ON_FAULT=1 and get one more run then.
if [ "$status" -eq 139 ] && [ "${CORVELIN_WINE_RERUN_ON_FAULT:-}" = 1 ] &&
   [ "$loader" = /usr/lib/wine/wine ]; then
  echo "wine-run: the emulator died of a segmentation fault; running the program once more" >&2
  "$loader" "$@" | sed -u 's/\r$//'
  status=${PIPESTATUS[0]}
fi
exit "$status"
