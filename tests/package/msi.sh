#!/usr/bin/env bash
# Tests of the Windows installer:
#
#   msi.sh tables  PACKAGE.msi TESTED.exe VERSION
#       msiinfo: the tables and the rows that make a per-machine install into
#       Program Files\Corvelin with a Start-menu shortcut, an Add/Remove
#       Programs entry and the fixed upgrade code; the packed program is the
#       tested build's
#   msi.sh install PACKAGE.msi TESTED.exe VERSION
#       "msiexec /i ... /qn" into a scratch Wine prefix puts the files, the
#       shortcut and the Add/Remove Programs entry in place; "msiexec /x ...
#       /qn" removes all of it; a newer version from the same recipe replaces
#       it
#   msi.sh start   PACKAGE.msi TESTED.exe VERSION
#       the installed 32-bit program shows its window on an Xvfb screen and
#       ends with exit code 0 on Esc
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
mode="${1:?usage: msi.sh tables|install|start PACKAGE.msi TESTED.exe VERSION}"
msi="${2:?usage: msi.sh MODE PACKAGE.msi TESTED.exe VERSION}"
exe="${3:?usage: msi.sh MODE PACKAGE.msi TESTED.exe VERSION}"
version="${4:?usage: msi.sh MODE PACKAGE.msi TESTED.exe VERSION}"
upgrade_code='{6B1C2E0A-4D3F-4A8E-9C71-2F5B8D9E4A13}'

. "$here/checks.sh"
[ -f "$msi" ] || { echo "FAIL: $msi is missing; make it with 'make package'"; exit 1; }
[ -f "$exe" ] || { echo "FAIL: $exe is missing; build the windows preset"; exit 1; }
msi="$(realpath "$msi")"

