#!/usr/bin/env bash
# Checks of the Debian package, run by CTest: package_test.sh CHECK BUILD_DIR WORK_DIR VERSION.
# "build" makes the package into WORK_DIR and unpacks it into WORK_DIR/root; every other
# check reads that package and that tree.
set -euo pipefail
check=$1 build_dir=$2 work=$3 version=$4
source_dir=$(cd "$(dirname "$0")/.." && pwd)
deb=$work/qb7140_${version}_amd64.deb
root=$work/root
programs=(qbscript qb7140-test qb7140-kilnmark)
icons=(qb7140-test qb7140-kilnmark)
icon_sizes=(16 24 32 48 64 128 256)

fail() { echo "package_test: $*" >&2; exit 1; }

case $check in
build)
  rm -rf "$work"
  mkdir -p "$work"
  "${QB_CPACK:-cpack}" --config "$build_dir/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
  [ -f "$deb" ] || fail "cpack made no $deb"
  dpkg -x "$deb" "$root"
  ;;
contents)
  listing=$(dpkg-deb --contents "$deb")
  expected=(
    usr/bin/qbscript usr/bin/qb7140-test usr/bin/qb7140-kilnmark
    usr/share/applications/qb7140-test.desktop usr/share/applications/qb7140-kilnmark.desktop
    usr/share/man/man1/qbscript.1.gz usr/share/man/man1/qb7140-test.1.gz
    usr/share/man/man1/qb7140-kilnmark.1.gz
    usr/share/doc/qb7140/copyright usr/share/doc/qb7140/changelog.gz usr/share/doc/qb7140/README.md
  )
  for icon in "${icons[@]}"; do
    for size in "${icon_sizes[@]}"; do
      expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$icon.png")
    done
    expected+=("usr/share/icons/hicolor/scalable/apps/$icon.svg")
  done
  missing=0
  for path in "${expected[@]}"; do
    grep -q " \./$path\$" <<<"$listing" || { echo "missing: /$path"; missing=1; }
  done
  # Nothing of the build tree's names may reach the system's command path.
  if grep -qE ' \./usr/bin/(test|Kilnmark)$' <<<"$listing"; then
    echo "a program is installed under its build-tree name"; missing=1
  fi
  [ $missing -eq 0 ] || { echo "$listing"; fail "the package lacks files"; }
  info=$(dpkg-deb --field "$deb" Package Version Depends)
  grep -qx "Package: qb7140" <<<"$info" || fail "package name: $info"
  grep -qx "Version: $version" <<<"$info" || fail "version: $info"
  for dep in libwxgtk3.2 libpq5 fonts-liberation fonts-arphic-uming; do
    grep -q "$dep" <<<"$info" || fail "no dependency on $dep: $info"
  done
  # The PostgreSQL client library is loaded when a ledger names a server, not at every start.
  for program in "${programs[@]}"; do
    if readelf -d "$root/usr/bin/$program" | grep -q 'NEEDED.*libpq'; then
      fail "$program loads the PostgreSQL client library at start"
    fi
  done
  ;;
lintian)
  # Exits non-zero on any error tag; warnings are printed for the reader.
  lintian --fail-on error "$deb"
  ;;
