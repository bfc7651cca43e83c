#!/usr/bin/env bash
# CPU of the scene in a browser beside the Linux program, over the same
# stretch of time (SECONDS_TO_RUN, 10 s by default) after a start-up of
# WARM_UP seconds (3 by default):
#  1. headless Chromium showing out/web/ from a server on 127.0.0.1 at
#     1920 x 1080: CPU time of the renderer process (the page's own thread,
#     where the program runs) and of all Chromium processes together;
#     with BASELINE=<folder of another build of the page>, that page and this
#     one take turns, ROUNDS times each (3 by default), in the same run, and
#     the means and their ratio are printed;
#  2. the Linux SDL program under Xvfb at 1920 x 1080: CPU time of the program
#     (and of the X server, which puts its pixels on the virtual screen);
#     NO_SDL=1 leaves it out.
# Also the sizes of corvelin.wasm and corvelin.js, raw, gzip -9 and brotli -q 11.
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
total=0; gz=0; br=0
for f in corvelin.wasm corvelin.js; do
  r=$(stat -c %s "$site/$f"); g=$(gzip -9c "$site/$f" | wc -c); b=$(brotli -cq 11 "$site/$f" | wc -c)
  printf '  %-14s %7d bytes, gzip -9: %7d, brotli: %7d\n' "$f" "$r" "$g" "$b"
  total=$((total + r)); gz=$((gz + g)); br=$((br + b))
done
echo "  together       $total bytes ($((total / 1024)) KiB), gzip -9: $gz, brotli: $br ($((br / 1024)) KiB)"

port_dir=$(mktemp -d)
profile=$(mktemp -d)
cleanup() {
  for p in ${servers:-} ${browser:-}; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$port_dir" "$profile"
}
trap cleanup EXIT

# A server for a folder on 127.0.0.1; its port in $port.
serve() {
  local log="$port_dir/log.$RANDOM"
  port=
  python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$1" >"$log" 2>&1 &
  servers="${servers:-} $!"
  for _ in $(seq 50); do
    port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$log" | head -1)
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { echo "the HTTP server did not start" >&2; exit 1; }
}

# CPU ticks of the page at http://127.0.0.1:$1/ over $seconds, in $renderer
# and $everything.
measure_page() {
  rm -rf "$profile"; mkdir -p "$profile"
  chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$profile" --window-size=1920,1080 --remote-debugging-port=0 \
    "http://127.0.0.1:$1/index.html" >/dev/null 2>&1 &
  browser=$!
  sleep "$warm"
  # Renderer processes (the page's, and a spare one Chromium may keep idle).
  local renderers all p r0 a0 r1 a1
  renderers=$(for p in $(descendants "$browser"); do
    if grep -qa -- '--type=renderer' "/proc/$p/cmdline" 2>/dev/null; then echo "$p"; fi; done)
  [ -n "$renderers" ] || { echo "no renderer process found" >&2; exit 1; }
  all=$(echo "$browser"; descendants "$browser")
  r0=$(ticks $renderers); a0=$(ticks $all)
  sleep "$seconds"
  r1=$(ticks $renderers); a1=$(ticks $all)
  kill "$browser"; wait "$browser" 2>/dev/null || true; browser=
  renderer=$((r1 - r0)); everything=$((a1 - a0))
}

echo "== headless Chromium, 1920x1080, ${seconds} s"
serve "$site"; site_port=$port
if [ -z "${BASELINE:-}" ]; then
  measure_page "$site_port"
  echo "  renderer:         $(share "$renderer")"
  echo "  all of Chromium:  $(share "$everything")"
else
  serve "$BASELINE"; base_port=$port
  rounds=${ROUNDS:-3}
  declare -a rs bs ra ba
  for n in $(seq "$rounds"); do
    measure_page "$base_port"; rs+=("$renderer"); ra+=("$everything")
    echo "  round $n, $BASELINE: renderer $(share "$renderer"); all of Chromium $(share "$everything")"
    measure_page "$site_port"; bs+=("$renderer"); ba+=("$everything")
    echo "  round $n, $site: renderer $(share "$renderer"); all of Chromium $(share "$everything")"
  done
  sum() { local t=0 v; for v in "$@"; do t=$((t + v)); done; echo "$t"; }
  awk -v rb="$(sum "${rs[@]}")" -v rt="$(sum "${bs[@]}")" -v ab="$(sum "${ra[@]}")" \
      -v at="$(sum "${ba[@]}")" -v n="$rounds" -v hz="$hz" -v s="$seconds" 'BEGIN {
    printf "  mean renderer:   %.1f %% -> %.1f %% of one core (%.2fx)\n",
      rb * 100 / hz / s / n, rt * 100 / hz / s / n, rt / rb
    printf "  mean of Chromium: %.1f %% -> %.1f %% of one core (%.2fx)\n",
      ab * 100 / hz / s / n, at * 100 / hz / s / n, at / ab }'
fi
[ -n "${NO_SDL:-}" ] && exit 0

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