tmp="$(mktemp -d)"
cleanup() {
  if [ -d "$tmp/prefix" ]; then
    WINEPREFIX="$tmp/prefix" /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

if [ "$mode" = tables ]; then
  needs msiinfo msitools
  needs msiextract msitools
  tables="$(msiinfo tables "$msi" | LC_ALL=C sort | tr '\n' ' ')"
  echo "tables: $tables"
  for t in Component Directory Feature FeatureComponents File Icon Media Property Registry \
           Shortcut Upgrade; do
    [[ " $tables" == *" $t "* ]] && pass "table $t" || fail "no $t table"
  done
  table() { msiinfo export "$msi" "$1" | tr -d '\r' | tail -n +4; }  # rows only
  row() {  # table, tab-separated row pattern (grep -P)
    if table "$1" | grep -qP "$2"; then pass "$1: $3"; else fail "$1 lacks $3"; table "$1" | sed 's/^/  | /'; fi
  }
  row Property "^UpgradeCode\t\Q$upgrade_code\E\$" "UpgradeCode $upgrade_code"
  row Property "^ProductVersion\t\Q$version\E\$" "ProductVersion $version"
  row Property "^Manufacturer\tThe Corvelin developers\$" "Manufacturer (the publisher)"
  row Property "^ProductName\tCorvelin\$" "ProductName Corvelin"
  row Property "^ALLUSERS\t1\$" "ALLUSERS 1 (per machine)"
  row Property "^ARPPRODUCTICON\tCorvelin.ico\$" "the Add/Remove Programs icon"
  row Icon "^Corvelin.ico\t" "the icon Corvelin.ico"
  row Directory "^INSTALLDIR\tProgramFilesFolder\tCorvelin\$" "INSTALLDIR Corvelin under ProgramFilesFolder"
  row Directory "^ProgramMenuFolder\tTARGETDIR\t" "the Start menu's folder"
  row Shortcut "^CorvelinShortcut\tProgramMenuFolder\tCorvelin\t[^\t]*\t\[INSTALLDIR\]Corvelin.exe\t.*\tCorvelin.ico\t" \
      "a Start-menu shortcut to Corvelin.exe with the program icon"
  # The newer version replaces older ones (MajorUpgrade): a row for the
  # versions below this one, which RemoveExistingProducts removes.
  row Upgrade "^\Q$upgrade_code\E\t\t\Q$version\E\t" "versions below $version are upgraded"
  row InstallExecuteSequence "^RemoveExistingProducts\t" "RemoveExistingProducts"
  files="$(table File | cut -f 3 | LC_ALL=C sort | tr '\n' ' ')"
  [ "$files" = "Corvelin.exe LICENSE.txt README.txt " ] && pass "files $files" || fail "files: $files"
  summary="$(msiinfo suminfo "$msi")"
  grep -q '^Template: Intel;1033' <<<"$summary" && pass "a 32-bit (Intel) package" ||
    fail "summary template: $(grep Template <<<"$summary")"
  (cd "$tmp" && msiextract "$msi" >/dev/null) || fail "msiextract failed"
  packed="$(find "$tmp" -name Corvelin.exe | head -n 1)"
  if [ -n "$packed" ] && cmp -s "$packed" "$exe"; then pass "the packed Corvelin.exe is the tested build's"
  else fail "the packed Corvelin.exe differs from $exe"; fi
  finish
fi

# --- Under Wine: a scratch prefix, and a scratch home: Wine's menu builder
# writes Linux menu entries for the shortcut there, and, as Wine's own
# business, keeps them after the uninstall. ---
needs wine wine
needs xvfb-run xvfb
needs xdotool xdotool
export USER="${USER:-$(id -un)}"
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/.local/share" XDG_CONFIG_HOME="$tmp/home/.config"
mkdir -p "$HOME"
prefix="$tmp/prefix"
"$root/tools/wine-prefix.sh" "$prefix"
wine_run() { "$root/tools/wine-run.sh" --prefix "$prefix" "$@"; }
windows_path() { echo "Z:$(realpath "$1" | tr / '\\')"; }
program_dir="$prefix/drive_c/Program Files (x86)/Corvelin"
shortcuts=("$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Corvelin.lnk"
           "$prefix/drive_c/users/$USER/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Corvelin.lnk")
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
products_key='HKLM\Software\Classes\Installer\Products'

install() {
  if wine_run msiexec /i "$(windows_path "$msi")" /qn; then pass "msiexec /i /qn"
  else fail "msiexec /i /qn failed ($?)"; return 1; fi
}

if [ "$mode" = start ]; then
  # The window needs a screen: this script again, under Xvfb.
  if [ -z "${CORVELIN_MSI_SCREEN:-}" ]; then
    export CORVELIN_MSI_SCREEN=1
    trap - EXIT
    cleanup
    exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$@"
  fi
  install || finish
  installed="$program_dir/Corvelin.exe"
  wine_run "$installed" >"$tmp/program.out" 2>&1 &
  pid=$!
  # 32-bit programs may run through an emulator (tools/wine32.sh); give them
  # time.
  xid="$(timeout 120 xdotool search --sync --onlyvisible --name '^Corvelin$' 2>/dev/null | head -n 1)"
  if [ -z "$xid" ]; then
    fail "no window titled Corvelin appeared within 120 s"
    kill "$pid" 2>/dev/null
    sed 's/^/  | /' "$tmp/program.out"
    finish
  fi
  pass "the installed program shows its window"
  sleep 1
  xdotool key Escape
  for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    fail "the program is still running 30 s after Esc"
    kill "$pid" 2>/dev/null
  else
    rc=0
    wait "$pid" || rc=$?
    [ $rc -eq 0 ] && pass "Esc ends it with exit code 0" || fail "exit code $rc after Esc"
  fi
  finish
fi

[ "$mode" = install ] || { echo "msi.sh: unknown mode $mode" >&2; exit 2; }

install || finish
for f in Corvelin.exe README.txt LICENSE.txt; do
  [ -f "$program_dir/$f" ] && pass "installed $f" || fail "$f is not in $program_dir"
done
cmp -s "$program_dir/Corvelin.exe" "$exe" && pass "the installed Corvelin.exe is the tested build's" ||
  fail "the installed Corvelin.exe differs from $exe"
# The shortcut: in the common Programs folder on Windows; Wine resolves a
# per-machine ProgramMenuFolder to the user's.
shortcut=""
for f in "${shortcuts[@]}"; do [ -f "$f" ] && shortcut="$f"; done
if [ -n "$shortcut" ]; then
  pass "Start-menu shortcut: ${shortcut#"$prefix/"}"
  link="$(tr -d '\000' <"$shortcut")"
  [[ "$link" == *'C:\Program Files (x86)\Corvelin\Corvelin.exe'* ]] &&
    pass "the shortcut leads to the installed Corvelin.exe" || fail "the shortcut does not name the installed program"
  [[ "$link" == *'\Corvelin.ico'* ]] && pass "the shortcut has the program icon" || fail "the shortcut has no icon"
else fail "no Corvelin.lnk in the Start menu's Programs folder"; fi

entry="$(wine_run reg query "$uninstall_key" /s /reg:32 2>/dev/null | tr -d '\r')"
arp="$(awk -v RS= '/DisplayName[ \t]+REG_SZ[ \t]+Corvelin/' <<<"$entry")"
if [ -n "$arp" ]; then
  pass "Add/Remove Programs entry"
  for pattern in "DisplayVersion[[:space:]]+REG_SZ[[:space:]]+$version\$" \
                 'Publisher[[:space:]]+REG_SZ[[:space:]]+The Corvelin developers$' \
                 'UninstallString[[:space:]]+REG_EXPAND_SZ[[:space:]]+MsiExec.exe /X\{'; do
    grep -qE "$pattern" <<<"$arp" && pass "entry: $pattern" || fail "entry lacks $pattern"
  done
else
  fail "no Add/Remove Programs entry named Corvelin"
  echo "$entry" | sed 's/^/  | /'
fi
# Add/Remove Programs shows a Windows Installer product's icon from its
# ProductIcon: the program's icon, kept by the installer.
products="$(wine_run reg query "$products_key" /s 2>/dev/null | tr -d '\r')"
icon="$(awk -v RS= '/ProductName[ \t]+REG_SZ[ \t]+Corvelin/' <<<"$products" |
        sed -n 's/^ *ProductIcon[[:space:]]*REG_SZ[[:space:]]*//p')"