desktop)
  for entry in "$root"/usr/share/applications/*.desktop; do
    desktop-file-validate "$entry"
    for key in Name Comment Icon Categories Exec; do
      grep -q "^$key=" "$entry" || fail "$entry has no $key"
    done
    grep -qx "Terminal=false" "$entry" || fail "$entry has no Terminal=false"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no icon $icon"
    program=$(sed -n 's/^Exec=//p' "$entry")
    [ -x "$root/usr/bin/$program" ] || fail "$entry starts $program, which is not installed"
  done
  ;;
icons)
  # Every size is a whole PNG of that size (each chunk's checksum, the image data inflating to
  # its rows) and the scalable icon is an SVG document.
  for icon in "${icons[@]}"; do
    for size in "${icon_sizes[@]}"; do
      png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
      python3 - "$png" "$size" <<'PY' || fail "$png is no valid $size x $size PNG"
import struct, sys, zlib
path, size = sys.argv[1], int(sys.argv[2])
data = open(path, 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n', 'signature'
pos, idat, header = 8, b'', None
while pos < len(data):
    length, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    (crc,) = struct.unpack('>I', data[pos + 8 + length:pos + 12 + length])
    assert zlib.crc32(kind + body) == crc, 'checksum of %s' % kind
    if kind == b'IHDR':
        header = struct.unpack('>IIBBBBB', body)
    elif kind == b'IDAT':
        idat += body
    pos += 12 + length
    if kind == b'IEND':
        break
width, height, depth, colour = header[:4]
assert (width, height) == (size, size), 'size %d x %d' % (width, height)
assert (depth, colour) == (8, 6), 'not 8-bit RGBA'
assert len(zlib.decompress(idat)) == height * (1 + 4 * width), 'image data'
PY
    done
    svg=$root/usr/share/icons/hicolor/scalable/apps/$icon.svg
    python3 -c 'import sys, xml.etree.ElementTree as t
assert t.parse(sys.argv[1]).getroot().tag == "{http://www.w3.org/2000/svg}svg"' "$svg" ||
      fail "$svg is no SVG document"
  done
  ;;
examples)
  # Every example of the source tree is installed as it is, and an end-to-end script uses it.
  for example in "$source_dir"/packaging/examples/*; do
    name=$(basename "$example")
    installed=$root/usr/share/doc/qb7140/examples/$name
    cmp -s "$example" "$installed" || fail "examples/$name is not installed as it is"
    grep -lqE "^# file: packaging/examples/$name " "$source_dir"/hosts/script/tests/example_*.qbs ||
      fail "no end-to-end script uses examples/$name"
  done
  cmp -s "$source_dir/README.md" "$root/usr/share/doc/qb7140/README.md" || fail "README.md differs"
  ;;
run)
  home=$work/home
  rm -rf "$home"
  mkdir -p "$home"
  export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_STATE_HOME=$home/.local/state
  for program in "${programs[@]}"; do
    out=$("$root/usr/bin/$program" --version)
    [ "$out" = "$program $version" ] || fail "$program --version printed '$out'"
  done
  out=$(printf 'start test\nclick 1003\nclick 1019\nclose\n' |
    "$root/usr/bin/qbscript" --virtual-clock) || fail "the script failed: $out"
  for line in "1001| OPEN COM3 port Successfully!" "1002| idProduct: 0x7140"; do
    grep -qxF "$line" <<<"$out" || { echo "$out"; fail "no line '$line'"; }
  done
  [ -f "$XDG_STATE_HOME/qb7140/COM3.eeprom" ] || fail "the emulated chip kept no EEPROM file"
  # Messages name the program as it was called, here through a link of another name.
  mkdir -p "$XDG_CONFIG_HOME/qb7140"
  printf '[devices]\nCOM7 = %s/missing-tty\n' "$home" >"$XDG_CONFIG_HOME/qb7140/devices.ini"
  ln -s "$root/usr/bin/qbscript" "$home/line-tool"
  err=$(printf 'start test\nselect 1005 COM7\nclick 1003\nclose\n' |
    QB7140_SYSFS_ROOT=$home/sys QB7140_DEV_ROOT=$home/dev "$home/line-tool" 2>&1 >/dev/null)
  grep -q "^line-tool: COM7 ($home/missing-tty): cannot open: " <<<"$err" ||
    fail "the failure does not name the program as called: $err"
  rm -f "$XDG_CONFIG_HOME/qb7140/devices.ini"
  ;;
man)
  for program in "${programs[@]}"; do
    page=$root/usr/share/man/man1/$program.1.gz
    [ -f "$page" ] || fail "no manual page for $program"
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page: $warnings"
    # Every option the program names in its help has its entry in the page.
    text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
    for option in $("$root/usr/bin/$program" --help | grep -oE '^  --[a-z-]+'); do
      grep -qe "$option" <<<"$text" || fail "$page does not document $option"
    done
  done
  ;;
*)
  fail "unknown check $check"
  ;;
esac
