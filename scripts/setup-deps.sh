#!/usr/bin/env bash
# Installs the Debian 12 packages that building, playing and testing need, when
# any of them is missing: apt-get as root, through sudo otherwise.
set -euo pipefail
packages=(
  cmake g++ make pkg-config
  libsdl2-dev libx11-dev libpng-dev libgif-dev zlib1g-dev libcli11-dev console-data
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  libnatpmp-dev libminiupnpc-dev libsodium-dev libavahi-client-dev
  # The game for a browser, which the modem serves (scripts/build-web.sh).
  emscripten nodejs
)
if [ "${1:-}" = "--test" ]; then
  packages+=(xvfb xauth xdotool socat picocom telnet ser2net miniupnpd nftables iproute2 clang libclang-rt-14-dev sox python3)
  # Calls by invite code: the rendezvous and the relay, run by twist3.
  packages+=(python3-magic-wormhole-mailbox-server magic-wormhole-transit-relay)
  # The bench's key to changed picture in the window: X test key presses and X DAMAGE.
  packages+=(libxtst6 libxdamage1)
  # Players on the network: two hosts, each with its own bus and mDNS daemon.
  packages+=(avahi-daemon avahi-utils dbus libnss-mdns)
  # The installers' and packagers' checks: the package, its menu entry and metadata.
  packages+=(dpkg-dev lintian desktop-file-utils appstream man-db file)
  # The browser's game played in a headless browser, driven over its DevTools pipe.
  packages+=(chromium)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
# Another install may hold the package database for a while: wait for it.
lock=(-o DPkg::Lock::Timeout=600)
"${sudo[@]}" apt-get "${lock[@]}" update -q </dev/null
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "${lock[@]}" install -y -q "${missing[@]}" </dev/null
