#!/usr/bin/env bash
# Whole-process figures:
#  1. the real Linux program under Xvfb at 1920 x 1080 for 10 s: CPU time as a
#     share of one core and peak RSS;
#  2. the simulator's peak RSS after ~100 and after ~10,000 respawns of the
#     travelling figure (on a 600-pixel-wide screen, where a crossing is short).
# Google Benchmark figures of the hot paths: build/linux/bench/corvelin_bench.
# With VS=<another build's corvelin>, only CPU while animating instead: this
# tree's program and that one in turn on one Xvfb screen, ROUNDS rounds
# (default 5) of SECONDS_TO_RUN each, the order swapped every round; medians,
# spread (lowest to highest) and their ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/linux}
[ -d "$build" ] || cmake --preset linux >/dev/null
cmake --build "$build" --target corvelin corvelin-sim >/dev/null

seconds=${SECONDS_TO_RUN:-10}
# Runs each program given for $seconds on one Xvfb screen, in turn, and
# prints "index user-s system-s peak-kB" for each; Esc closes the window as
# a user would.
run_in_turn() {
  xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" bash -c '
    seconds=$1; shift
    i=0
    for program in "$@"; do
      i=$((i + 1))
      log=$(mktemp)
      /usr/bin/time -f "%U %S %M" -o "$log" "$program" & pid=$!
      sleep "$seconds"
      win=$(xdotool search --sync --onlyvisible --name "^Corvelin$" | head -1)
      xdotool key --window "$win" Escape 2>/dev/null || true
      wait $pid
      # xdotool may fail on the vanished window before it lets the key go;
      # the next program would find Esc held.
      xdotool keyup Escape 2>/dev/null || true
      echo "$i $(tail -1 "$log")"
      rm -f "$log"
    done' _ "$seconds" "$@"
}

if [ -n "${VS:-}" ]; then
  rounds=${ROUNDS:-5}
  this=$PWD/$build/app/corvelin
  echo "== CPU while animating, 1920x1080, $rounds rounds of $seconds s, in turn"
  results=$(mktemp)
  for r in $(seq "$rounds"); do
    if [ $((r % 2)) -eq 1 ]; then run_in_turn "$this" "$VS"; else run_in_turn "$VS" "$this" | awk '{ $1 = 3 - $1; print }'; fi
  done >"$results"
  stats() {  # index: "median lowest highest" of the CPU share
    awk -v i="$1" -v t="$seconds" '$1 == i { print ($2 + $3) * 100 / t }' "$results" | sort -n |
      awk '{ v[NR] = $1 } END { printf "%.2f %.2f %.2f\n", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[1], v[NR] }'
  }
  read -r m1 lo1 hi1 < <(stats 1)
  read -r m2 lo2 hi2 < <(stats 2)
  printf '  %-12s median %5.2f %% of one core (%.2f-%.2f)\n' "this tree" "$m1" "$lo1" "$hi1"
  printf '  %-12s median %5.2f %% of one core (%.2f-%.2f)  %s\n' "other" "$m2" "$lo2" "$hi2" "$VS"
  awk -v a="$m1" -v b="$m2" 'BEGIN { printf "  ratio this tree / other: %.2f\n", a / b }'
  rm -f "$results"
  exit 0
fi

echo "== real program under Xvfb, 1920x1080, ${seconds} s"
log=$(mktemp)
run_in_turn "$build/app/corvelin" | cut -d' ' -f2- >"$log"
read -r user sys rss_kb < <(tail -1 "$log")
rm -f "$log"
awk -v u="$user" -v s="$sys" -v t="$seconds" -v r="$rss_kb" 'BEGIN {
  printf "  CPU: %.2f s user + %.2f s system = %.2f %% of one core\n", u, s, (u + s) * 100 / t
  printf "  peak RSS: %.1f MB\n", r / 1024 }'

echo "== simulator respawns (600x400 screen)"
trace=$(mktemp)
rss_few=$( { /usr/bin/time -f "%M" "$build/app/corvelin-sim" --screen 600x400 --ms 160000 \
    --trace "$trace" >/dev/null; } 2>&1 | tail -1)
few=$(grep -c '"op":"destroy"' "$trace")
rm -f "$trace"
# The scene is deterministic: a run 100 times as long has 100 times the respawns.
rss_many=$( { /usr/bin/time -f "%M" "$build/app/corvelin-sim" --screen 600x400 \
    --ms 16000000 >/dev/null; } 2>&1 | tail -1)
echo "  after $few respawns: peak RSS $rss_few kB"
echo "  after $((few * 100)) respawns: peak RSS $rss_many kB (difference $((rss_many - rss_few)) kB)"
