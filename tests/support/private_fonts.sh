# Sourced by the tests that starve the program of memory or descriptors.
#
# fontconfig, refused memory or a descriptor while it reads its caches,
# scans the font folders instead, cannot open the fonts either, and records
# the folders as empty in the first cache folder it can write: as root, the
# system's. The program must not let that happen; should it regress, these
# tests must neither damage the machine's font cache nor miss it.
#
# private_fonts DIR: makes fontconfig read the system's configuration and
# caches as usual, but write any cache into DIR/cache, which it then also
# reads first; exports FONTCONFIG_FILE.
# font_count: how many fonts fontconfig finds that way.
private_fonts() {
  mkdir -p "$1/cache"
  cat >"$1/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <cachedir>$1/cache</cachedir>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
</fontconfig>
CONF
  export FONTCONFIG_FILE="$1/fonts.conf"
}
font_count() {
  fc-list 2>/dev/null | wc -l
}
