#!/usr/bin/env bash
# Installs what is missing, then configures, builds and tests every
# configuration: the Linux build, the sanitizer build (ASan + UBSan), about a
# minute and a half of the fuzzers over their seeds and every kept finding,
# the 32-bit Windows program under Wine, and the release packages that "make
# package" makes, each tested as a user meets it. A configuration that fails does not stop
# the others; the summary at the end names each, and the exit code is non-zero
# if any failed.
#
# The Windows tests run the 32-bit Corvelin.exe that ships. Where the kernel
# cannot run 32-bit code, tools/wine-run.sh runs Wine's 32-bit half through
# qemu user-mode emulation (tools/wine32.sh); nothing else needs doing here.
set -uo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh || exit 1
# Tests run as many at a time as the machine has cores.
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

# web: the program compiled to WebAssembly for a page (out/web), tested in
# headless Chromium; it compares its trace with the simulator of linux.
stages=(linux asan fuzz windows web package)
results=()
failed=0
run_stage() {
  case "$1" in
    fuzz) tools/fuzz.sh ;;
    package) tools/package.sh && ctest --preset package ;;
    *) cmake --workflow --preset "$1" ;;
  esac
}

for preset in "${stages[@]}"; do
  echo "=== $preset ==="
  # A tree configured earlier with another generator is configured anew.
  cache="build/$preset/CMakeCache.txt"
  if [ -e "$cache" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$cache"; then
    rm -rf "$cache" "build/$preset/CMakeFiles"
  fi
  start=$(date +%s)
  if run_stage "$preset"; then
    results+=("$(printf '%-8s passed  %4d s' "$preset" $(($(date +%s) - start)))")
  else
    results+=("$(printf '%-8s FAILED  %4d s' "$preset" $(($(date +%s) - start)))")
    failed=1
  fi
done

echo "=== summary ==="
printf '%s\n' "${results[@]}"
exit $failed
