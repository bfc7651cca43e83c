#!/usr/bin/env bash
# End-to-end test of a Windows program under Wine on a 1920 x 1080 Xvfb screen
# without a window manager: the window titled "Corvelin" must appear at
# (0, 340)-(1920, 740) with the main window's styles, its canvas must span the
# window, show red text at canvas y 350 and a figure in canvas rows 150..290
# that moves left as far as the program's trace (CORVELIN_TRACE) says, and Esc (to the window and to the canvas), WM_CLOSE from another
# process, a window manager's close, Alt+F4 and the caption's close button
# must each end it with exit code 0.
#
# Usage: e2e.sh --prefix WINEPREFIX --wintool wintool.exe [--self-test|--fatal] program.exe
#   --self-test  only run "program.exe --self-test" on the screen
#   --fatal      run "program.exe --fatal": a message box titled "Corvelin"
#                must tell of the error, and the program end with -1 once it
#                is closed
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

prefix="" wintool="" mode=""
while [ $# -gt 1 ]; do
  case "$1" in
    --prefix) prefix="$2"; shift 2 ;;
    --wintool) wintool="$2"; shift 2 ;;
    --self-test|--fatal) mode="$1"; shift ;;
    *) break ;;
  esac
done
exe="${1:?usage: e2e.sh --prefix DIR --wintool wintool.exe [--self-test] program.exe}"
[ -n "$prefix" ] && [ -n "$wintool" ] || { echo "e2e: --prefix and --wintool are needed" >&2; exit 2; }

if [ -z "${CORVELIN_E2E_SCREEN:-}" ]; then
  # The Wine prefix is made before the screen exists, so that Wine's desktop
  # process belongs to the screen of this test.
  "$root/tools/wine-prefix.sh" "$prefix"
  export CORVELIN_E2E_SCREEN=1
  exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" --prefix "$prefix" --wintool "$wintool" \
    $mode "$exe"
fi

export WINEPREFIX="$prefix"
run() { "$root/tools/wine-run.sh" --prefix "$prefix" "$@"; }
finish() {
  # Let this prefix's Wine server end while its screen is still there.
  /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true
}
trap finish EXIT

if [ "$mode" = --self-test ]; then
  run "$exe" --self-test
  exit $?
fi

if [ "$mode" = --fatal ]; then
  run "$exe" --fatal &
  pid=$!
  status=0
  if info="$(run "$wintool" find Corvelin 90000)"; then
    echo "$info"
    if grep -qx 'class #32770' <<<"$info" && grep -q '^text Corvelin cannot continue: the system refused to create window' <<<"$info"; then
      echo "ok: a message box titled Corvelin tells of the error"
    else
      echo "FAIL: no message box with the error text"
      status=1
    fi
    run "$wintool" close Corvelin
  else
    echo "FAIL: no message box appeared"
    status=1
  fi
  for i in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  rc=0
  if kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: the program is still running"
    kill "$pid"
    status=1
  fi
  wait "$pid" || rc=$?
  # -1 reaches Linux as 255.
  if [ $rc -eq 255 ]; then echo "ok: exit code -1"; else echo "FAIL: exit code $rc, expected -1"; status=1; fi
  exit $status
fi

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

tmp="$(mktemp -d)"
trap 'finish; rm -rf "$tmp"' EXIT
cc -O -o "$tmp/x11close" "$here/x11close.c" -lX11

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Starts the program; sets $pid and $info (wintool find output).
start() {
  run "$exe" &
  pid=$!
  local t_start
  t_start="$(now_ms)"
  if ! info="$(run "$wintool" find Corvelin 90000)"; then
    fail "no window titled Corvelin appeared"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    return 1
  fi
  echo "window shown $(($(now_ms) - t_start)) ms after start"
}

field() { awk -v k="$1" '$1 == k { $1 = ""; sub(/^ /, ""); print }' <<<"$info"; }

