#!/usr/bin/env bash
# CPU while animating, as a ratio to the floor: Corvelin against
# bench/floor/floor.c, the least X11 program that animates the same area
# (one XPutImage of 144 x 140 every 10 ms on absolute deadlines, no reply
# awaited), in turn on one Xvfb screen (1920 x 1080, kept running between
# clients), ROUNDS rounds (default 5) of SECONDS_TO_RUN s each (default 8),
# the order swapped every round. CPU is the process's own time on the CPU
# (all its threads, from the scheduler's account) over the round, taken
# after the first second so that start-up stays out. Prints each program's
# median share of one core with its spread (lowest to highest), their ratio,
# and the median of each round's ratio, then for both programs, over 5 s of
# animation:
#   - system calls per tick (strace -c; a tick is 10 ms), and how many fail;
#   - round trips to the X server per tick (waits for a reply, counted by
#     the preloaded bench/floor/round_trips.c);
#   - peak RSS.
# With CORVELIN=<another build's corvelin>, that program instead of this
# tree's; with OTHERS="<corvelin> ...", those programs as well, in the same
# rounds (each one's ratio to the floor: a change's gain, side by side).
# With TOGETHER=1 the programs of a round run at the same time, each in its
# own window, instead of in turn. The machine's load average is printed
# first and last: the figures are only comparable at a like load.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/linux}
[ -d "$build" ] || cmake --preset linux >/dev/null
cmake --build "$build" --target corvelin floor round_trips >/dev/null
corvelin=${CORVELIN:-$PWD/$build/app/corvelin}
floor=$PWD/$build/bench/floor/floor
shim=$PWD/$build/bench/floor/libround_trips.so
rounds=${ROUNDS:-5}
seconds=${SECONDS_TO_RUN:-8}
echo "== load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" bash -c '
  set -euo pipefail
  corvelin=$1 floor=$2 shim=$3 rounds=$4 seconds=$5 together=$6
  shift 6
  programs=("$corvelin" "$@" "$floor")
  names=(corvelin)
  for o in "$@"; do names+=("$o"); done
  names+=(floor)
  n=${#programs[@]}
  # Nanoseconds on the CPU of every thread of a process so far.
  cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk "{ s += \$1 } END { print s + 0 }"; }
  # Starts program $1, lets it run a second, then prints its CPU share (% of
  # one core) over $seconds s; ends it as a user would close it.
  share() {
    "$1" >/dev/null 2>&1 & local pid=$!
    sleep 1
    local a b t0 t1
    a=$(cpu_ns $pid); t0=$(date +%s%N)
    sleep "$seconds"
    b=$(cpu_ns $pid); t1=$(date +%s%N)
    kill -TERM $pid; wait $pid || true
    awk -v a="$a" -v b="$b" -v t0="$t0" -v t1="$t1" "BEGIN { printf \"%.3f\n\", (b - a) * 100 / (t1 - t0) }"
  }
  # TOGETHER=1: all the programs of a round at once, each with a window of
  # its own, over the same $seconds s: whatever else the machine does then
  # weighs on each of them alike. Prints "index share" for each.
  shares_together() {
    local pids=() a=() b=() t0 t1 i
    for i in $(seq 0 $((n - 1))); do "${programs[$i]}" >/dev/null 2>&1 & pids+=($!); done
    sleep 1
    for i in $(seq 0 $((n - 1))); do a+=($(cpu_ns ${pids[$i]})); done; t0=$(date +%s%N)
    sleep "$seconds"
    for i in $(seq 0 $((n - 1))); do b+=($(cpu_ns ${pids[$i]})); done; t1=$(date +%s%N)
    kill -TERM "${pids[@]}"; wait "${pids[@]}" || true
    for i in $(seq 0 $((n - 1))); do
      awk -v i=$i -v a="${a[$i]}" -v b="${b[$i]}" -v t0="$t0" -v t1="$t1" "BEGIN { printf \"%d %.3f\n\", i, (b - a) * 100 / (t1 - t0) }"
    done
  }
  results=$(mktemp); trap "rm -f $results" EXIT
  # In turn, each round starts with the next program, and every other round
  # runs backwards, so that no program always follows the same one.
  for r in $(seq 0 $((rounds - 1))); do
    if [ "$together" = 1 ]; then
      shares_together | sed "s/\$/ $r/"
      continue
    fi
    for k in $(seq 0 $((n - 1))); do
      if [ $((r % 2)) -eq 0 ]; then i=$(((r + k) % n)); else i=$(((r + n - k) % n)); fi
      echo "$i $(share "${programs[$i]}") $r"
    done
  done >"$results"
  stats() {  # index: "median lowest highest"
    awk -v i="$1" "\$1 == i { print \$2 }" "$results" | sort -n |
      awk "{ v[NR] = \$1 } END { printf \"%.2f %.2f %.2f\n\", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[1], v[NR] }"
  }
  # The ratio to the floor of each round (the two ran a few seconds apart):
  # "median (lowest-highest)". Less moved by changes in the load of the machine
  # between rounds than the ratio of the medians.
  round_ratios() {
    awk -v i="$1" -v f=$((n - 1)) "\$1 == i { p[\$3] = \$2 } \$1 == f { q[\$3] = \$2 }
      END { for (r in p) if (q[r] > 0) print p[r] / q[r] }" "$results" | sort -n |
      awk "{ v[NR] = \$1 } END { printf \", per round %.2f (%.2f-%.2f)\", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[1], v[NR] }"
  }
  echo "== CPU while animating, $rounds rounds of $seconds s $([ "$together" = 1 ] && echo "all at once" || echo "in turn")"
  read -r mf lof hif < <(stats $((n - 1)))
  for i in $(seq 0 $((n - 1))); do
    read -r m lo hi < <(stats "$i")
    printf "  %-10s median %5.2f %% of one core (%.2f-%.2f)" "$(basename "${names[$i]}")" "$m" "$lo" "$hi"
    [ "$i" -lt $((n - 1)) ] && awk -v a="$m" -v b="$mf" -v la="$lo" -v ha="$hi" -v lb="$lof" -v hb="$hif" "BEGIN {
      printf \"  ratio to the floor %.2f (extremes %.2f-%.2f)\", a / b, la / hb, ha / lb }" &&
      round_ratios "$i"
    echo "  ${names[$i]}"
  done

  echo "== per tick (10 ms), over 5 s of animation after 2 s"
  for i in $(seq 0 $((n - 1))); do
    rt=$(mktemp); sc=$(mktemp)
    ROUND_TRIPS_FROM_MS=2000 ROUND_TRIPS_TO_MS=7000 ROUND_TRIPS_OUT=$rt LD_PRELOAD=$shim \
      "${programs[$i]}" >/dev/null 2>&1 & pid=$!
    sleep 2
    timeout -s INT 5 strace -c -f -o "$sc" -p $pid >/dev/null 2>&1 || true
    sleep 0.5
    hwm=$(awk "/^VmHWM/ { print \$2 }" /proc/$pid/status)
    kill -TERM $pid; wait $pid || true
    awk -v n="${names[$i]}" -v rt="$(cat "$rt")" -v hwm="$hwm" "
      /^------/ { s++; next }
      s == 1 && NF >= 5 { calls = \$4; errs = (NF == 6 ? \$5 : 0); c[\$NF] = calls; e[\$NF] = errs }
      s == 2 { total = \$4; failed = (NF == 6 ? \$5 : 0) }
      END {
        printf \"  %-10s %5.2f system calls, %.2f failing;  %.2f round trips;  peak RSS %.1f MB\n\", n, total / 500, failed / 500, rt / 500, hwm / 1024
        line = \"           \"
        for (k in c) line = line sprintf(\" %s %.2f%s\", k, c[k] / 500, e[k] ? sprintf(\" (%.2f fail)\", e[k] / 500) : \"\")
        print line
      }" "$sc"
    rm -f "$rt" "$sc"
  done
' _ "$corvelin" "$floor" "$shim" "$rounds" "$seconds" "${TOGETHER:-0}" ${OTHERS:-}
echo "== load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
