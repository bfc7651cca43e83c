#!/usr/bin/env bash
# The scene on the displays Linux users have, beyond the 24-bit X screen of
# the other end-to-end tests:
#
#   displays_e2e.sh PROGRAM XHELPER WORKDIR --x-screen   (under an Xvfb: 16 or
#                                                         30 bits per pixel)
#   displays_e2e.sh PROGRAM XHELPER WORKDIR --second-screen
#                                  (under an Xvfb with two screens; DISPLAY
#                                   names screen 1)
#   displays_e2e.sh PROGRAM XHELPER WORKDIR --wayland WESTON
#                                  (under an Xvfb: a Wayland compositor on it,
#                                   its own X11 window as its output, and the
#                                   program on Wayland itself)
#
# Each run requires the trace's show record, the red instruction text on the
# screen (read at the screen's own depth) and nothing on stderr: no error of
# a library that the program set up wrongly.
set -u

program=${1:?usage: displays_e2e.sh PROGRAM XHELPER WORKDIR MODE}
xhelper=${2:?usage: displays_e2e.sh PROGRAM XHELPER WORKDIR MODE}
workdir=${3:?usage: displays_e2e.sh PROGRAM XHELPER WORKDIR MODE}
mode=${4:?usage: displays_e2e.sh PROGRAM XHELPER WORKDIR MODE}
mkdir -p "$workdir"
rm -f "$workdir"/*.trace "$workdir"/*.out

. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"

# The size of the screen DISPLAY names, WxH.
screen_size() {
  local info
  info=$(xwininfo -root 2>/dev/null) || return 1
  echo "$(sed -n 's/^ *Width: *//p' <<<"$info")x$(sed -n 's/^ *Height: *//p' <<<"$info")"
}

# Runs the program with the given environment ($2...) until its trace shows
# the window and the screen shows the red text, then ends it; $1 names the run.
# The screen is read through $read_display (the X display that shows the
# pixels: the compositor's output window on Wayland).
scene_shows() {
  local name=$1 trace="$workdir/$1.trace" size width height red=0 pid
  shift
  env "$@" CORVELIN_TRACE="$trace" "$program" >"$workdir/$name.out" 2>&1 &
  pid=$!
  size=$(DISPLAY=$read_display screen_size)
  width=${size%x*} height=${size#*x}
  for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || break
    if grep -q '"op":"show"' "$trace" 2>/dev/null; then
      red=$(DISPLAY=$read_display "$xhelper" red 0 0 "$width" "$height" 2>/dev/null || echo 0)
      [ "${red:-0}" -ge 1000 ] && break
    fi
    sleep 0.1
  done
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    fail "$name: the program ended with code $? before showing the scene"
    sed 's/^/  | /' "$workdir/$name.out" >&2
    return 1
  fi
  # Where X places windows as asked (no window manager here), the window's
  # left edge is the screen's.
  if [ "$mode" != --wayland ]; then
    local left
    left=$(DISPLAY=$read_display xwininfo -root -tree |
      sed -n 's/.*"Corvelin": ("corvelin".* [0-9]*x[0-9]*+\(-*[0-9]*\)+.*/\1/p' | head -n 1)
    [ "$left" = 0 ] || fail "$name: the window's left edge is at '$left', not at the screen's"
  fi
  kill -TERM "$pid"
  wait "$pid"
  local code=$?
  if ! grep -q '"op":"show"' "$trace"; then
    fail "$name: the trace has no show record"
  elif [ "${red:-0}" -lt 1000 ]; then
    fail "$name: $red red text pixels on the screen, expected 1000 or more"
  else
    pass "$name: shown, $red red text pixels on the ${width}x${height} screen"
  fi
  [ "$code" -eq 0 ] || fail "$name: exit code $code after SIGTERM, expected 0"
  if [ -s "$workdir/$name.out" ]; then
    fail "$name: the program wrote to stderr"
    sed 's/^/  | /' "$workdir/$name.out" >&2
  fi
}

read_display=$DISPLAY
case "$mode" in
  --x-screen)
    depth=$(xdpyinfo | sed -n 's/^ *depth of root window: *\([0-9]*\) planes.*/\1/p' | head -n 1)
    scene_shows "depth-$depth"
    ;;
  --second-screen)
    # DISPLAY=:N.1: the window on screen 1, laid out for screen 1's width.
    base=${DISPLAY%.*}
    read_display=$base.1
    scene_shows second-screen DISPLAY="$base.1"
    width=$(DISPLAY=$base.1 screen_size | cut -dx -f1)
    on_screen=$(DISPLAY=$base.1 xwininfo -root -tree | grep -c '"Corvelin": ("corvelin"')
    trace_width=$(grep -o '"control":"0x06010000","prop":2,"value":[0-9]*' \
      "$workdir/second-screen.trace" | head -n 1 | sed 's/.*://')
    if [ "$trace_width" = "$width" ]; then
      pass "second-screen: laid out for screen 1's width ($width)"
    else
      fail "second-screen: laid out for a width of '$trace_width', screen 1 is $width wide"
    fi
    [ "$on_screen" -eq 0 ] || fail "second-screen: the window outlived the program"
    ;;
  --wayland)
    weston=${5:?usage: displays_e2e.sh PROGRAM XHELPER WORKDIR --wayland WESTON}
    runtime=$(mktemp -d "$workdir/xdg.XXXXXX")
    chmod 700 "$runtime"
    size=$(screen_size)
    XDG_RUNTIME_DIR=$runtime "$weston" --backend=x11-backend.so --socket=corvelin-test \
      --width="${size%x*}" --height="${size#*x}" --idle-time=0 >"$workdir/weston.out" 2>&1 &
    compositor=$!
    for _ in $(seq 1 200); do
      [ -S "$runtime/corvelin-test" ] && break
      kill -0 "$compositor" 2>/dev/null || break
      sleep 0.05
    done
    if [ ! -S "$runtime/corvelin-test" ]; then
      fail "wayland: the compositor did not start"
      sed 's/^/  | /' "$workdir/weston.out" >&2
    else
      scene_shows wayland -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=corvelin-test \
        SDL_VIDEODRIVER=wayland
    fi
    kill "$compositor" 2>/dev/null
    wait "$compositor" 2>/dev/null
    rm -rf "$runtime"
    ;;
  *)
    echo "displays_e2e.sh: unknown mode $mode" >&2
    exit 2
    ;;
esac

finish