# Waits up to 60 s for the program to end; checks its exit code is 0.
expect_exit0() {
  local what="$1" i
  for i in $(seq 600); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    fail "$what: the program is still running"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    return
  fi
  local rc=0
  wait "$pid" || rc=$?
  if [ "$rc" -eq 0 ]; then pass "$what ends the program with exit code 0"; else fail "$what: exit code $rc"; fi
}

# Counts pixels of a colour class in a rectangle of a screenshot.
count_pixels() {  # file kind x0 y0 x1 y1
  python3 - "$@" <<'PY'
import sys
path, kind, x0, y0, x1, y1 = sys.argv[1], sys.argv[2], *map(int, sys.argv[3:])
data = open(path, 'rb').read()
fields, pos = [], 0
while len(fields) < 4:
    while data[pos:pos+1].isspace(): pos += 1
    if data[pos:pos+1] == b'#':
        pos = data.index(b'\n', pos)
        continue
    end = pos
    while not data[end:end+1].isspace(): end += 1
    fields.append(data[pos:end]); pos = end
pos += 1
w, h = int(fields[1]), int(fields[2])
px = data[pos:]
n = 0
for y in range(max(0, y0), min(h, y1)):
    row = px[(y * w) * 3:(y * w + w) * 3]
    for x in range(max(0, x0), min(w, x1)):
        r, g, b = row[x*3], row[x*3+1], row[x*3+2]
        if kind == 'red' and r > 200 and g < 80 and b < 80: n += 1
        if kind == 'dark' and r + g + b < 300: n += 1
print(n)
PY
}
shot() { import -window root -depth 8 "ppm:$1" 2>/dev/null; }

# The figure's box in a screenshot: "left right" in screen x of what is not
# white right of the portrait (canvas x 150 on) in canvas rows 150..289, or
# "none". $2 $3 $4: the left and top of the canvas and the right of the
# client area on the screen.
figure_box() {
  python3 - "$@" <<'PY'
import sys
path, left0, top, right0 = sys.argv[1], *map(int, sys.argv[2:])
data = open(path, 'rb').read()
w, h = 1920, 1080
px = data[len(data) - w * h * 3:]
left, right = None, None
for y in range(top + 150, top + 290):
    row = px[y * w * 3:(y + 1) * w * 3]
    xs = [x for x in range(left0 + 150, min(right0, w)) if row[x * 3:x * 3 + 3] != b'\xff\xff\xff']
    if xs:
        left = xs[0] if left is None else min(left, xs[0])
        right = xs[-1] if right is None else max(right, xs[-1])
print('none' if left is None else f'{left} {right}')
PY
}

# The last move in the trace: "id x t", or "0 0 0" before the first.
trace="$tmp/trace.jsonl"
last_move() {
  local m
  m="$(grep -E '^\{"t":[0-9]+,"op":"move","id":[0-9]+,"x":-?[0-9]+,"y":[0-9]+\}$' "$trace" 2>/dev/null |
       tail -n 1 || true)"
  if [ -z "$m" ]; then echo "0 0 0"; return; fi
  sed -E 's/^\{"t":([0-9]+),"op":"move","id":([0-9]+),"x":(-?[0-9]+).*/\2 \3 \1/' <<<"$m"
}

