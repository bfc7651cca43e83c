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
# Every program is timed twice a round: by the probe's reading of its window
# ("window") and by a plain reading of the root window ("root"), each against
# the bare window by the same reading; the ratio of the rounds follows.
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
# Besides, every program is timed by a plainer reading of the root window,
# from the exec, whatever window the pixels belong to: the first red pixel
# of the instruction line (the window lies at 0,340 on this screen, without a
# window manager) and a row of the bare window (at 0,0) all white. One row
# rather than one pixel: the root's own pattern is half white.
root_scene_checks="--root --any 640,690,512,16,ff0000"
root_white_checks="--root --all 10,100,1900,1,ffffff"

pairs=$(mktemp)
trap 'rm -f "$pairs"' EXIT

# Each program by the probe ("window") and by the root ("root").
add() {  # name program scene-or-white
  local checks=$scene_checks root_checks=$root_scene_checks
  if [ "$3" = white ]; then checks=$white_checks root_checks=$root_white_checks; fi
  names+=("$1" "$1") readings+=(window root)
  commands+=("$probe $checks -- $2" "$probe $root_checks -- $2")
}
if [ "${WINE:-0}" != 1 ] || [ -n "${REVS:-}${PROGRAMS:-}" ]; then
  names=() readings=() commands=()
  for program in ${PROGRAMS:-}; do
    add "$(basename "$(dirname "$program")")/$(basename "$program")" "$program" scene
  done
  for rev in ${REVS:-}; do
    sha=$(git rev-parse --short "$rev^{commit}")
    tree=$root/build/bench-revs/$sha
    if [ ! -d "$tree" ]; then
      git worktree add --detach "$tree" "$sha" >/dev/null 2>&1
    fi
    (cd "$tree" && { [ -d build/linux ] || cmake --preset linux >/dev/null; } &&
      cmake --build build/linux --target corvelin >/dev/null)
    add "$rev" "$tree/build/linux/app/corvelin" scene
  done
  add "this tree" "$corvelin" scene
  add "bare window" "$bare" white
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
  n=${#commands[@]}
  printf '  %-16s %-7s %8s     %-15s %s\n' program reading median "spread p25-p75" "ratio to bare"
  for j in $(seq "$n"); do
    # The bare window by the same reading: the last two commands.
    bare_j=$((n - 1 + (j + 1) % 2))
    bare_ms=$(awk -v j="$bare_j" '$1 == j { print $2 }' "$pairs" | median)
    ms=$(awk -v j="$j" '$1 == j { print $2 }' "$pairs" | median)
    read -r q1 q3 < <(awk -v j="$j" '$1 == j { print $2 }' "$pairs" | quartiles)
    awk -v n="${names[$((j - 1))]}" -v r="${readings[$((j - 1))]}" -v ms="$ms" -v b="$bare_ms" \
      -v q1="$q1" -v q3="$q3" \
      'BEGIN { printf "  %-16s %-7s %8.1f ms  %6.1f-%-6.1f ms  %5.2f\n", n, r, ms, q1, q3, ms / b }'
  done
  # The ratio of each round, this tree's over the bare window's in the same
  # round, by either reading: its median and spread.
  for r in 0 1; do
    ratios=$(awk -v t=$((n - 3 + r)) -v b=$((n - 1 + r)) '
      $1 == t { tv[++nt] = $2 } $1 == b { bv[++nb] = $2 }
      END { for (i = 1; i <= nt && i <= nb; ++i) printf "%.4f\n", tv[i] / bv[i] }' "$pairs")
    read -r q1 q3 < <(quartiles <<<"$ratios")
    printf '  this tree / bare window, %s, per round: median %.2f, spread %.2f-%.2f\n' \
      "${readings[$((n - 4 + r))]}" "$(median <<<"$ratios")" "$q1" "$q3"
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
