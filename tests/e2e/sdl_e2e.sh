#!/usr/bin/env bash
# End-to-end test of the native window under an X server (run inside
# xvfb-run with a 1920x1080 screen):
#
#   sdl_e2e.sh PROGRAM XHELPER WORKDIR [--red-text] [--window-manager WM]
#
# With --window-manager the given window manager runs on the screen first, so
# the window gets a frame once it is shown; without it there is none.
# Starts PROGRAM three times. Each time it waits for the visible window titled
# "Corvelin" and checks its outer geometry: x 0, the screen's width, centred
# vertically, 400 high. The first run is also photographed (WORKDIR/shot.ppm)
# and must show the white canvas (with --red-text, also the red instruction
# line: some hundreds of pure red pixels); it is closed by Esc, the second by a
# window-manager close (WM_DELETE_WINDOW), the third by Alt+F4. Every run must
# end with exit code 0. The first run also writes its trace (WORKDIR/esc.trace):
# the travelling figure, read off the screen twice, must have gone left 2 px
# for every step the trace counts between the two readings.
set -u

program=${1:?usage: sdl_e2e.sh PROGRAM XHELPER WORKDIR}
xhelper=${2:?usage: sdl_e2e.sh PROGRAM XHELPER WORKDIR}
workdir=${3:?usage: sdl_e2e.sh PROGRAM XHELPER WORKDIR}
shift 3
red_text=0
window_manager=
while [ $# -gt 0 ]; do
  case "$1" in
    --red-text) red_text=1; shift ;;
    --window-manager) window_manager=${2:?--window-manager needs a program}; shift 2 ;;
    *) echo "sdl_e2e.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
mkdir -p "$workdir"
rm -f "$workdir/esc.trace"

. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"