# --- 1: geometry, styles, drawing, Esc on the window ---
t0="$(now_ms)"
if CORVELIN_TRACE="$trace" start; then
  t_found="$(now_ms)"
  echo "$info"
  read -r l t r b <<<"$(field window)"
  read -r cl ct cr cb <<<"$(field client)"
  if [ "$l $t $r $b" = "0 340 1920 740" ]; then pass "window at (0, 340)-(1920, 740)"
  else fail "window at ($l, $t)-($r, $b), expected (0, 340)-(1920, 740)"; fi

  style=$(( $(field style) ))
  exstyle=$(( $(field exstyle) ))
  want=$(( 0x00C00000 | 0x00080000 | 0x00020000 | 0x02000000 ))  # CAPTION SYSMENU MINIMIZEBOX CLIPCHILDREN
  extra=$(( 0x10000000 | 0x04000000 ))                            # VISIBLE CLIPSIBLINGS, added by the system
  if [ $(( style & ~extra )) -eq $want ] && [ $(( style & 0x10000000 )) -ne 0 ]; then
    pass "$(printf 'style 0x%08x' $style)"
  else fail "$(printf 'style 0x%08x, expected 0x%08x plus WS_VISIBLE' $style $want)"; fi
  if [ $(( exstyle & ~0x100 )) -eq 0 ]; then pass "$(printf 'extended style 0x%08x' $exstyle)"
  else fail "$(printf 'extended style 0x%08x, expected 0 (or WS_EX_WINDOWEDGE)' $exstyle)"; fi

  read -r kl kt kr kb <<<"$(field child)"
  if [ "$kl" = "$cl" ] && [ "$kt" = "$ct" ] && [ $((kr - kl)) -eq $((r - l)) ] && [ "$(field child-visible)" = 1 ]; then
    pass "canvas at the client origin, as wide as the window ($((kr - kl)))"
  else fail "canvas at ($kl, $kt)-($kr, $kb), client ($cl, $ct)-($cr, $cb), window width $((r - l))"; fi

  # First frame with the text: the time from start to it.
  red=0
  for i in $(seq 150); do
    shot "$tmp/a.ppm"
    red="$(count_pixels "$tmp/a.ppm" red 0 $((ct + 340)) 1920 $((ct + 390)))"
    [ "$red" -gt 100 ] && break
    sleep 0.1
  done
  t_frame="$(now_ms)"
  if [ "$red" -gt 100 ]; then pass "red text shows ($red red pixels around canvas y 350)"
  else fail "no red text around canvas y 350 ($red red pixels)"; fi
  echo "figure: window found $((t_found - t0)) ms after start, text on screen after $((t_frame - t0)) ms"

  # The figure moves: its own box (what is not white right of the portrait,
  # in its canvas rows) goes left as far as the trace says it went, 2 px a
  # move, between two screenshots; the portrait's and the figure's own
  # animation cannot pass for that. The trace brackets each screenshot: the
  # figure on the screen is where the last move before it put it, or the
  # first after it, give or take what has not reached the screen yet.
  figure_moves=""
  for attempt in 1 2 3; do
    read -r id_a0 x_a0 t_a0 <<<"$(last_move)"
    if [ "$id_a0" = 0 ]; then
      figure_moves="no move in the trace ($trace)"
      break
    fi
    shot "$tmp/a.ppm"
    read -r id_a1 x_a1 t_a1 <<<"$(last_move)"
    box_a="$(figure_box "$tmp/a.ppm" "$kl" "$kt" "$cr")"
    # Wait until the trace has the figure 100 px further left.
    deadline=$(($(now_ms) + 60000))
    while read -r id_b0 x_b0 t_b0 <<<"$(last_move)" &&
          [ "$id_b0" = "$id_a1" ] && [ "$x_b0" -gt $((x_a1 - 100)) ]; do
      [ "$(now_ms)" -lt $deadline ] || break
      sleep 0.1
    done
    if [ "$id_b0" = "$id_a1" ] && [ "$x_b0" -gt $((x_a1 - 100)) ]; then
      figure_moves="the trace has the figure at x $x_b0 60 s after x $x_a1"
      break
    fi
    shot "$tmp/b.ppm"
    read -r id_b1 x_b1 t_b1 <<<"$(last_move)"
    box_b="$(figure_box "$tmp/b.ppm" "$kl" "$kt" "$cr")"
    # A figure that started again, or reached the portrait, which hides its
    # left edge, is no measure: another pair of screenshots then.
    if [ "$id_a0 $id_a1 $id_b0" != "$id_b1 $id_b1 $id_b1" ] || [ "$x_b1" -lt 130 ]; then
      echo "the figure reached the portrait between the screenshots (ids $id_a0 $id_b1, x $x_b1); again"
      figure_moves="the figure reached the portrait between the screenshots each time"
      continue
    fi
    if [ "$box_a" = none ] || [ "$box_b" = none ]; then
      figure_moves="no figure right of the portrait (boxes: $box_a / $box_b)"
      break
    fi
    read -r left_a right_a <<<"$box_a"
    read -r left_b right_b <<<"$box_b"
    moved=$((left_a - left_b)) moved_right=$((right_a - right_b))
    # Least and most the trace allows, with 30 px of moves not yet on the
    # screen and 20 px for the figure's frames, whose edges lie up to 15 px
    # apart. Both edges must move: a figure drawn at its new place but not
    # wiped from the old one leaves its right edge behind.
    low=$((x_a1 - x_b0 - 50)) high=$((x_a0 - x_b1 + 50))
    echo "figure box x $left_a..$right_a, then $left_b..$right_b: $moved px left ($moved_right at the right);" \
         "the trace: x $x_a0..$x_a1 (t $t_a0..$t_a1 ms), then x $x_b0..$x_b1 (t $t_b0..$t_b1 ms)"
    if [ "$moved" -ge "$low" ] && [ "$moved" -le "$high" ] &&
      [ "$moved_right" -ge "$low" ] && [ "$moved_right" -le "$high" ]; then figure_moves=ok
    else figure_moves="the figure's box moved $moved px left at its left edge and $moved_right at its right, the trace says $low..$high"; fi
    break
  done
  if [ "$figure_moves" = ok ]; then pass "the figure moves left as far as the trace says"
  else fail "$figure_moves"; fi

  xdotool key Escape
  expect_exit0 "Esc pressed on the window"
