#!/usr/bin/env bash
# The simulator where memory runs out. For each output, under an
# address-space limit (ulimit -v) lowered from one that is plenty until a run
# fails, then halved back towards the last one that was enough, and at two
# limits somewhat below: every run that fails, wherever its allocation was,
# exits 1 with the one line saying so, never aborts, and leaves no output
# that looks whole.
#
#   memory.sh CORVELIN-SIM WORKDIR [--sanitized]
#
# --sanitized: the program was built with sanitizers, whose shadow memory
# takes more address space than any limit leaves; the test is skipped (77).
set -u
sim=${1:?usage: memory.sh CORVELIN-SIM WORKDIR [--sanitized]}
work=${2:?usage: memory.sh CORVELIN-SIM WORKDIR [--sanitized]}
if [ "${3:-}" = --sanitized ]; then
  echo "SKIP: a sanitizer build cannot run under an address-space limit"
  exit 77
fi
info="$(cd "$(dirname "$0")" && pwd)/output_info.py"
. "$(dirname "$0")/../support/private_fonts.sh"
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
private_fonts "$work/fonts"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# In kB. Plenty is several times what a run needs; each step down takes a
# tenth off, so the first limit that fails is close to the last one that
# did not, far above where the system's own libraries start to fail.
plenty=1000000
precision=500

code=0
said=
run() {  # limit option file
  rm -f "$3"
  (
    ulimit -v "$1" || exit 99
    exec timeout 60 "$sim" --ms 1000 "$2" "$3"
  ) >/dev/null 2>err
  code=$?
}

# A run that failed must have failed as the program means to.
check_failed() {  # limit option file
  if [ "$code" -ne 1 ]; then
    fail "$2 under $1 kB: exit code $code ($(head -c 300 err))"
  elif [ "$(wc -l <err)" -ne 1 ] || ! grep -Eq '^corvelin-sim: memory ran out: .+$' err; then
    fail "$2 under $1 kB: stderr is '$(cat err)'"
  elif [ -e "$3" ] && python3 "$info" complete "$3" 2>/dev/null; then
    fail "$2 under $1 kB: the run failed, yet $3 looks whole"
  else
    said=$(cat err)
    return 0
  fi
  return 1
}

check_passed() {  # limit option file
  if [ "$code" -ne 0 ] || [ -s err ]; then
    fail "$2 under $1 kB: exit code $code ($(head -c 300 err))"
  elif ! python3 "$info" complete "$3"; then
    fail "$2 under $1 kB: $3 is not whole"
  else
    return 0
  fi
  return 1
}

# One run of the search: a limit that sufficed becomes $enough, one that did
# not $short; false when the run did not end as it must.
try_limit() {  # limit option file
  run "$@"
  if [ "$code" -eq 0 ]; then
    check_passed "$@" || return 1
    enough=$1
  else
    check_failed "$@" || return 1
    short=$1
  fi
}

for output in "--png out.png" "--gif out.gif" "--trace out.trace"; do
  read -r option file <<<"$output"
  run "$plenty" "$option" "$file"
  check_passed "$plenty" "$option" "$file" || continue
  enough=$plenty
  short=
  while [ -z "$short" ] && [ "$enough" -gt 1000 ]; do
    limit=$((enough * 9 / 10))
    try_limit "$limit" "$option" "$file" || continue 2
  done
  if [ -z "$short" ]; then
    fail "$option: no limit made the run fail"
    continue
  fi
  while [ $((enough - short)) -gt "$precision" ]; do
    limit=$(((enough + short) / 2))
    try_limit "$limit" "$option" "$file" || continue 2
  done
  # Somewhat less, and the first allocation refused is a library's (the
  # font configuration's, in C): memory that ran out all the same.
  for limit in $((short * 9 / 10)) $((short * 3 / 4)); do
    run "$limit" "$option" "$file"
    check_failed "$limit" "$option" "$file" || continue 2
  done
  echo "ok: $option: whole under $enough kB; under $short kB and less: $said"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
