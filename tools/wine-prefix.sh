#!/usr/bin/env bash
# Creates the Wine prefix that the Windows build's tests run in, if it is not
# there yet. Idempotent, and safe when several callers race (flock): the
# second waits for the first and then finds the prefix ready.
#
# The prefix is made where 32-bit programs run (tools/wine32.sh): Wine fills
# its 32-bit system folder (syswow64) only then. A prefix that was made
# without it is brought up to date.
#
# Usage: tools/wine-prefix.sh <prefix-dir>
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ -z "${CORVELIN_WINE32:-}" ]; then exec "$root/tools/wine32.sh" "$0" "$@"; fi
prefix="${1:?usage: wine-prefix.sh <prefix-dir>}"
mkdir -p "$(dirname "$prefix")"
prefix="$(cd "$(dirname "$prefix")" && pwd)/$(basename "$prefix")"
ready="$prefix/.corvelin-ready"
wow64="$prefix/drive_c/windows/syswow64/kernel32.dll"

is_ready() { [ -e "$ready" ] && [ -e "$wow64" ]; }
is_ready && exit 0

exec 9>"$prefix.lock"
flock 9
is_ready && exit 0

export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all
export WINELOADER=/usr/lib/wine/wine64 WINESERVER=/usr/lib/wine/wineserver64
export WINEDLLOVERRIDES="mscoree,mshtml="

# Made while 32-bit programs could not run: only the 32-bit half is missing.
if [ -e "$ready" ]; then
  "$WINESERVER" -k 2>/dev/null || true
  rm -f "$prefix/.update-timestamp"
  (unset DISPLAY; "$WINELOADER" wineboot -u >/dev/null 2>&1)
  "$WINESERVER" -w
  if [ -e "$wow64" ]; then exit 0; fi
  echo "wine-prefix: $prefix has no 32-bit system folder; making it anew" >&2
fi

# A half-made prefix from an interrupted run is thrown away.
if [ -e "$prefix" ]; then
  WINEPREFIX="$prefix" /usr/lib/wine/wineserver64 -k 2>/dev/null || true
  rm -rf "$prefix"
fi

# A 64-bit prefix runs both 64-bit and 32-bit programs. No Mono or Gecko
# installers (WINEDLLOVERRIDES above): the program needs neither.
unset DISPLAY
"$WINELOADER" wineboot --init >/dev/null 2>&1
"$WINESERVER" -w

# Debian's Wine does not find its own fonts. WenQuanYi, the Chinese font the
# Linux build uses, is there as well; the prefix has no font substitutes, so
# the program finds a font for its Chinese text as it must in a user's prefix.
fonts="$prefix/drive_c/windows/Fonts"
mkdir -p "$fonts"
cp -f /usr/share/wine/fonts/*.ttf "$fonts/" 2>/dev/null || true
for f in /usr/share/fonts/truetype/wqy/wqy-microhei.ttc; do
  [ -e "$f" ] && cp -f "$f" "$fonts/"
done

reg() { "$WINELOADER" reg add "$@" /f >/dev/null 2>&1; }
# Without a window manager (Xvfb) Wine draws the frame itself and closes at once.
reg 'HKCU\Software\Wine\X11 Driver' /v Managed /d N
"$WINESERVER" -w

if [ ! -e "$wow64" ]; then
  echo "wine-prefix: Wine made $prefix without its 32-bit system folder" >&2
  exit 1
fi
touch "$ready"
