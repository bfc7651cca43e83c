# Sourced by the end-to-end scripts, which define $program and $workdir.
# Each check says "ok: ..." (pass) or "FAIL: ..." (fail, counted); finish
# ends the script with the count.

if [ -z "${DISPLAY:-}" ]; then
  echo "FAIL: no X display; run this script under xvfb-run" >&2
  exit 1
fi

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
  exit 0
}

# Prints the id of the first visible window titled Corvelin, waiting up to
# $1 seconds for one; prints nothing if none came. xdotool's own --sync wait
# gives up at once, with nothing found, when some window goes away while it
# searches (a closing program's, or a window manager's frame), so the search
# is repeated instead.
visible_corvelin_window() {
  local deadline=$((SECONDS + $1)) id
  while :; do
    id=$(xdotool search --onlyvisible --name '^Corvelin$' 2>/dev/null | head -n 1)
    if [ -n "$id" ] || [ "$SECONDS" -ge "$deadline" ]; then
      echo "$id"
      return
    fi
    sleep 0.05
  done
}

# Starts the program with the given environment assignments ($2...) and its
# output in $workdir/$1.out, and waits for its window; sets $pid and $wid.
# On failure says why, with the program's output, and leaves no process.
start_program() {
  local name=$1
  shift
  env "$@" "$program" >"$workdir/$name.out" 2>&1 &
  pid=$!
  wid=$(visible_corvelin_window 15)
  if [ -z "$wid" ]; then
    if kill -0 "$pid" 2>/dev/null; then
      fail "$name: no visible window titled Corvelin within 15 s"
      kill -KILL "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
    else
      wait "$pid"
      fail "$name: the program ended with code $? before showing its window"
    fi
    sed 's/^/  | /' "$workdir/$name.out" >&2
    return 1
  fi
  return 0
}

# Prints the id of a top-level window titled Corvelin that is not the
# program's own window (that one has the class "corvelin"): the dialog of a
# fatal error. Waits up to $1 seconds, or until the program ($pid) ends;
# prints nothing if none came.
corvelin_dialog() {
  local deadline=$((SECONDS + $1)) id
  while :; do
    id=$(xwininfo -root -children 2>/dev/null |
      sed -n 's/^ *\(0x[0-9a-f]*\) "Corvelin": ()  .*/\1/p' | head -n 1)
    if [ -n "$id" ] || [ "$SECONDS" -ge "$deadline" ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "$id"
      return
    fi
    sleep 0.05
  done
}