if [ -n "$window_manager" ]; then
  "$window_manager" >"$workdir/window-manager.out" 2>&1 &
  wm_pid=$!
  trap 'kill "$wm_pid" 2>/dev/null; wait "$wm_pid" 2>/dev/null' EXIT
  # The window manager is in charge once it has claimed the screen's
  # _NET_SUPPORTING_WM_CHECK.
  for _ in $(seq 1 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
    echo "FAIL: the window manager $window_manager did not start" >&2
    sed 's/^/  | /' "$workdir/window-manager.out" >&2
    exit 1
  fi
fi

pid=
wid=
# Screen size, from the root window.
read -r screen_w screen_h < <(xdotool getdisplaygeometry)

# Outer geometry: the client rectangle grown by _NET_FRAME_EXTENTS when a
# window manager sets them (without one the frame is empty).
outer_geometry() {
  local info x y w h left=0 right=0 top=0 bottom=0 extents
  info=$(xwininfo -id "$wid") || return 1
  x=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
  w=$(sed -n 's/^ *Width: *//p' <<<"$info")
  h=$(sed -n 's/^ *Height: *//p' <<<"$info")
  extents=$(xprop -id "$wid" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ' ')
  if [ -n "$extents" ]; then IFS=, read -r left right top bottom <<<"$extents"; fi
  echo "$((x - left)) $((y - top)) $((w + left + right)) $((h + top + bottom))"
}

check_geometry() {
  local want got
  want="0 $(((screen_h - 400) / 2)) $screen_w 400"
  # The window is laid out before it is shown; allow the server (and a window
  # manager) up to 10 s to catch up.
  for _ in $(seq 1 50); do
    got=$(outer_geometry)
    [ "$got" = "$want" ] && return 0
    sleep 0.2
  done
  fail "$1: outer geometry (x y width height) is '$got', expected '$want'"
}

# Waits up to 20 s for the program to end and checks its exit code.
expect_exit_0() {
  local code
  for _ in $(seq 1 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    fail "$1: the program is still running 20 s after the close"
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return
  fi
  wait "$pid"
  code=$?
  if [ "$code" -ne 0 ]; then
    fail "$1: exit code $code, expected 0"
    sed 's/^/  | /' "$workdir/$1.out" >&2
  else
    echo "ok: $1"
  fi
}

# Photographs the screen until the client area shows the scene (the white
# canvas, the red text with --red-text, the picture at the left), for up to
# 20 s; the last photograph's counts are what a failure reports.
check_canvas() {
  local shot="$workdir/shot.ppm" top total white=0 red=0 picture_white=22500 _
  top=$(((screen_h - 400) / 2))
  total=$((screen_w * 400))
  for _ in $(seq 1 40); do
    if ! import -window root -depth 8 "ppm:$shot" 2>"$workdir/import.err"; then
      fail "screenshot: import failed: $(cat "$workdir/import.err")"
      return
    fi
    # The canvas is white apart from what is drawn on it: most of the client
    # area must be white.
    white=$("$xhelper" count "$shot" 0 "$top" "$screen_w" 400 FFFFFF 0) || {
      fail "screenshot: cannot read $shot"
      return
    }
    red=0
    [ "$red_text" -eq 1 ] && { red=$("$xhelper" count "$shot" 0 "$top" "$screen_w" 400 FF0000 0) || red=0; }
    # The picture at the left, 150 x 150 from y 120, is far from all white.
    picture_white=$("$xhelper" count "$shot" 0 $((top + 120)) 150 150 FFFFFF 0) || picture_white=22500
    if [ "$white" -ge $((total / 2)) ] && { [ "$red_text" -eq 0 ] || [ "$red" -ge 500 ]; } &&
      [ "$picture_white" -le 20000 ]; then
      break
    fi
    sleep 0.5
  done
  if [ "$white" -lt $((total / 2)) ]; then
    fail "screenshot: only $white of $total pixels of the client area are white"
  else
    echo "ok: white canvas ($white of $total pixels)"
  fi
  if [ "$red_text" -eq 1 ]; then
    if [ "$red" -lt 500 ]; then
      fail "screenshot: only $red red pixels in the client area; the red text is missing"
    else
      echo "ok: red text ($red pixels)"
    fi
  fi
  if [ "$picture_white" -gt 20000 ]; then
    fail "screenshot: the picture at the left is missing ($picture_white of 22500 pixels white)"
  else
    echo "ok: picture ($picture_white of 22500 pixels white)"
  fi
}

# Hides the window and shows it again: the server has lost its pixels, and
# what the program sends back must make the whole scene again (the text,
# which nothing else repaints, included).
check_exposure() {
  xdotool windowunmap --sync "$wid" && xdotool windowmap --sync "$wid" || {
    fail "exposure: the window could not be hidden and shown"
    return
  }
  echo "ok: window hidden and shown again"
  check_canvas
}

# The travelling figure, walking left along y 150 of the canvas, read off the
# screen at two moments. Its box is the non-white pixels right of the picture
# (which takes x 0 to 149) in rows 150 to 289; its right edge stays within
# 2 px of the sprite's position whatever the figure's frame (its left edge
# does not). Between the two readings it must have gone 2 px left for each of
# its steps that the trace counts, the screen lagging the trace by a step at
# most.
trace_moves() {  # the trace's move records of sprite $mover so far
  local n
  n=$(grep -c "\"op\":\"move\",\"id\":$mover," "$trace" 2>/dev/null)
  echo "${n:-0}"
}
# Waits up to 20 s for more than $1 moves in the trace; prints the count.
moves_beyond() {
  local n
  for _ in $(seq 1 400); do
    n=$(trace_moves)
    [ "$n" -gt "$1" ] && { echo "$n"; return 0; }
    sleep 0.05
  done
  echo "$n"
  return 1
}
# Reads the figure's box once; sets box_right and the range lo..hi of steps
# the trace had made when the screen was read: lo were written before it, and
# hi once the trace was written again afterwards (a write of the trace takes
# every step made so far).
read_figure() {  # client-x client-y client-width
  local box after
  lo=$(trace_moves)
  box=$("$xhelper" box $(($1 + 150)) $(($2 + 150)) $(($3 - 150)) 140) || return 1
  after=$(trace_moves)
  hi=$(moves_beyond "$after") || return 1
  [ "$box" = none ] && return 1
  read -r _ _ box_right _ <<<"$box"
  return 0
}
check_figure() {
  local info cx cy cw right1 lo1 hi1 right2 lo2 hi2 moved least most
  trace="$workdir/esc.trace"
  info=$(xwininfo -id "$wid") || { fail "figure: the window cannot be measured"; return; }
  cx=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
  cy=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
  cw=$(sed -n 's/^ *Width: *//p' <<<"$info")
  # The figure is the sprite the scene sets walking.
  mover=
  for _ in $(seq 1 400); do
    mover=$(sed -n 's/.*"op":"advance","id":\([0-9]*\),.*/\1/p' "$trace" | head -n 1)
    [ -n "$mover" ] && break
    sleep 0.05
  done
  if [ -z "$mover" ]; then
    fail "figure: the trace sets no sprite walking within 20 s"
    return
  fi
  if ! moves_beyond 0 >/dev/null; then
    fail "figure: sprite $mover has not moved within 20 s of its start"
    return
  fi
  read_figure "$cx" "$cy" "$cw" || { fail "figure: no figure on the screen, or no step after it"; return; }
  right1=$box_right lo1=$lo hi1=$hi
  # A hundred steps later (the figure needs eight hundred to reach the picture).
  moves_beyond $((hi1 + 100)) >/dev/null || { fail "figure: fewer than 100 steps in 20 s"; return; }
  read_figure "$cx" "$cy" "$cw" || { fail "figure: the figure is gone from the screen"; return; }
  right2=$box_right lo2=$lo hi2=$hi
  moved=$((right1 - right2))
  least=$((2 * (lo2 - 1 - hi1) - 2))
  most=$((2 * (hi2 - (lo1 - 1)) + 2))
  if [ "$moved" -lt "$least" ] || [ "$moved" -gt "$most" ]; then
    fail "figure: moved $moved px left (right edge x $right1 to $right2) in $((lo2 - hi1)) to $((hi2 - lo1)) steps; expected $least to $most px"
  else
    echo "ok: figure moved $moved px left in $((lo2 - hi1)) to $((hi2 - lo1)) steps (expected $least to $most px)"
  fi
}

# 1. Geometry, screenshot, the figure, Esc.
if start_program esc CORVELIN_TRACE="$workdir/esc.trace"; then
  check_geometry esc
  check_canvas
  check_figure
  # A window manager would take an unmapped window as withdrawn.
  [ -z "$window_manager" ] && check_exposure
  # xdotool complains when the window is gone before the key is released,
  # and then leaves the key held down if it pressed it through the server
  # (as it does for the focused window): the next program would find Esc
  # pressed when it gets the focus. Hence the release afterwards.
  xdotool key --window "$wid" Escape 2>>"$workdir/xdotool.err"
  expect_exit_0 esc
  xdotool keyup Escape 2>>"$workdir/xdotool.err"
fi

# 2. A window-manager close.
if start_program wm-close; then
  check_geometry wm-close
  "$xhelper" close "$wid" || fail "wm-close: the close message was not sent"
  expect_exit_0 wm-close
fi

# 3. Alt+F4.
if start_program alt-f4; then
  check_geometry alt-f4
  xdotool key --window "$wid" alt+F4 2>>"$workdir/xdotool.err"
  expect_exit_0 alt-f4
  xdotool keyup alt+F4 2>>"$workdir/xdotool.err"
fi

finish
