#!/usr/bin/env bash
# End-to-end tests of the real program in unfriendly surroundings, under an X
# server (run inside xvfb-run with a 24-bit screen):
#
#   hostile_e2e.sh PROGRAM XHELPER WORKDIR
#   hostile_e2e.sh PROGRAM XHELPER WORKDIR --8-bit   (on an 8-bit screen)
#
#   - CORVELIN_TRACE naming a FIFO that nobody reads: the window still shows;
#     a FIFO whose reader stops reading: Esc still closes at once; a reader
#     that leaves: the program goes on (no SIGPIPE) with one line on stderr;
#   - SIGTERM, SIGINT and SIGHUP close the window: exit code 0 and the trace
#     ends with its exit record; a second signal while closing ends it at once
#     (SIGTERM's own exit status, 143);
#   - Esc held since before the window got the focus does not close it, a
#     fresh press does;
#   - the window destroyed by another client: exit code 0, one line, no Xlib
#     dump; the same with standard error closed;
#   - standard output and error closed, a library writing to them: the trace
#     still holds whole JSON lines only;
#   - too few file descriptors, and too little address space: a fatal error
#     that names the system's reason, in a dialog and on stderr, and exit
#     code -1 once the dialog is dismissed; never an abort or a wrong
#     diagnosis. Not where CORVELIN_E2E_SANITIZED is set: a sanitizer's
#     shadow memory needs more address space than any limit tried, and its
#     checks need descriptors of their own.
# Nothing waits a fixed time for the program: each case waits, with a generous
# deadline, for what shows that the program got where the case needs it.
# With --8-bit the screen cannot show the window's pixels: the program must
# say so, in a dialog too, and end with -1 rather than leave a blank window.
set -u

program=${1:?usage: hostile_e2e.sh PROGRAM XHELPER WORKDIR}
xhelper=${2:?usage: hostile_e2e.sh PROGRAM XHELPER WORKDIR}
workdir=${3:?usage: hostile_e2e.sh PROGRAM XHELPER WORKDIR}
mkdir -p "$workdir"
rm -f "$workdir"/*.fifo "$workdir"/*.trace "$workdir"/*.out

. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
pid=
wid=

# Waits up to 20 s for the program to end; sets $code.
wait_end() {
  code=
  for _ in $(seq 1 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    code=running
    return 1
  fi
  wait "$pid"
  code=$?
  return 0
}

expect_exit() {  # name expected-code
  wait_end
  if [ "$code" = running ]; then
    fail "$1: still running 20 s later"
  elif [ "$code" -ne "$2" ]; then
    fail "$1: exit code $code, expected $2"
    sed 's/^/  | /' "$workdir/$1.out" >&2
  else
    pass "$1: exit code $2"
  fi
}

# A fatal error of the program ($pid) at start: a dialog shows it; dismissed,
# the program ends with -1 (255), its stderr the one line matching $2.
expect_fatal() {  # name line-pattern
  local dialog
  dialog=$(corvelin_dialog 20)
  if [ -n "$dialog" ]; then
    "$xhelper" close "$dialog" || fail "$1: the dialog could not be closed"
  elif kill -0 "$pid" 2>/dev/null; then
    fail "$1: no dialog within 20 s"
  fi
  expect_exit "$1" 255
  if [ "$(wc -l <"$workdir/$1.out")" -eq 1 ] && grep -Eq "$2" "$workdir/$1.out"; then
    pass "$1: ${dialog:+a dialog and }one line: $(cat "$workdir/$1.out")"
  else
    fail "$1: stderr is not one line matching '$2'"
    sed 's/^/  | /' "$workdir/$1.out" >&2
  fi
}

if [ "${4:-}" = --8-bit ]; then
  "$program" >"$workdir/8-bit.out" 2>&1 &
  pid=$!
  expect_fatal 8-bit \
    '^Corvelin cannot continue: the system refused to create window 0x52010001: no surface to draw on: .+\.$'
  finish
fi

# The last line of a trace must be the exit record with code 0, and every line
# a whole JSON object.
check_trace() {  # name file
  local last
  last=$(tail -n 1 "$2")
  if [[ "$last" =~ ^\{\"t\":[0-9]+,\"op\":\"exit\",\"code\":0\}$ ]]; then
    pass "$1: the trace ends with its exit record"
  else
    fail "$1: the trace ends with '$last'"
  fi
  if [ -s "$2" ] && [ "$(tail -c 1 "$2" | od -An -c | tr -d ' ')" = '\n' ] &&
    ! grep -qv '^{.*}$' "$2"; then
    pass "$1: the trace holds whole lines only"
  else
    fail "$1: the trace holds a cut line"
  fi
}

# The travelling figure's right edge on the screen (non-white pixels right of
# the picture, rows 150 to 289 of the canvas); empty when there is none.
figure_right() {
  local info cx cy cw box
  info=$(xwininfo -id "$wid" 2>/dev/null) || return 1
  cx=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
  cy=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
  cw=$(sed -n 's/^ *Width: *//p' <<<"$info")
  box=$("$xhelper" box $((cx + 150)) $((cy + 150)) $((cw - 150)) 140) || return 1
  [ "$box" = none ] && return 1
  echo "$box" | cut -d' ' -f3
}

