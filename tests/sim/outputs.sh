#!/usr/bin/env bash
# The simulator's outputs where they cannot be written, and its text where
# fonts are missing. Each case runs corvelin-sim and checks the exit code, the
# one line on stderr and what was left on disk.
#
#   outputs.sh CORVELIN-SIM WORKDIR
set -u
sim=${1:?usage: outputs.sh CORVELIN-SIM WORKDIR}
work=${2:?usage: outputs.sh CORVELIN-SIM WORKDIR}
info="$(cd "$(dirname "$0")" && pwd)/output_info.py"
rm -rf "$work"
mkdir -p "$work/dir"
cd "$work" || exit 1

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# name | expected exit code | extended regex the whole of stderr must match | options
# A 6-pixel-wide screen leaves the window a client area 0 pixels wide.
cases=(
  "gif to /dev/full|1|^corvelin-sim: cannot write '/dev/full': No space left on device$|--ms 100 --gif /dev/full"
  "png to /dev/full|1|^corvelin-sim: cannot write '/dev/full': No space left on device$|--ms 100 --png /dev/full"
  "trace to /dev/full|1|^corvelin-sim: cannot write the trace to '/dev/full': No space left on device; the trace stops here$|--ms 100 --trace /dev/full"
  "gif to a directory|1|^corvelin-sim: cannot write 'dir': Is a directory$|--ms 100 --gif dir"
  "png to a directory|1|^corvelin-sim: cannot write 'dir': Is a directory$|--ms 100 --png dir"
  "trace to a directory|1|^corvelin-sim: cannot write the trace to 'dir': Is a directory$|--ms 100 --trace dir"
  "trace to a missing folder|1|^corvelin-sim: cannot write the trace to 'missing/t': No such file or directory$|--ms 100 --trace missing/t"
  "gif of a 0-wide area|1|^corvelin-sim: 'zero.gif': the window's client area is 0 x [0-9]+ pixels, so there is nothing to record$|--ms 500 --screen 6x1080 --gif zero.gif"
  "png of a 0-wide area|1|^corvelin-sim: 'zero.png': the window's client area is 0 x [0-9]+ pixels, so there is no picture to take$|--ms 500 --max-width 1 --png zero.png"
  "two outputs to standard output|2|^corvelin-sim: only one of --trace, --png and --gif can write to standard output|--ms 100 --png - --gif -"
  # Checked before the run: a day of virtual time is never simulated.
  "unwritable png before a long run|1|^corvelin-sim: cannot write 'missing/a.png': No such file or directory$|--ms 86400000 --png missing/a.png"
  "unwritable gif before a long run|1|^corvelin-sim: cannot write 'missing/a.gif': No such file or directory$|--ms 86400000 --gif missing/a.gif"
)

for entry in "${cases[@]}"; do
  IFS='|' read -r name want pattern options <<<"$entry"
  # shellcheck disable=SC2086
  timeout 60 "$sim" $options >"$work/out" 2>"$work/err"
  code=$?
  err=$(cat "$work/err")
  if [ "$code" -ne "$want" ]; then
    fail "$name: exit code $code, expected $want ($err)"
  elif ! grep -Eq "$pattern" <<<"$err" || { [ "$want" -ne 2 ] && [ "$(wc -l <"$work/err")" -ne 1 ]; }; then
    fail "$name: stderr is '$err'"
  else
    echo "ok: $name: $err" | head -n 1
  fi
done
for f in zero.gif zero.png; do
  if [ -s "$f" ]; then fail "$f: a picture was written for an empty area"; fi
done