fi

# --- 2: Esc on the canvas, after a click has given it the focus ---
if start; then
  read -r cl ct cr cb <<<"$(field client)"
  xdotool mousemove 960 $((ct + 30)) click 1
  # The click reaches the program in its own time: look until the canvas
  # has the focus, for up to 30 s.
  deadline=$(($(now_ms) + 30000))
  while info="$(run "$wintool" find Corvelin 1000)" && [ "$(field focus-is-child)" != 1 ] &&
        [ "$(now_ms)" -lt $deadline ]; do
    sleep 0.1
  done
  if [ "$(field focus-is-child)" = 1 ]; then pass "a click gives the canvas the focus"
  else fail "the canvas did not take the focus on a click"; fi
  run "$wintool" key Corvelin focus 0x1B
  expect_exit0 "Esc on the canvas"
fi

# --- 2b: Esc held since before the window had the focus: its auto-repeat
# (previous-state bit set) leaves the window open; a fresh press closes it ---
if start; then
  run "$wintool" key Corvelin window 0x1B held
  run "$wintool" key Corvelin focus 0x1B held
  if run "$wintool" gone Corvelin 1000; then
    fail "Esc held since before the focus closed the window"
  else
    pass "Esc held since before the focus leaves the window open"
  fi
  run "$wintool" key Corvelin window 0x1B
  expect_exit0 "a fresh Esc after a held one"
fi

# --- 3: WM_CLOSE from another process ---
if start; then
  run "$wintool" close Corvelin
  expect_exit0 "WM_CLOSE from another process"
fi

# --- 4: the window manager's close (WM_DELETE_WINDOW) ---
if start; then
  xid="$(xdotool search --name '^Corvelin$' | head -n 1)"
  if [ -n "$xid" ]; then
    "$tmp/x11close" "$xid"
    expect_exit0 "a window manager's close"
  else
    fail "no X window named Corvelin"
    kill "$pid" 2>/dev/null || true
  fi
fi

# --- 5: Alt+F4 ---
if start; then
  xdotool key alt+F4
  expect_exit0 "Alt+F4"
fi

# --- 6: the close button of the caption (drawn by Wine: no window manager) ---
if start; then
  read -r l t r b <<<"$(field window)"
  read -r cl ct cr cb <<<"$(field client)"
  xdotool mousemove $((r - (r - cr) - 9)) $(((t + ct) / 2)) click 1
  expect_exit0 "the close button"
fi

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