# Waits up to 30 s until the program can put no more of its trace into a FIFO
# that nobody reads. The trace is written at least every 50 ms while the
# scene runs: once what the FIFO holds stays the same while the figure walks
# 40 px (20 steps, 200 ms) on, a write found no room, and it never will again
# (what waits to be written only grows).
wait_fifo_stuck() {  # name fifo
  local cap before after right base_held= base_right=
  for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || break
    read -r before cap < <("$xhelper" pipe "$2") || break
    right=$(figure_right) || right=
    read -r after cap < <("$xhelper" pipe "$2") || break
    if [ -z "$right" ] || [ "$before" != "$after" ] || [ "$after" != "${base_held:-$after}" ] ||
      [ "$right" -gt "${base_right:-$right}" ]; then
      # Written to, or the figure started again: from here on.
      base_held=$before base_right=$right
    elif [ $((base_right - right)) -ge 40 ]; then
      echo "figure: the trace FIFO stuck at $after of $cap bytes"
      return 0
    fi
    sleep 0.1
  done
  fail "$1: the trace FIFO did not fill up within 30 s"
  return 1
}

# The last time stamp in a trace file (of its last whole line).
trace_time() {
  grep -a '^{"t":[0-9]*,.*}$' "$1" 2>/dev/null | tail -n 1 | sed 's/^{"t":\([0-9]*\),.*/\1/'
}

# Waits up to 20 s until a trace file has been written $2 times more (or the
# program ended). Each write comes from a later turn of the program's loop
# than the one before, and every turn first handles the input that reached
# the program before it began.
trace_writes() {  # file count
  local size last n=0
  last=$(stat -c %s "$1" 2>/dev/null || echo 0)
  for _ in $(seq 1 400); do
    kill -0 "$pid" 2>/dev/null || return 1
    size=$(stat -c %s "$1" 2>/dev/null || echo 0)
    if [ "$size" -gt "$last" ]; then
      last=$size
      n=$((n + 1))
      [ "$n" -ge "$2" ] && return 0
    fi
    sleep 0.05
  done
  return 1
}

# --- The trace -------------------------------------------------------------

# A FIFO that nobody reads: the window still appears.
mkfifo "$workdir/noreader.fifo"
if start_program fifo-no-reader CORVELIN_TRACE="$workdir/noreader.fifo"; then
  pass "fifo-no-reader: the window appears"
  xdotool key --window "$wid" Escape 2>/dev/null
  expect_exit fifo-no-reader 0
  xdotool keyup Escape 2>/dev/null
fi

# A reader that stops reading: the scene goes on and Esc still closes it.
mkfifo "$workdir/stalled.fifo"
# Opens the FIFO and never reads: the pipe fills up.
sleep 600 <"$workdir/stalled.fifo" &
stalled=$!
if start_program fifo-stalled CORVELIN_TRACE="$workdir/stalled.fifo" &&
  wait_fifo_stuck fifo-stalled "$workdir/stalled.fifo"; then
  xdotool key --window "$wid" Escape 2>/dev/null
  expect_exit fifo-stalled 0
  xdotool keyup Escape 2>/dev/null
  if grep -q "trace" "$workdir/fifo-stalled.out"; then
    pass "fifo-stalled: says why the trace ends ($(head -n 1 "$workdir/fifo-stalled.out"))"
  else
    fail "fifo-stalled: nothing on stderr about the trace"
  fi
fi
kill "$stalled" 2>/dev/null
wait "$stalled" 2>/dev/null