# Two outputs that name one file, however they spell it, are refused before
# anything is opened: the file that was there keeps its content, and none is
# created. Names that only look alike are not refused.
touch same.out
ln same.out hard.out
ln -s same.out link.out
ln -s fresh.out dangling.out
ln -s dir dir.link
echo old >old1.out
echo old >old2.out
# name | expected exit code | the two options named (none for exit 0) | options
same_cases=(
  "one name twice|2|--trace 'same.out' and --gif 'same.out'|--gif same.out --trace same.out"
  "a symbolic link and its target|2|--trace 'same.out' and --gif 'link.out'|--gif link.out --trace same.out"
  "a hard link and its target|2|--png 'hard.out' and --gif 'same.out'|--gif same.out --png hard.out"
  "two spellings of one name|2|--png './same.out' and --gif 'dir/../same.out'|--png ./same.out --gif dir/../same.out"
  "a new file, twice|2|--trace 'fresh.out' and --png '$work/fresh.out'|--trace fresh.out --png $work/fresh.out"
  "a dangling link and the new file it leads to|2|--trace 'fresh.out' and --gif 'dangling.out'|--gif dangling.out --trace fresh.out"
  "a new file through a linked folder|2|--trace 'dir.link/new.out' and --gif 'dir/new.out'|--gif dir/new.out --trace dir.link/new.out"
  "standard output and /dev/stdout|2|--trace '-' \\(standard output\\) and --png '/dev/stdout'|--png /dev/stdout --trace -"
  "standard output and the file it goes to|2|--trace '-' \\(standard output\\) and --gif 'stdout.out'|--trace - --gif stdout.out"
  "three new files in one folder|0||--trace fresh.trace --png fresh.png --gif fresh.gif"
  "new files of one name in two folders|0||--trace dir/twin.out --gif twin.out"
  "two files already there in one folder|0||--png old1.out --gif old2.out"
  "standard output and another file|0||--trace - --gif other.gif"
  "a dangling link and another new file|0||--gif dangling.out --trace dangling.trace"
)
for entry in "${same_cases[@]}"; do
  IFS='|' read -r name want options_named options <<<"$entry"
  echo kept >same.out
  echo kept-too >stdout.out
  rm -f fresh.out dir/new.out
  # shellcheck disable=SC2086
  timeout 60 "$sim" --ms 100 $options >>stdout.out 2>"$work/err"
  code=$?
  first=$(head -n 1 "$work/err")
  if [ "$code" -ne "$want" ]; then
    fail "same file, $name: exit code $code, expected $want ($first)"
  elif [ "$want" -eq 2 ] && ! grep -Eq "^corvelin-sim: $options_named are the same file" <<<"$first"; then
    fail "same file, $name: stderr starts '$first'"
  elif [ "$want" -eq 2 ] && ! sed -n 2p "$work/err" | grep -q '^usage: corvelin-sim'; then
    fail "same file, $name: no usage after the message"
  elif [ "$want" -eq 2 ] && { [ "$(cat same.out)" != kept ] || [ -e fresh.out ] || [ -e dir/new.out ] ||
    [ "$(cat stdout.out)" != kept-too ]; }; then
    fail "same file, $name: a file was written or created before the refusal"
  else
    echo "ok: same file, $name: exit code $code ${first:+($first)}"
  fi
done

# A run that takes no time has pictures all the same: the window as first
# shown, one frame of it recorded, the same as the PNG.
timeout 60 "$sim" --ms 0 --png zero-ms.png --gif zero-ms.gif 2>"$work/err"
code=$?
if [ "$code" -ne 0 ]; then
  fail "pictures of a run of 0 ms: exit code $code ($(cat "$work/err"))"
elif [ "$(python3 "$info" frames zero-ms.gif)" != 1 ]; then
  fail "the recording of a run of 0 ms is not one whole frame"
elif ! python3 "$info" same zero-ms.gif zero-ms.png; then
  fail "the recording of a run of 0 ms does not show what its PNG shows"
else
  echo "ok: pictures of a run of 0 ms"
fi

# Standard output closed: the trace cannot be written there.
"$sim" --ms 100 --trace - >&- 2>"$work/err"
code=$?
if [ "$code" -eq 1 ] && grep -q "standard output" "$work/err"; then
  echo "ok: trace to a closed standard output: $(cat "$work/err")"
else
  fail "trace to a closed standard output: exit code $code, stderr '$(cat "$work/err")'"
fi

# '-' is standard output for each output alike.
"$sim" --ms 200 --gif - >"$work/stdout.gif" 2>"$work/err" &&
  [ "$(head -c 6 "$work/stdout.gif")" = GIF89a ] &&
  "$sim" --ms 200 --png - | head -c 8 | od -An -tx1 | grep -q '89 50 4e 47' ||
  fail "'-' as standard output for --gif and --png"

