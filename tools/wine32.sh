#!/usr/bin/env bash
# Runs a command where 32-bit x86 programs (Wine's 32-bit half) can run.
#
# Where the machine runs 32-bit code already (natively, or through an
# emulator someone registered), the command simply runs: a tiny 32-bit
# program tells, not the kernel's name. Elsewhere the command runs in a
# private user and mount namespace whose own binfmt_misc (Linux 6.7 and later)
# hands 32-bit programs to qemu user-mode emulation, with a preloaded fix for
# qemu 7.2's MAP_FIXED_NOREPLACE fault (tools/wine32/). Nothing outside that
# process tree changes, and nothing is left behind when it ends. No systemd,
# no root needed, idempotent.
#
# Usage: tools/wine32.sh COMMAND [ARGS...]   run COMMAND where 32-bit code runs
#        tools/wine32.sh --check           say how 32-bit programs run here
#        tools/wine32.sh --global          as root: register the emulator for
#                                          the whole machine (older kernels);
#                                          it stays until --remove-global or a
#                                          reboot
#        tools/wine32.sh --remove-global   as root: take that registration back
#
# The helpers are built from tools/wine32/ with the machine's gcc into
# $CORVELIN_WINE32_DIR (default: build/wine32 in the project).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
src="$root/tools/wine32"
dir="${CORVELIN_WINE32_DIR:-$root/build/wine32}"
qemu="${CORVELIN_QEMU_I386:-/usr/bin/qemu-i386-static}"
name=corvelin-i386
binfmt=/proc/sys/fs/binfmt_misc

die() { echo "wine32: $*" >&2; exit 126; }

# Builds the probe, the preload library (32-bit, and an empty 64-bit one of
# the same name) and the interpreter, unless they are newer than their sources.
build_helpers() {
  local stamp="$dir/.built"
  if [ -e "$stamp" ] && [ -z "$(find "$src" "$0" -newer "$stamp" -print -quit)" ]; then
    return 0
  fi
  mkdir -p "$dir"
  exec 8>"$dir/.lock"
  flock 8
  if [ -e "$stamp" ] && [ -z "$(find "$src" "$0" -newer "$stamp" -print -quit)" ]; then
    exec 8>&-
    return 0
  fi
  command -v gcc >/dev/null || die "gcc is missing: run tools/setup.sh (package build-essential)"
  local tmp
  tmp="$(mktemp -d "$dir/.build.XXXXXX")"
  local lib32="$tmp/lib/i386-linux-gnu" lib64="$tmp/lib/x86_64-linux-gnu"
  mkdir -p "$lib32" "$lib64"
  local flags=(-O2 -ffreestanding -nostdlib -fno-stack-protector -fno-asynchronous-unwind-tables)
  if ! gcc -m32 "${flags[@]}" -static -fno-pie -no-pie -o "$tmp/probe32" "$src/probe32.c" ||
     ! gcc -m32 "${flags[@]}" -fPIC -shared -o "$lib32/libcorvelin-mmap.so" "$src/mmap_fix.c" ||
     ! gcc "${flags[@]}" -fPIC -shared -x c -o "$lib64/libcorvelin-mmap.so" /dev/null ||
     ! gcc -O2 -static -DQEMU_I386="\"$qemu\"" -DPRELOAD_DIR="\"$dir\"" \
         -o "$tmp/binfmt-i386" "$src/binfmt_i386.c"; then
    rm -rf "$tmp"
    die "could not build the helpers in $src"
  fi
  rm -rf "$dir/lib" "$dir/probe32" "$dir/binfmt-i386"
  mv "$tmp/lib" "$tmp/probe32" "$tmp/binfmt-i386" "$dir/"
  rmdir "$tmp"
  touch "$stamp"
  exec 8>&-
}

runs_32bit() { "$dir/probe32" >/dev/null 2>&1; }

# The registration: i386 ELF executables and shared objects (qemu's usual
# magic and mask), flags P and F.
register() {
  local magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  local mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  [ -e "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt"
  [ -e "$binfmt/$name" ] && echo -1 >"$binfmt/$name"
  printf ':%s:M::%s:%s:%s:PF' "$name" "$magic" "$mask" "$dir/binfmt-i386" >"$binfmt/register"
}

need_qemu() {
  [ -x "$qemu" ] || die "32-bit programs need qemu user-mode emulation here: run tools/setup.sh" \
                        "(package qemu-user-static)"
}

case "${1:-}" in
  "") echo "usage: wine32.sh COMMAND [ARGS...] | --check | --global | --remove-global" >&2; exit 2 ;;
  --inside)
    # Inside the private namespace: register, check, run.
    shift
    register 2>/dev/null || die "this kernel has no binfmt_misc of its own in a user namespace" \
      "(Linux 6.7 or later); as root, 'tools/wine32.sh --global' registers the emulator for the" \
      "whole machine instead"
    runs_32bit || die "32-bit programs still do not run through $qemu"
    export CORVELIN_WINE32=emulated
    exec "$@"
    ;;
  --check)
    build_helpers
    if runs_32bit; then echo "32-bit programs run on this machine"; exit 0; fi
    need_qemu
    if unshare --user --map-root-user --mount --fork "$0" --inside true; then
      echo "32-bit programs run here through qemu user-mode emulation in a private namespace"
      exit 0
    fi
    exit 126
    ;;
  --global)
    [ "$(id -u)" -eq 0 ] || die "--global needs root"
    need_qemu
    build_helpers
    register
    runs_32bit || die "32-bit programs still do not run through $qemu"
    echo "registered $name for the whole machine (until --remove-global or a reboot)"
    exit 0
    ;;
  --remove-global)
    [ "$(id -u)" -eq 0 ] || die "--remove-global needs root"
    if [ -e "$binfmt/$name" ]; then echo -1 >"$binfmt/$name"; fi
    exit 0
    ;;
esac

# Nested calls (a test script calling tools/wine-run.sh) run in the namespace
# they are already in.
if [ -n "${CORVELIN_WINE32:-}" ]; then exec "$@"; fi
build_helpers
if runs_32bit; then
  export CORVELIN_WINE32=native
  exec "$@"
fi
need_qemu
# --kill-child: a test harness that kills this process ends the command too.
exec unshare --user --map-root-user --mount --fork --kill-child "$0" --inside "$@"
