#!/usr/bin/env bash
# "cmake --install" into a prefix of the user's choice puts the programs in
# bin/ and the desktop files, icons, metadata, manual pages and documents
# under share/, relative to that prefix, and nothing else.
#
# Usage: install.sh BUILD_DIR
set -uo pipefail
build="${1:?usage: install.sh BUILD_DIR}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/some where/opt"
if ! cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
  echo "FAIL: cmake --install failed:"
  sed 's/^/  | /' "$tmp/install.log"
  exit 1
fi
id=org.corvelin.Corvelin
expected="./bin/corvelin
./bin/corvelin-sim
./share/applications/$id.desktop
./share/doc/corvelin/LICENSE
./share/doc/corvelin/README.md
./share/doc/corvelin/changelog.gz
./share/doc/corvelin/copyright
./share/icons/hicolor/16x16/apps/$id.png
./share/icons/hicolor/32x32/apps/$id.png
./share/icons/hicolor/48x48/apps/$id.png
./share/man/man6/corvelin-sim.6.gz
./share/man/man6/corvelin.6.gz
./share/metainfo/$id.metainfo.xml"
actual="$(cd "$prefix" && find . ! -type d | LC_ALL=C sort)"
if [ "$actual" != "$expected" ]; then
  echo "FAIL: the installed files differ from the expected ones:"
  diff <(echo "$expected") <(echo "$actual")
  exit 1
fi
echo "ok: the expected files under the prefix"
if ! "$prefix/bin/corvelin-sim" --ms 100 --trace - | grep -q '"op":"exit","code":0'; then
  echo "FAIL: the installed corvelin-sim does not run to its end"
  exit 1
fi
echo "ok: the installed corvelin-sim runs"