# A trace through a FIFO: with a reader it is whole and the same as in a file;
# with none the run is not held up, and the trace stops with one line once
# the backlog is full.
mkfifo "$work/read.fifo" "$work/unread.fifo"
"$sim" --ms 3000 --trace "$work/file.trace" || fail "trace to a file"
cat "$work/read.fifo" >"$work/fifo.trace" &
reader=$!
"$sim" --ms 3000 --trace "$work/read.fifo" 2>"$work/err" || fail "trace to a read FIFO: $(cat "$work/err")"
wait "$reader"
if cmp -s "$work/file.trace" "$work/fifo.trace"; then echo "ok: trace through a FIFO with a reader"
else fail "the trace through a FIFO differs from the one in a file"; fi
timeout 120 "$sim" --ms 120000 --trace "$work/unread.fifo" 2>"$work/err"
code=$?
if [ "$code" -eq 1 ] && [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q "not keeping up" "$work/err"; then
  echo "ok: trace to a FIFO nobody reads: $(cat "$work/err")"
else
  fail "trace to a FIFO nobody reads: exit code $code, stderr '$(cat "$work/err")'"
fi

# Fonts. The instruction text is red; count its pixels in the PNG (the
# pictures hold a few red pixels of their own).
red_pixels() {
  python3 - "$1" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
pos, idat, w = 8, b'', 0
while pos < len(data):
    n, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b'IHDR': w, h = struct.unpack('>II', body[:8])
    if kind == b'IDAT': idat += body
    pos += 12 + n
raw = zlib.decompress(idat)
stride = 1 + 3 * w
print(sum(1 for y in range(h) for x in range(w)
          if raw[y*stride+1+3*x] > 200 and raw[y*stride+2+3*x] < 80 and raw[y*stride+3+3*x] < 80))
PY
}
cjk_dir=$(fc-list :lang=zh file 2>/dev/null | head -n 1 | sed 's/:.*//' | xargs -r dirname)
latin_dir=$(fc-list :family="DejaVu Sans" file 2>/dev/null | head -n 1 | sed 's/:.*//' | xargs -r dirname)
make_config() {  # name dirs... ; a fontconfig set-up of only these folders
  local conf="$work/$1.conf"
  shift
  {
    echo '<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "fonts.dtd"><fontconfig>'
    for d in "$@"; do echo "<dir>$d</dir>"; done
    echo "<cachedir>$work/fc-cache</cachedir>"
    # The default family is a Latin font, whatever the language asks for:
    # only the fonts' own character maps can find the Chinese glyphs.
    echo '<match><edit name="family" mode="prepend" binding="strong"><string>DejaVu Sans</string></edit></match>'
    echo '</fontconfig>'
  } >"$conf"
  echo "$conf"
}
message="no font with Chinese characters was found; install fonts-wqy-microhei or another CJK font"
if [ -z "$cjk_dir" ] || [ -z "$latin_dir" ]; then
  echo "SKIP: fonts: needs a Chinese font and DejaVu Sans installed"
else
  mkdir -p "$work/nofonts"
  # name | fontconfig folders | message expected | red text expected
  # The mixed set-up must draw the very glyphs of the Chinese font alone: as
  # many red pixels (a Latin font's boxes for missing glyphs would differ).
  font_cases=(
    "only Latin fonts|$latin_dir|yes|no"
    "no fonts at all|$work/nofonts|yes|no"
    "only a Chinese font|$cjk_dir|no|yes"
    "Latin default with a Chinese font installed|$latin_dir $cjk_dir|no|same"
  )
  chinese_red=
  for entry in "${font_cases[@]}"; do
    IFS='|' read -r name dirs want_message want_red <<<"$entry"
    # shellcheck disable=SC2086
    conf=$(make_config "fonts-${name// /-}" $dirs)
    FONTCONFIG_FILE="$conf" "$sim" --ms 100 --png "$work/font.png" 2>"$work/err"
    code=$?
    said=$(grep -c "$message" "$work/err")
    red=$(red_pixels "$work/font.png")
    if [ "$code" -ne 0 ]; then
      fail "fonts, $name: exit code $code"
    elif { [ "$want_message" = yes ] && [ "$said" -ne 1 ]; } || { [ "$want_message" = no ] && [ "$said" -ne 0 ]; }; then
      fail "fonts, $name: the message appears $said times: $(cat "$work/err")"
    elif { [ "$want_red" = yes ] && [ "$red" -lt 500 ]; } || { [ "$want_red" = no ] && [ "$red" -gt 100 ]; } ||
      { [ "$want_red" = same ] && [ "$red" != "$chinese_red" ]; }; then
      fail "fonts, $name: $red red text pixels (the Chinese font alone: $chinese_red)"
    else
      echo "ok: fonts, $name: message $said time(s), $red red text pixels"
      [ "$want_red" = yes ] && chinese_red=$red
    fi
  done
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
