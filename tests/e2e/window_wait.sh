# Sourced by the end-to-end scripts.
#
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