# A reader that leaves: no SIGPIPE; one line; the program goes on.
mkfifo "$workdir/leaving.fifo"
head -c 1000 <"$workdir/leaving.fifo" >/dev/null &
reader=$!
if start_program fifo-leaving CORVELIN_TRACE="$workdir/leaving.fifo"; then
  wait "$reader"
  # The next write of the trace finds the reader gone: the program says so
  # (or, wrongly, dies of SIGPIPE).
  for _ in $(seq 1 200); do
    grep -q "trace" "$workdir/fifo-leaving.out" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null && grep -q "trace" "$workdir/fifo-leaving.out"; then
    pass "fifo-leaving: the program outlives its trace reader"
    xdotool key --window "$wid" Escape 2>/dev/null
    expect_exit fifo-leaving 0
    xdotool keyup Escape 2>/dev/null
    lines=$(grep -c "trace" "$workdir/fifo-leaving.out")
    if [ "$lines" -eq 1 ]; then pass "fifo-leaving: one line on stderr"
    else fail "fifo-leaving: $lines lines about the trace on stderr"; fi
  elif kill -0 "$pid" 2>/dev/null; then
    fail "fifo-leaving: nothing on stderr 20 s after the reader left"
    xdotool key --window "$wid" Escape 2>/dev/null
    wait_end
    xdotool keyup Escape 2>/dev/null
  else
    wait_end
    fail "fifo-leaving: the program ended (code $code) when the reader left"
  fi
fi

# --- Signals ---------------------------------------------------------------

for sig in TERM INT HUP; do
  trace="$workdir/signal-$sig.trace"
  if start_program "signal-$sig" CORVELIN_TRACE="$trace" && trace_writes "$trace" 2; then
    t0=$(date +%s%N)
    kill -"$sig" "$pid"
    expect_exit "signal-$sig" 0
    echo "figure: SIG$sig to exit in $((($(date +%s%N) - t0) / 1000000)) ms (checked every 100 ms)"
    check_trace "signal-$sig" "$trace"
    n=$(grep -c '"op":"exit"' "$trace")
    [ "$n" -eq 1 ] || fail "signal-$sig: $n exit records"
  fi
done

