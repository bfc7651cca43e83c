#!/usr/bin/env bash
# Start-up time: from exec to the first visible frame of the window, Corvelin
# against a bare window of the same system, interleaved on one X screen
# (Xvfb, 1920 x 1080, no window manager), median of RUNS runs each.
#   Linux: build/linux/app/corvelin (its window with the scene painted: red
#          text in the band of the instruction line, white at the right) and
#          bench/startup/bare_window.c (SDL, 1920 x 400, white).
#   Wine:  with WINE=1, the Windows build's corvelin.exe and
#          bench/startup/bare_window_win32.c, both under tools/wine-run.sh
#          with the prefix's Wine session already running.
# Environment: RUNS (default 11), FIRST_PIXEL (see below), BUILD (default build/linux), WINBUILD
# (default build/windows), CORVELIN / CORVELIN_EXE to time another build's
# program against the same baseline.
# With REVS="rev1 rev2 ..." (any names git knows) the Linux program of each
# revision is built in its own worktree under build/bench-revs/ and timed
# with this tree's program and the bare window, all in turn on one screen:
# each change's gain, side by side. PROGRAMS="path ..." adds programs built
# elsewhere (a corvelin binary each) to the same rounds, with or without REVS.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${BUILD:-build/linux}
runs=${RUNS:-11}
[ -d "$build" ] || cmake --preset linux >/dev/null
cmake --build "$build" --target corvelin bare_window first_frame >/dev/null
probe=$root/$build/bench/startup/first_frame
corvelin=${CORVELIN:-$root/$build/app/corvelin}
bare=$root/$build/bench/startup/bare_window

# Median of the numbers on standard input.
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# "p25 p75" of the numbers on standard input (nearest rank): the run-to-run
# spread that a difference between two medians has to clear.
quartiles() { sort -n | awk '{ v[NR] = $1 } END { q1 = int((NR + 3) / 4); q3 = int((3 * NR + 3) / 4); print v[q1], v[q3] }'; }

# Runs "A-command" and "B-command" alternately RUNS times each on one screen,
# after the command "before" (not timed) and with "after" at the end; prints
# "a b" per pair.
interleave() {
  xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" bash -c '
    set -e
    runs=$1 a=$2 b=$3 before=$4 after=$5
    trap "eval \"\$after\"" EXIT
    eval "$before"
    for i in $(seq "$runs"); do
      if [ $((i % 2)) -eq 1 ]; then x=$(eval "$a"); y=$(eval "$b"); else y=$(eval "$b"); x=$(eval "$a"); fi
      echo "$x $y"
    done' _ "$runs" "$1" "$2" "${3:-true}" "${4:-true}"
}

report() {  # name-a name-b pairs-file
  local ma mb
  ma=$(awk '{ print $1 }' "$3" | median)
  mb=$(awk '{ print $2 }' "$3" | median)
  awk -v a="$ma" -v b="$mb" -v na="$1" -v nb="$2" -v n="$runs" 'BEGIN {
    printf "  %-12s %8.1f ms (median of %d)\n  %-12s %8.1f ms\n  ratio        %8.2f\n", na, a, n, nb, b, a / b }'
}

# The scene is painted once the instruction line's red shows in its band and
# the canvas is white at the right; a bare window once three rows are white.
# Rows are taken below the top 30 pixels and inside 10 pixels from each side,
# where Wine, without a window manager, draws the window's own frame.
# The band is tight around the line (x 661 to 1126, y 352 to 362 on a 1920
# wide screen) so that looking costs the probe little; under Wine the window's
# own caption pushes the client area down by up to some 30 pixels.
scene_checks="--any 640,350,512,16,ff0000 --all 1800,100,100,20,ffffff"
# With FIRST_PIXEL=1, a plainer reading: the first red text pixel in the
# band, and the bare window's first white pixel.
if [ "${FIRST_PIXEL:-0}" = 1 ]; then scene_checks="--any 640,350,512,16,ff0000"; fi
wine_scene_checks="--any 640,350,512,48,ff0000 --all 1800,100,100,20,ffffff"
white_checks="--all 10,100,1900,1,ffffff --all 10,200,1900,1,ffffff --all 10,390,1900,1,ffffff"
if [ "${FIRST_PIXEL:-0}" = 1 ]; then white_checks="--any 10,100,1900,1,ffffff"; fi

