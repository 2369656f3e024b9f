#!/usr/bin/env bash
# The Debian package as a player gets it: built by CPack from the already built
# tree, checked by lintian, unpacked into a scratch root, and played from there.
# Also the plain `cmake --install` layout under a scratch prefix.
#   package_test.sh BUILD_DIR VERSION
# Exit 77 (skipped) when the packaging tools are not installed.
set -euo pipefail
build=$1
version=$2
for tool in cpack dpkg-deb dpkg-shlibdeps lintian man; do
  command -v "$tool" >/dev/null || { echo "no $tool: skipped"; exit 77; }
done
scratch=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Waits (bounded) until FILE holds TEXT.
wait_for() {
  for _ in $(seq 400); do
    grep -qF -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "$1 never showed $2"
}

# One short headless session of the program at $1 with its own home: the
# graphics question is on the screen, SIGUSR1 takes a screenshot into the
# default folder, and the answer "n" ends the program with status 0.
play() {
  local program=$1 home=$scratch/home-$2
  mkdir -p "$home"
  rm -f "$scratch/keys" && mkfifo "$scratch/keys"
  env -u XDG_CONFIG_HOME HOME="$home" "$program" --headless --time-scale 50 --trace "$home/trace.jsonl" \
    <"$scratch/keys" >"$home/out.txt" 2>&1 &
  pid=$!
  exec 3>"$scratch/keys"
  wait_for "$home/trace.jsonl" "Do you have an EGA or VGA Graphics System"
  kill -USR1 "$pid"
  wait_for "$home/trace.jsonl" '"ev":"png"'
  printf 'n\r' >&3
  exec 3>&-
  local status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" -eq 0 ] || fail "$program ended with $status: $(cat "$home/out.txt")"
  local shot="$home/Pictures/Tank Duels/tankduels-0001.png"
  [ -s "$shot" ] || fail "no screenshot in the pictures folder: $(grep png "$home/trace.jsonl")"
  file "$shot" | grep -q "640 x 480" || fail "the screenshot is not the 640 x 480 picture of the screen"
}

# The package.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack"; }
deb=$(ls "$scratch"/out/tankduels_"$version"_*.deb)
dpkg-deb -f "$deb" Depends | grep -q "libsdl2" || fail "the dependencies were not worked out from the program"
for p in avahi-daemon libnss-mdns; do
  dpkg-deb -f "$deb" Recommends | grep -q "$p" || fail "the package does not recommend $p"
done
# No errors and no warnings. Left as notes (info): the .comment section that a
# plain strip keeps, and the hardening flags the project's own build does not set.
report=$(lintian --fail-on error,warning "$deb" 2>&1) || { echo "$report"; fail "lintian found errors or warnings"; }

root=$scratch/root
dpkg -x "$deb" "$root"
for f in usr/games/tankduels usr/share/games/tankduels/font-8x14.bin usr/share/applications/tankduels.desktop \
  usr/share/man/man6/tankduels.6.gz usr/share/metainfo/org.tankduels.TankDuels.metainfo.xml \
  usr/share/doc/tankduels/copyright usr/share/doc/tankduels/changelog.gz \
  usr/share/icons/hicolor/scalable/apps/tankduels.svg; do
  [ -e "$root/$f" ] || fail "the package lacks /$f"
done
for size in 16 32 48 64 128 256; do
  file "$root/usr/share/icons/hicolor/${size}x${size}/apps/tankduels.png" | grep -q "$size x $size" ||
    fail "the ${size}x${size} icon is not $size pixels square"
done
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$root/usr/share/man/man6/tankduels.6.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "the manual page has warnings: $warnings"

installed=$root/usr/games/tankduels
[ "$("$installed" --version)" = "tankduels $version" ] || fail "--version is not tankduels $version"
play "$installed" deb

# The phonebook in the configuration folder is the default one: a broken one
# there stops the program before anything starts.
mkdir -p "$scratch/home-book/.config/tankduels"
echo "not-a-phonebook-line" >"$scratch/home-book/.config/tankduels/phonebook"
status=0
env -u XDG_CONFIG_HOME HOME="$scratch/home-book" "$installed" --headless </dev/null >"$scratch/book.txt" 2>&1 || status=$?
[ "$status" -eq 2 ] && grep -q phonebook "$scratch/book.txt" || fail "the default phonebook was not read ($status)"

# Without its data the program says so instead of starting.
mv "$root/usr/share/games/tankduels" "$scratch/moved-data"
status=0
"$installed" --headless </dev/null >"$scratch/nodata.txt" 2>&1 || status=$?
[ "$status" -eq 1 ] && grep -q "font-8x14.bin" "$scratch/nodata.txt" || fail "no data: status $status"

# The plain install under another prefix: bin/ and share/tankduels/.
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
[ -e "$scratch/prefix/share/tankduels/font-8x14.bin" ] || fail "cmake --install left out the font"
[ ! -e "$scratch/prefix/share/doc/tankduels" ] || fail "cmake --install put in the package's own files"
play "$scratch/prefix/bin/tankduels" prefix
echo "package ok: $(basename "$deb")"