# A second signal while closing ends the program at once. The close is kept
# busy by a trace reader that stopped reading: the end waits a moment for it.
mkfifo "$workdir/second.fifo"
sleep 600 <"$workdir/second.fifo" &
stalled=$!
if start_program signal-twice CORVELIN_TRACE="$workdir/second.fifo" &&
  wait_fifo_stuck signal-twice "$workdir/second.fifo"; then
  kill -TERM "$pid"
  # The closing has begun once the handler has run: it gives the signals back
  # their default action (SigCgt loses SIGTERM, bit 15). The close then waits
  # a second for the trace's reader.
  for _ in $(seq 1 1000); do
    caught=$(sed -n 's/^SigCgt:[[:space:]]*//p' "/proc/$pid/status" 2>/dev/null)
    [ -n "$caught" ] && (((16#$caught & (1 << 14)) == 0)) && break
    [ -z "$caught" ] && break
    sleep 0.02
  done
  kill -TERM "$pid" 2>/dev/null
  expect_exit signal-twice 143
fi
kill "$stalled" 2>/dev/null
wait "$stalled" 2>/dev/null

# --- Esc held since before the focus ------------------------------------------

xdotool keydown Escape
trace="$workdir/esc-held.trace"
if start_program esc-held CORVELIN_TRACE="$trace" && trace_writes "$trace" 1; then
  xdotool windowfocus --sync "$wid" 2>/dev/null
  # The focus has reached the program's connection. SDL may hold a new focus
  # back for 200 ms of its clock, which is the trace's: once the trace has
  # gone 300 ms past this moment and been written twice more, the program has
  # taken the focus in, with Esc down, and acted on it.
  t0=$(trace_time "$trace")
  for _ in $(seq 1 400); do
    t=$(trace_time "$trace")
    [ "${t:-0}" -ge $((${t0:-0} + 300)) ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if trace_writes "$trace" 2 && ! grep -q '"op":"exit"' "$trace"; then
    pass "esc-held: a key held since before the focus leaves the window open"
    xdotool keyup Escape
    # The release reaches the program before the next press.
    xdotool key --window "$wid" Escape 2>/dev/null
    expect_exit esc-held 0
  else
    wait_end
    fail "esc-held: the window closed (code $code) on an Esc pressed before it had the focus"
  fi
fi
xdotool keyup Escape 2>/dev/null

# --- The window destroyed by another client --------------------------------------

if start_program destroyed; then
  "$xhelper" destroy "$wid" || fail "destroyed: XDestroyWindow was not sent"
  wait_end
  if [ "$code" = running ]; then
    fail "destroyed: still running 10 s later"
  elif grep -q "X Error\|BadWindow\|BadDrawable\|Major opcode" "$workdir/destroyed.out"; then
    fail "destroyed: a raw X error dump"
    sed 's/^/  | /' "$workdir/destroyed.out" >&2
  elif [ "$(wc -l <"$workdir/destroyed.out")" -ne 1 ]; then
    fail "destroyed: expected one line on stderr"
    sed 's/^/  | /' "$workdir/destroyed.out" >&2
  elif [ "$code" -ne 0 ]; then
    # Gone from outside, the window ends the program as a close does.
    fail "destroyed: exit code $code, expected 0"
  else
    pass "destroyed: exit code $code, one line: $(cat "$workdir/destroyed.out")"
  fi
fi

# Standard error closed: whatever the program has to say must not go into
# the display connection, which would take descriptor 2 (and the program
# then waits forever for the server to answer).
"$program" >"$workdir/destroyed-no-stderr.out" 2>&- &
pid=$!
wid=$(visible_corvelin_window 15)
if [ -n "$wid" ]; then
  "$xhelper" destroy "$wid" || fail "destroyed-no-stderr: XDestroyWindow was not sent"
  expect_exit destroyed-no-stderr 0
else
  fail "destroyed-no-stderr: no window"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
fi

# Standard output and error closed, and a library that writes to standard
# output (fontconfig, asked to say what it matches): the trace, opened first,
# must not take either's place.
trace="$workdir/no-std-streams.trace"
env CORVELIN_TRACE="$trace" FC_DEBUG=1 "$program" >&- 2>&- &
pid=$!
wid=$(visible_corvelin_window 15)
if [ -n "$wid" ] && trace_writes "$trace" 2; then
  xdotool key --window "$wid" Escape 2>/dev/null
  touch "$workdir/no-std-streams.out"
  expect_exit no-std-streams 0
  xdotool keyup Escape 2>/dev/null
  check_trace no-std-streams "$trace"
else
  fail "no-std-streams: no window, or no trace"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
fi

# --- Resources the system refuses --------------------------------------------

# Starved of descriptors or memory, fontconfig could record font folders as
# empty: here, in a cache of the test's own (tests/support/private_fonts.sh).
. "$(dirname "${BASH_SOURCE[0]}")/../support/private_fonts.sh"
rm -rf "$workdir/fonts"
private_fonts "$workdir/fonts"

# Seven descriptors: three standard streams, the display connection's two,
# and two to spare. The fonts cannot be read that way.
if [ -z "${CORVELIN_E2E_SANITIZED:-}" ]; then
  prlimit --nofile=7 "$program" >"$workdir/few-descriptors.out" 2>&1 &
  pid=$!
  expect_fatal few-descriptors \
    '^Corvelin cannot continue: the system refused the font for window 0x52010001, control 0x16010012 \(动画物体3\): Too many open files\.$'
fi

# Too little address space, from a limit too small for the program to start
# up to one it runs in: each run either shows the scene or ends through the
# fatal error that says the system refused memory. Never an abort, a crash,
# or a diagnosis of fonts or colour depth.
if [ -z "${CORVELIN_E2E_SANITIZED:-}" ]; then
  refused=0 shown=0
  for limit in 30000 36000 40000 44000 48000 52000 56000 64000 200000; do
    name="address-space-$limit"
    (
      ulimit -v "$limit"
      exec "$program"
    ) >"$workdir/$name.out" 2>&1 &
    pid=$!
    wid=
    dialog=
    for _ in $(seq 1 300); do
      kill -0 "$pid" 2>/dev/null || break
      wid=$(xdotool search --onlyvisible --pid "$pid" --name '^Corvelin$' 2>/dev/null | head -n 1)
      [ -n "$wid" ] && break
      dialog=$(corvelin_dialog 0)
      [ -n "$dialog" ] && break
      sleep 0.05
    done
    if [ -n "$wid" ]; then
      xdotool key --window "$wid" Escape 2>/dev/null
      expect_exit "$name" 0
      xdotool keyup Escape 2>/dev/null
      shown=$((shown + 1))
      if [ -s "$workdir/$name.out" ]; then
        fail "$name: the scene showed, with this on stderr"
        sed 's/^/  | /' "$workdir/$name.out" >&2
      fi
    else
      expect_fatal "$name" \
        '^Corvelin cannot continue: the system refused .*: (Cannot allocate memory|Out of memory)\.$'
      refused=$((refused + 1))
    fi
  done
  [ "$refused" -gt 0 ] || fail "address-space: no limit was too small"
  [ "$shown" -gt 0 ] || fail "address-space: the scene showed under none of the limits"
fi

finish
