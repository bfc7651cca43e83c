#!/usr/bin/env bash
# The Windows simulator must write the same trace, byte for byte, as the
# native one for the same options. The native simulator is built first when
# NATIVE-BUILD-DIR (the linux preset's tree) has none or an older one.
# Usage: sim-trace.sh wine-run.sh corvelin-sim.exe NATIVE-BUILD-DIR
set -euo pipefail
wine_run="${1:?usage: sim-trace.sh wine-run.sh corvelin-sim.exe NATIVE-BUILD-DIR}"
sim_exe="${2:?}"
native_dir="${3:?}"
root="$(cd "$(dirname "$0")/../.." && pwd)"
if [ ! -e "$native_dir/CMakeCache.txt" ]; then
  (cd "$root" && cmake --preset linux -B "$native_dir" >/dev/null)
fi
# Brings the native simulator up to date with the sources the Windows one was
# built from (a no-op when it is).
cmake --build "$native_dir" --target corvelin-sim >/dev/null
native_sim="$native_dir/app/corvelin-sim"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
status=0
for opts in "--ms 3000" "--screen 1024x768 --ms 3000" "--screen 505x600 --ms 1500"; do
  # shellcheck disable=SC2086
  "$native_sim" $opts --trace "$tmp/native.trace" >/dev/null
  # The Windows program writes its trace through a Windows path of the same file.
  # shellcheck disable=SC2086
  "$wine_run" "$sim_exe" $opts --trace "Z:$tmp/windows.trace" >/dev/null
  if cmp -s "$tmp/native.trace" "$tmp/windows.trace"; then
    echo "ok: $opts: $(wc -c <"$tmp/native.trace") bytes, identical"
  else
    echo "FAIL: $opts: traces differ"
    diff <(head -c 200000 "$tmp/native.trace") <(head -c 200000 "$tmp/windows.trace") | head -n 20 || true
    status=1
  fi
done
exit $status
