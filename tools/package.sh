#!/usr/bin/env bash
# "make package": builds the release files into out/packages/:
#   corvelin_<version>_amd64.deb     Linux, built with Debian's default
#                                    hardening flags (build/deb)
#   Corvelin-<version>-win32.zip     Corvelin.exe, README.txt, LICENSE.txt
#   Corvelin-<version>-win32.msi     the Windows installer (wixl)
# The Windows files hold the 32-bit program of the "windows" preset, the one
# its tests run. Everything is made in a scratch folder first and moved into
# place only when all of it succeeded: a failed run leaves no half-written
# file in the output folder.
#
# Usage: tools/package.sh [--out DIR]   (default out/packages)
# The tools may be named by WIXL, DPKG_BUILDFLAGS, CPACK.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
out="$root/out/packages"
while [ $# -gt 0 ]; do
  case "$1" in
    --out) out="${2:?--out needs a folder}"; shift 2 ;;
    *) echo "usage: tools/package.sh [--out DIR]" >&2; exit 2 ;;
  esac
done

tools/setup.sh

wixl="${WIXL:-wixl}"
dpkg_buildflags="${DPKG_BUILDFLAGS:-dpkg-buildflags}"
cpack="${CPACK:-cpack}"
missing=0
need() {  # tool, the Debian package that has it
  if ! command -v "$1" >/dev/null 2>&1; then
    echo "package: $1 is missing; install the Debian package $2 (apt-get install $2)" >&2
    missing=1
  fi
}
need "$wixl" wixl
need "$dpkg_buildflags" dpkg-dev
need dpkg-shlibdeps dpkg-dev
need "$cpack" cmake
need gzip gzip
need i686-w64-mingw32-g++-posix g++-mingw-w64-i686
[ "$missing" -eq 0 ] || exit 1

mkdir -p "$out"
out="$(cd "$out" && pwd)"
work="$(mktemp -d "$(dirname "$out")/.packages.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Linux: a build tree of its own, configured as a Debian package build is
# (CMAKE_BUILD_TYPE None: the flags are dpkg-buildflags' alone). A package of
# Debian's section games has its programs in /usr/games.
echo "=== Linux package ==="
(
  eval "$("$dpkg_buildflags" --export=sh)"
  cmake -S . -B build/deb -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_INSTALL_BINDIR=games \
    -DCORVELIN_TESTS=OFF -DCORVELIN_BENCH=OFF -DCORVELIN_WERROR=ON >/dev/null
  cmake --build build/deb -j"$(nproc)"
)
"$cpack" --config build/deb/CPackConfig.cmake -B "$work/deb" >"$work/deb.log" 2>&1 ||
  { cat "$work/deb.log" >&2; exit 1; }
mv "$work"/deb/*.deb "$work/"

# Windows: the preset's release build.
echo "=== Windows packages ==="
if [ -e build/windows/CMakeCache.txt ] &&
   ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' build/windows/CMakeCache.txt; then
  rm -rf build/windows/CMakeCache.txt build/windows/CMakeFiles  # made with another generator
fi
cmake --preset windows >/dev/null
cmake --build --preset windows --target corvelin
"$cpack" --config build/windows/CPackConfig.cmake -B "$work/zip" >"$work/zip.log" 2>&1 ||
  { cat "$work/zip.log" >&2; exit 1; }
mv "$work"/zip/*.zip "$work/"

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/windows/CMakeCache.txt)"
texts=build/windows/packaging
"$wixl" --arch x86 -D Version="$version" -D ExeFile=build/windows/app/Corvelin.exe \
  -D ReadmeFile="$texts/README.txt" -D LicenseFile="$texts/LICENSE.txt" \
  -D IconFile=assets/corvelin.ico -o "$work/Corvelin-$version-win32.msi" \
  packaging/windows/corvelin.wxs

# All made: into place, each file by a rename.
for f in "$work"/*.deb "$work"/*.zip "$work"/*.msi; do
  mv -f "$f" "$out/"
  echo "$out/$(basename "$f"): $(stat -c %s "$out/$(basename "$f")") bytes"
done
