#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# over its seeds (fuzz/corpus/<target>) and every finding ever kept
# (fuzz/findings/<target>): the picture fuzzer, then the text-image fuzzer.
# A new finding (crash, leak, timeout, out-of-memory) fails the run and is
# copied into fuzz/findings/<target>/ to be committed with its fix.
# Usage: tools/fuzz.sh [picture-seconds] [text-seconds]   (default 60 and 30)
# Inputs found on the way collect in build/fuzz/corpus/<target>.
set -euo pipefail
cd "$(dirname "$0")/.."
picture_seconds="${1:-60}"
text_seconds="${2:-30}"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target picture_fuzz text_fuzz

status=0
run() {  # target seconds max-len
  local target=$1 seconds=$2 max_len=$3
  local work=build/fuzz/corpus/$target artifacts=build/fuzz/artifacts/$target/
  local findings=fuzz/findings/$target
  mkdir -p "$work" "$artifacts" "$findings"
  rm -f "$artifacts"/*
  echo "=== fuzz: $target for $seconds s ($(find "$findings" -type f -size +0 | wc -l) kept findings) ==="
  if ! build/fuzz/fuzz/${target}_fuzz "$work" "fuzz/corpus/$target" "$findings" \
    -max_total_time="$seconds" -max_len="$max_len" -timeout=20 -rss_limit_mb=2048 \
    -artifact_prefix="$artifacts" -print_final_stats=1; then
    local kept=0
    for f in "$artifacts"*; do
      [ -f "$f" ] || continue
      cp "$f" "$findings/"
      echo "fuzz: $target: finding kept as $findings/$(basename "$f")" >&2
      kept=1
    done
    [ $kept -eq 1 ] || echo "fuzz: $target failed without a finding" >&2
    status=1
  fi
}
# Picture inputs may reach 16 KiB: the seeds whose codes fill the LZW table
# (about 6.5 KB) stay whole, with room to grow.
run picture "$picture_seconds" 16384
run text "$text_seconds" 512
exit $status