pairs=$(mktemp)
trap 'rm -f "$pairs"' EXIT

if [ -n "${REVS:-}${PROGRAMS:-}" ]; then
  names=() commands=()
  for program in ${PROGRAMS:-}; do
    names+=("$(basename "$(dirname "$program")")/$(basename "$program")")
    commands+=("$probe $scene_checks -- $program")
  done
  for rev in ${REVS:-}; do
    sha=$(git rev-parse --short "$rev^{commit}")
    tree=$root/build/bench-revs/$sha
    if [ ! -d "$tree" ]; then
      git worktree add --detach "$tree" "$sha" >/dev/null 2>&1
    fi
    (cd "$tree" && { [ -d build/linux ] || cmake --preset linux >/dev/null; } &&
      cmake --build build/linux --target corvelin >/dev/null)
    names+=("$rev")
    commands+=("$probe $scene_checks -- $tree/build/linux/app/corvelin")
  done
  names+=("this tree" "bare window")
  commands+=("$probe $scene_checks -- $corvelin" "$probe $white_checks -- $bare")
  echo "== Linux, exec to first visible frame, each program once per round, $runs rounds"
  # Each round starts one program further on, so that none always comes
  # first after the screen has been idle.
  xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" bash -c '
    set -e
    runs=$1; shift
    n=$#
    for i in $(seq "$runs"); do
      for k in $(seq 0 $((n - 1))); do
        j=$(((i + k) % n + 1))
        echo "$j $(eval "${!j}")"
      done
    done' _ "$runs" "${commands[@]}" >"$pairs"
  bare_ms=$(awk -v j=${#commands[@]} '$1 == j { print $2 }' "$pairs" | median)
  printf '  %-14s %8s     %-15s %s\n' program median "spread p25-p75" "ratio to bare"
  for j in $(seq ${#commands[@]}); do
    ms=$(awk -v j="$j" '$1 == j { print $2 }' "$pairs" | median)
    read -r q1 q3 < <(awk -v j="$j" '$1 == j { print $2 }' "$pairs" | quartiles)
    awk -v n="${names[$((j - 1))]}" -v ms="$ms" -v b="$bare_ms" -v q1="$q1" -v q3="$q3" \
      'BEGIN { printf "  %-14s %8.1f ms  %6.1f-%-6.1f ms  %5.2f\n", n, ms, q1, q3, ms / b }'
  done
  exit 0
fi
echo "== Linux, exec to first visible frame"
interleave "$probe $scene_checks -- $corvelin" "$probe $white_checks -- $bare" >"$pairs"
report corvelin "bare window" "$pairs"

if [ "${WINE:-0}" = 1 ]; then
  winbuild=${WINBUILD:-build/windows}
  [ -d "$winbuild" ] || cmake --preset windows >/dev/null
  cmake --build "$winbuild" --target corvelin bare_window_win32 >/dev/null
  exe=${CORVELIN_EXE:-$root/$winbuild/app/Corvelin.exe}
  bare_exe=$root/$winbuild/bench/startup/bare_window_win32.exe
  prefix=$root/$winbuild/wineprefix-bench
  "$root/tools/wine-prefix.sh" "$prefix"
  wine="$root/tools/wine-run.sh --prefix $prefix"
  echo "== Wine ($(basename "$winbuild")), exec of the program, with the prefix's Wine session running, to first visible frame"
  # The first run starts the prefix's Wine session on the screen and is not
  # counted; the session ends with the screen.
  interleave "$probe --timeout 120 $wine_scene_checks -- $wine $exe" \
    "$probe --timeout 120 $white_checks -- $wine $bare_exe" \
    "$probe --timeout 300 $white_checks -- $wine $bare_exe >/dev/null" \
    "WINEPREFIX=$prefix /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true" >"$pairs"
  report corvelin.exe "bare window" "$pairs"
fi