icon_file="$prefix/drive_c/$(sed 's/^[Cc]:\\//; s/\\/\//g' <<<"$icon")"
if [ -n "$icon" ] && cmp -s "$icon_file" "$root/assets/corvelin.ico"; then
  pass "Add/Remove Programs icon: $icon, the program's icon"
else fail "no product icon, or not the program's: '$icon'"; fi

if wine_run msiexec /x "$(windows_path "$msi")" /qn; then pass "msiexec /x /qn"
else fail "msiexec /x /qn failed ($?)"; fi
[ -e "$program_dir" ] && fail "left behind: $(find "$program_dir" | tr '\n' ' ')" || pass "the program folder is gone"
for f in "${shortcuts[@]}"; do [ -e "$f" ] && fail "left behind: ${f#"$prefix/"}"; done
[ -n "$shortcut" ] && [ ! -e "$shortcut" ] && pass "the shortcut is gone"
[ -n "$icon" ] && { [ -e "$icon_file" ] && fail "the product icon is left behind" || pass "the product icon is gone"; }
products="$(wine_run reg query "$products_key" /s 2>/dev/null | tr -d '\r')"
grep -qE 'ProductName[[:space:]]+REG_SZ[[:space:]]+Corvelin' <<<"$products" &&
  fail "the installer's product record is left behind" || pass "the installer's product record is gone"
entry="$(wine_run reg query "$uninstall_key" /s /reg:32 2>/dev/null | tr -d '\r')"
grep -qE 'DisplayName[[:space:]]+REG_SZ[[:space:]]+Corvelin' <<<"$entry" &&
  fail "the Add/Remove Programs entry is left behind" || pass "the Add/Remove Programs entry is gone"
if wine_run reg query 'HKLM\Software\Corvelin' /reg:32 >/dev/null 2>&1; then
  fail "the key HKLM\\Software\\Corvelin is left behind"
else pass "no registry key of Corvelin left"; fi

# A newer version from the same recipe replaces this one (same UpgradeCode):
# one entry, the newer version's, and its uninstall leaves nothing.
needs wixl wixl
needs msiextract msitools
IFS=. read -r major minor patch <<<"$version"
newer="$major.$minor.$((patch + 1))"
mkdir -p "$tmp/files"
(cd "$tmp/files" && msiextract "$msi" >/dev/null 2>&1)
packed="$(cd "$tmp" && dirname "$(find files -name Corvelin.exe | head -n 1)")"
cp "$root/assets/corvelin.ico" "$tmp/"
# wixl takes the files' paths relative to where it runs.
if ! (cd "$tmp" && wixl --arch x86 -D Version="$newer" -D ExeFile="$packed/Corvelin.exe" \
     -D ReadmeFile="$packed/README.txt" -D LicenseFile="$packed/LICENSE.txt" \
     -D IconFile=corvelin.ico -o newer.msi "$root/packaging/windows/corvelin.wxs") 2>"$tmp/wixl.err"; then
  fail "wixl cannot build version $newer: $(cat "$tmp/wixl.err")"
  finish
fi
install
if wine_run msiexec /i "$(windows_path "$tmp/newer.msi")" /qn; then pass "msiexec /i of version $newer"
else fail "msiexec /i of version $newer failed"; fi
entry="$(wine_run reg query "$uninstall_key" /s /reg:32 2>/dev/null | tr -d '\r')"
count="$(grep -cE 'DisplayName[[:space:]]+REG_SZ[[:space:]]+Corvelin$' <<<"$entry")"
[ "$count" = 1 ] && pass "one Add/Remove Programs entry after the upgrade" || fail "$count entries after the upgrade"
grep -qE "DisplayVersion[[:space:]]+REG_SZ[[:space:]]+$newer\$" <<<"$entry" &&
  pass "it is version $newer's" || fail "no entry of version $newer"
[ -f "$program_dir/Corvelin.exe" ] && pass "the program is installed" || fail "no program after the upgrade"
if wine_run msiexec /x "$(windows_path "$tmp/newer.msi")" /qn; then pass "msiexec /x of version $newer"
else fail "msiexec /x of version $newer failed"; fi
[ -e "$program_dir" ] && fail "left behind after the upgrade's uninstall: $(find "$program_dir" | tr '\n' ' ')" ||
  pass "nothing left after the upgrade's uninstall"
entry="$(wine_run reg query "$uninstall_key" /s /reg:32 2>/dev/null | tr -d '\r')"
grep -qE 'DisplayName[[:space:]]+REG_SZ[[:space:]]+Corvelin' <<<"$entry" &&
  fail "an Add/Remove Programs entry is left behind" || pass "no Add/Remove Programs entry left"
finish
