#!/usr/bin/env bash
# Tests of the Debian package as a user meets it:
#
#   deb.sh lintian  PACKAGE                 lintian finds no error (all its
#                                           output is shown)
#   deb.sh contents PACKAGE VERSION SOURCE  control fields, the exact file
#       list, the desktop entry and metadata (desktop-file-validate,
#       appstreamcli), icons with the .ico's pixels, documents, hardening
#   deb.sh sim      PACKAGE                 the unpacked corvelin-sim renders a PNG
#   deb.sh window   PACKAGE SDL_E2E XHELPER WORKDIR
#       the unpacked corvelin opens its window under Xvfb and ends with exit
#       code 0 on Esc (and on the other closes), by the native window test
set -uo pipefail
mode="${1:?usage: deb.sh lintian|contents|sim|window PACKAGE ...}"
deb="${2:?usage: deb.sh MODE PACKAGE ...}"

. "$(dirname "$0")/checks.sh"
if [ ! -f "$deb" ]; then
  echo "FAIL: $deb is missing; make it with 'make package'"
  exit 1
fi
needs dpkg-deb dpkg

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
root="$tmp/root"
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb cannot unpack $deb"; exit 1; }

case "$mode" in
lintian)
  needs lintian lintian
  # Every tag is shown, informational ones too; only errors fail.
  lintian --fail-on error --display-info --pedantic "$deb"
  rc=$?
  if [ $rc -eq 0 ]; then echo "lintian: no error"; else echo "FAIL: lintian reports errors ($rc)"; fi
  exit $rc
  ;;

contents)
  version="${3:?deb.sh contents PACKAGE VERSION SOURCE}"
  source="${4:?deb.sh contents PACKAGE VERSION SOURCE}"
  needs desktop-file-validate desktop-file-utils
  needs appstreamcli appstream
  needs compare imagemagick
  id=org.corvelin.Corvelin

  field() { dpkg-deb -f "$deb" "$1"; }
  [ "$(field Package)" = corvelin ] && pass "Package: corvelin" || fail "Package: $(field Package)"
  [ "$(field Version)" = "$version" ] && pass "Version: $version" || fail "Version: $(field Version)"
  [ "$(field Architecture)" = amd64 ] && pass "Architecture: amd64" || fail "Architecture: $(field Architecture)"
  [ "$(field Section)" = games ] && pass "Section: games" || fail "Section: $(field Section)"
  depends="$(field Depends)"
  echo "Depends: $depends"
  # From dpkg-shlibdeps: the libraries the programs link, each with a version;
  # and the font the Chinese text needs.
  for want in 'libsdl2-2.0-0 (>=' 'libgif7 (>=' 'libfreetype6 (>=' 'libfontconfig1 (>=' \
              'libc6 (>=' 'libstdc++6 (>=' fonts-wqy-microhei; do
    if [[ ", $depends," == *", $want"* ]]; then pass "depends on $want"
    else fail "Depends lacks $want"; fi
  done

  # Exactly these files, nothing more (directories aside). The programs are
  # in /usr/games, as Debian has them in its section games.
  expected="./usr/games/corvelin
