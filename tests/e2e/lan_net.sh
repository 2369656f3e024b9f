#!/usr/bin/env bash
# Two machines on one network, each in a network namespace of its own with its
# own message bus and mDNS daemon (the daemon in a private /run, so that the
# two never meet in the files they keep there). Nothing here touches the
# machine's own network or its own bus.
#
#   lan_net.sh up TAG DIR     makes TAG-a (10.77.0.1) and TAG-b (10.77.0.2) on one
#                             cable; DIR/a/bus and DIR/b/bus are their buses
#   lan_net.sh down TAG DIR   ends the daemons and removes it all (never fails)
set -u
action=$1 tag=$2 dir=$3

down() {
    for side in a b; do
        for daemon in avahi bus; do
            if [ -s "$dir/$side/$daemon.pid" ]; then kill "$(cat "$dir/$side/$daemon.pid")" 2>/dev/null; fi
        done
    done
    for side in a b; do ip netns del "$tag-$side" 2>/dev/null; done
    return 0
}

if [ "$action" = down ]; then
    down
    exit 0
fi

down  # what a killed run of the same tag may have left
# What a test killed outright left behind: nets named tl<pid> whose test has gone.
for left in /run/netns/tl*-a; do
    [ -e "$left" ] || continue
    other=$(basename "$left" -a)
    pid=${other#tl}
    case "$pid" in '' | *[!0-9]*) continue ;; esac
    if [ "$other" != "$tag" ] && [ ! -d "/proc/$pid" ]; then
        "$0" down "$other" "$(dirname "$dir")/$other"
        rm -rf "$(dirname "$dir")/$other"
    fi
done
set -e
trap 'down' ERR
ip netns add "$tag-a"
ip netns add "$tag-b"
ip -n "$tag-a" link set lo up
ip -n "$tag-b" link set lo up
ip -n "$tag-a" link add lan0 type veth peer name lan0 netns "$tag-b"
ip -n "$tag-a" addr add 10.77.0.1/24 dev lan0
ip -n "$tag-b" addr add 10.77.0.2/24 dev lan0
ip -n "$tag-a" link set lan0 up
ip -n "$tag-b" link set lan0 up

for side in a b; do
    mkdir -p "$dir/$side"
    # A bus open to everyone on this machine, for this test's programs only.
    cat > "$dir/$side/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$dir/$side/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
    cat > "$dir/$side/avahi.conf" <<CONF
[server]
host-name=$tag-$side
use-ipv4=yes
use-ipv6=no
allow-interfaces=lan0
enable-dbus=yes
ratelimit-interval-usec=0
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
CONF
    dbus-daemon --config-file="$dir/$side/bus.conf" --nofork --nopidfile >"$dir/$side/bus.log" 2>&1 &
    echo $! >"$dir/$side/bus.pid"
done
for side in a b; do
    for _ in $(seq 1 100); do [ -S "$dir/$side/bus" ] && break; sleep 0.05; done
    DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/$side/bus" ip netns exec "$tag-$side" \
        unshare --mount --propagation private sh -c \
        "mount -t tmpfs tmpfs /run && exec avahi-daemon --no-chroot --no-drop-root --no-rlimits -f $dir/$side/avahi.conf" \
        >"$dir/$side/avahi.log" 2>&1 &
    echo $! >"$dir/$side/avahi.pid"
done
# Ready once each daemon says on its bus that it runs (state 2).
for side in a b; do
    ready=no
    for _ in $(seq 1 200); do
        if dbus-send --bus="unix:path=$dir/$side/bus" --print-reply --dest=org.freedesktop.Avahi / \
            org.freedesktop.Avahi.Server.GetState 2>/dev/null | grep -q 'int32 2'; then
            ready=yes
            break
        fi
        sleep 0.05
    done
    if [ $ready = no ]; then
        echo "the mDNS daemon of $tag-$side did not start:" >&2
        cat "$dir/$side/avahi.log" "$dir/$side/bus.log" >&2
        down
        exit 1
    fi
done
