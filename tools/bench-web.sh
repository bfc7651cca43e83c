#!/usr/bin/env bash
# CPU of the scene in a browser beside the Linux program, over the same
# stretch of time (SECONDS_TO_RUN, 10 s by default) after a start-up of
# WARM_UP seconds (3 by default):
#  1. headless Chromium showing out/web/ from a server on 127.0.0.1 at
#     1920 x 1080: CPU time of the renderer process (the page's own thread,
#     where the program runs) and of all Chromium processes together;
#  2. the Linux SDL program under Xvfb at 1920 x 1080: CPU time of the program
#     (and of the X server, which puts its pixels on the virtual screen).
# Also the sizes of corvelin.wasm and corvelin.js, raw and gzip-compressed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${SECONDS_TO_RUN:-10}
warm=${WARM_UP:-3}
site=${SITE:-out/web}
[ -f "$site/corvelin.wasm" ] || { cmake --preset web >/dev/null && cmake --build --preset web >/dev/null; }
[ -x build/linux/app/corvelin ] || { cmake --preset linux >/dev/null &&
  cmake --build --preset linux --target corvelin >/dev/null; }
hz=$(getconf CLK_TCK)

# CPU ticks (user + system) of the processes named, 0 for those gone.
ticks() {
  local sum=0 pid
  for pid in "$@"; do
    if [ -r "/proc/$pid/stat" ]; then
      sum=$((sum + $(awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$pid/stat")))
    fi
  done
  echo "$sum"
}
descendants() {
  local pid
  for pid in $(pgrep -P "$1" || true); do echo "$pid"; descendants "$pid"; done
}
share() {  # ticks -> "x.xx s = y.y % of one core"
  awk -v t="$1" -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.2f s = %.1f %% of one core", t / hz, t * 100 / hz / s }'
}

echo "== sizes"
for f in corvelin.wasm corvelin.js; do
  printf '  %-14s %7d bytes, gzip -9: %7d bytes\n' "$f" "$(stat -c %s "$site/$f")" \
    "$(gzip -9c "$site/$f" | wc -c)"
done
total=$(( $(stat -c %s "$site/corvelin.wasm") + $(stat -c %s "$site/corvelin.js") ))
gz=$(( $(gzip -9c "$site/corvelin.wasm" | wc -c) + $(gzip -9c "$site/corvelin.js" | wc -c) ))
echo "  together       $total bytes ($((total / 1024)) KiB), gzip -9: $gz bytes"

echo "== headless Chromium, 1920x1080, ${seconds} s"
port_dir=$(mktemp -d)
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$site" >"$port_dir/log" 2>&1 &
server=$!
profile=$(mktemp -d)
cleanup() {
  kill "$server" 2>/dev/null || true
  [ -n "${browser:-}" ] && kill "$browser" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$port_dir" "$profile"
}
trap cleanup EXIT
for _ in $(seq 50); do
  port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$port_dir/log" | head -1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "the HTTP server did not start" >&2; exit 1; }
chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync \
  --user-data-dir="$profile" --window-size=1920,1080 --remote-debugging-port=0 \
  "http://127.0.0.1:$port/index.html" >/dev/null 2>&1 &
browser=$!
sleep "$warm"
# Renderer processes (the page's, and a spare one Chromium may keep idle).
renderers=$(for p in $(descendants "$browser"); do
  if grep -qa -- '--type=renderer' "/proc/$p/cmdline" 2>/dev/null; then echo "$p"; fi; done)
[ -n "$renderers" ] || { echo "no renderer process found" >&2; exit 1; }
all=$(echo "$browser"; descendants "$browser")
r0=$(ticks $renderers); a0=$(ticks $all)
sleep "$seconds"
r1=$(ticks $renderers); a1=$(ticks $all)
echo "  renderer:         $(share $((r1 - r0)))"
echo "  all of Chromium:  $(share $((a1 - a0)))"
kill "$browser"; wait "$browser" 2>/dev/null || true; browser=

echo "== Linux SDL program under Xvfb, 1920x1080, ${seconds} s"
xvfb-run -a -s "-screen 0 1920x1080x24" bash -c "$(declare -f ticks)"'
  "$1" & pid=$!
  sleep "$2"
  xvfb=$(pgrep -x Xvfb | tail -1)
  p0=$(ticks "$pid"); x0=$(ticks "$xvfb")
  sleep "$3"
  p1=$(ticks "$pid"); x1=$(ticks "$xvfb")
  echo "$((p1 - p0)) $((x1 - x0))" >"$4"
  kill "$pid"; wait "$pid" 2>/dev/null || true' _ build/linux/app/corvelin "$warm" "$seconds" \
  "$port_dir/sdl"
read -r program xserver <"$port_dir/sdl"
echo "  program:          $(share "$program")"
echo "  Xvfb:             $(share "$xserver")"