./usr/games/corvelin-sim
./usr/share/applications/$id.desktop
./usr/share/doc/corvelin/LICENSE
./usr/share/doc/corvelin/README.md
./usr/share/doc/corvelin/changelog.gz
./usr/share/doc/corvelin/copyright
./usr/share/icons/hicolor/16x16/apps/$id.png
./usr/share/icons/hicolor/32x32/apps/$id.png
./usr/share/icons/hicolor/48x48/apps/$id.png
./usr/share/man/man6/corvelin-sim.6.gz
./usr/share/man/man6/corvelin.6.gz
./usr/share/metainfo/$id.metainfo.xml"
  actual="$(cd "$root" && find . ! -type d | LC_ALL=C sort)"
  if [ "$actual" = "$expected" ]; then pass "the package holds exactly the expected files"
  else fail "files differ from the expected list:"; diff <(echo "$expected") <(echo "$actual"); fi
  if [ "$(readlink "$root/usr/share/man/man6/corvelin-sim.6.gz")" = corvelin.6.gz ]; then
    pass "corvelin-sim's manual page is corvelin's"
  else fail "corvelin-sim.6.gz is not a link to corvelin.6.gz"; fi
  bad="$(cd "$root" && find . \( ! -user root -o ! -group root \) -printf '%p ' ; dpkg-deb -c "$deb" | awk '$2 != "root/root" { print $6 }')"
  [ -z "$bad" ] && pass "everything is owned by root" || fail "not owned by root: $bad"

  desktop="$root/usr/share/applications/$id.desktop"
  if out="$(desktop-file-validate "$desktop" 2>&1)" && [ -z "$out" ]; then pass "desktop-file-validate"
  else fail "desktop-file-validate: $out"; fi
  for key in Name Comment 'Name\[zh_CN\]' 'Comment\[zh_CN\]' Icon Categories Exec; do
    grep -q "^$key=." "$desktop" && pass "desktop entry has $key" || fail "desktop entry lacks $key"
  done
  grep -q '^Terminal' "$desktop" && fail "desktop entry has a Terminal key" || pass "no Terminal key"
  grep -qx "Icon=$id" "$desktop" && pass "Icon=$id" || fail "the icon is not $id"
  grep -qx "Exec=corvelin" "$desktop" && pass "Exec=corvelin" || fail "Exec is not corvelin"

  metainfo="$root/usr/share/metainfo/$id.metainfo.xml"
  if out="$(appstreamcli validate --no-net "$metainfo" 2>&1)"; then pass "appstreamcli validate --no-net"
  else fail "appstreamcli validate --no-net:"; fi
  echo "$out" | sed 's/^/  | /'
  for want in "<id>$id</id>" "<project_license>MIT</project_license>" "<release version=\"$version\"" \
              "<caption>" "<description>" "<launchable type=\"desktop-id\">$id.desktop</launchable>"; do
    grep -qF "$want" "$metainfo" && pass "metadata has $want" || fail "metadata lacks $want"
  done

  # The menu icons show the pixels of the program's icon at each size.
  for size in 16 32 48; do
    png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
    geometry="$(identify -format '%wx%h' "$png" 2>/dev/null)"
    if [ "$geometry" != "${size}x${size}" ]; then fail "$size px icon is '$geometry'"; continue; fi
    index=$(( size == 16 ? 0 : size == 32 ? 1 : 2 ))
    differing="$(compare -metric AE "PNG32:$png" "ICO:$source/assets/corvelin.ico[$index]" null: 2>&1)"
    if [ "$differing" = 0 ]; then pass "$size px icon has the .ico's pixels"
    else fail "$size px icon differs from the .ico's in $differing pixels"; fi
  done

  man="$root/usr/share/man/man6/corvelin.6.gz"
  page="$(zcat "$man" | MANWIDTH=80 man -l - 2>"$tmp/man.err")"
  if [ -s "$tmp/man.err" ]; then fail "man reports: $(cat "$tmp/man.err")"; fi
  for want in corvelin-sim --screen --frame --max-width --tick --ms --trace --png --gif CORVELIN_TRACE; do
    grep -q -- "$want" <<<"$page" && pass "manual page tells of $want" || fail "manual page lacks $want"
  done
  cmp -s "$root/usr/share/doc/corvelin/LICENSE" "$source/LICENSE" && pass "LICENSE" || fail "LICENSE differs"
  grep -q '^Copyright (c) .* The Corvelin developers$' "$source/LICENSE" && pass "MIT licence of The Corvelin developers" || fail "licence holder"
  copyright="$root/usr/share/doc/corvelin/copyright"
  if head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' &&
     grep -qx 'License: MIT' "$copyright"; then pass "machine-readable copyright, MIT"
  else fail "copyright is not machine-readable or lacks License: MIT"; fi
  if zcat "$root/usr/share/doc/corvelin/changelog.gz" | head -n 1 | grep -q "^corvelin ($version) "; then
    pass "changelog.gz starts with version $version"
  else fail "changelog.gz does not start with version $version"; fi

  # Debian's default hardening: position-independent, RELRO, stack protector,
  # fortified functions.
  for prog in corvelin corvelin-sim; do
    bin="$root/usr/games/$prog"
    [ -f "$bin" ] || { fail "$prog is not in /usr/games"; continue; }
    readelf -h "$bin" | grep -q 'Type: *DYN' && pass "$prog is position-independent" || fail "$prog is not PIE"
    readelf -lW "$bin" | grep -q GNU_RELRO && pass "$prog has RELRO" || fail "$prog has no RELRO"
    syms="$(readelf --dyn-syms -W "$bin")"
    grep -q '__stack_chk_fail' <<<"$syms" && pass "$prog has the stack protector" || fail "$prog lacks the stack protector"
    grep -qE '__[a-z_]+_chk(@|$| )' <<<"$(grep -v __stack_chk <<<"$syms")" && pass "$prog calls fortified functions" || fail "$prog calls no fortified function"
    readelf -SW "$bin" | grep -q '\.debug_info' && fail "$prog keeps its debugging information" || pass "$prog is stripped"
  done
  finish
  ;;

sim)
  sim="$root/usr/games/corvelin-sim"
  if "$sim" --screen 1024x768 --ms 2000 --png "$tmp/scene.png" >"$tmp/sim.out" 2>&1; then
    pass "corvelin-sim ran"
  else fail "corvelin-sim failed: $(cat "$tmp/sim.out")"; finish; fi
  needs identify imagemagick
  # The client area of a screen-wide window: 1018 x 371 here, with the
  # default frame (3, 26, 3, 3) and 400 pixels of window height.
  info="$(identify -format '%m %wx%h %k' "$tmp/scene.png" 2>&1)"
  read -r format size colours <<<"$info"
  [ "$format" = PNG ] && pass "a PNG" || fail "not a PNG: $info"
  [ "$size" = 1018x371 ] && pass "1018x371, the client area" || fail "size $size, expected 1018x371"
  if [ "${colours:-0}" -gt 10 ]; then pass "$colours colours: the scene is drawn"
  else fail "only ${colours:-0} colours: the scene is not drawn"; fi
  finish
  ;;

window)
  e2e="${3:?deb.sh window PACKAGE SDL_E2E XHELPER WORKDIR}"
  xhelper="${4:?deb.sh window PACKAGE SDL_E2E XHELPER WORKDIR}"
  workdir="${5:?deb.sh window PACKAGE SDL_E2E XHELPER WORKDIR}"
  needs xvfb-run xvfb
  xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" bash "$e2e" "$root/usr/games/corvelin" "$xhelper" \
    "$workdir" --red-text
  exit $?
  ;;

*)
  echo "deb.sh: unknown mode $mode" >&2
  exit 2
  ;;
esac
