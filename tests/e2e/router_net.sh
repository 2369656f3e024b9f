#!/usr/bin/env bash
# A home network behind a router with NAT, and the internet beyond it, in
# network namespaces of their own, with a real port-forwarding daemon on the
# router. Nothing here touches the machine's own network.
#
#   router_net.sh up TAG DIR [upnp]   makes TAG-home, TAG-router, TAG-net; DIR
#                              holds the daemon's files; the router speaks PCP,
#                              NAT-PMP and UPnP IGD, with upnp UPnP IGD only
#   router_net.sh forwards TAG  prints the router's forwarding rules
#   router_net.sh down TAG DIR removes them again (never fails)
#
# home 192.168.77.2 -- 192.168.77.1 router 11.22.33.1 -- 11.22.33.2 internet
set -u
action=$1 tag=$2 dir=$3 only=${4:-}
home=$tag-home router=$tag-router net=$tag-net
outside=11.22.33.1  # the router's outside address, as a provider would give it

down() {
    if [ -f "$dir/miniupnpd.pid" ]; then kill "$(cat "$dir/miniupnpd.pid")" 2>/dev/null; fi
    for ns in "$home" "$router" "$net"; do ip netns del "$ns" 2>/dev/null; done
    return 0
}

if [ "$action" = down ]; then
    down
    exit 0
fi
if [ "$action" = forwards ]; then
    ip netns exec "$router" nft list chain inet filter prerouting_miniupnpd
    exit
fi

down  # what a killed run of the same tag may have left
set -e
trap 'down' ERR
mkdir -p "$dir"
for ns in "$home" "$router" "$net"; do ip netns add "$ns"; done
for ns in "$home" "$router" "$net"; do ip -n "$ns" link set lo up; done

# The two cables: home to the router's inside, the router's outside to the internet.
ip -n "$home" link add h0 type veth peer name r0 netns "$router"
ip -n "$router" link add r1 type veth peer name i0 netns "$net"
ip -n "$home" addr add 192.168.77.2/24 dev h0
ip -n "$router" addr add 192.168.77.1/24 dev r0
ip -n "$router" addr add $outside/24 dev r1
ip -n "$net" addr add 11.22.33.2/24 dev i0
for pair in "$home h0" "$router r0" "$router r1" "$net i0"; do
    set -- $pair
    ip -n "$1" link set "$2" up
done
ip -n "$home" route add default via 192.168.77.1
ip netns exec "$router" sysctl -q -w net.ipv4.ip_forward=1

# NAT out, nothing in unless the daemon forwards it.
ip netns exec "$router" nft -f - <<NFT
table inet filter {
    chain forward {
        type filter hook forward priority 0; policy drop;
        ct state established,related accept
        iifname "r0" oifname "r1" accept
        jump miniupnpd
    }
    chain miniupnpd {
    }
    chain prerouting {
        type nat hook prerouting priority -100; policy accept;
        jump prerouting_miniupnpd
    }
    chain postrouting {
        type nat hook postrouting priority 100; policy accept;
        jump postrouting_miniupnpd
        oifname "r1" masquerade
    }
    chain prerouting_miniupnpd {
    }
    chain postrouting_miniupnpd {
    }
}
NFT

# The daemon answers PCP and NAT-PMP on the one port 5351, both switched by
# enable_natpmp; PCP grants leases between min_lifetime and max_lifetime.
cat > "$dir/miniupnpd.conf" <<CONF
ext_ifname=r1
listening_ip=r0
port=0
enable_natpmp=$([ "$only" = upnp ] && echo no || echo yes)
min_lifetime=120
max_lifetime=86400
enable_upnp=yes
secure_mode=yes
system_uptime=no
uuid=8a9f3c2e-5d1b-4e7a-9c36-2f4b8d0e1a57
upnp_table_name=filter
upnp_nat_table_name=filter
upnp_forward_chain=miniupnpd
upnp_nat_chain=prerouting_miniupnpd
upnp_nat_postrouting_chain=postrouting_miniupnpd
allow 1024-65535 192.168.77.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
CONF
ip netns exec "$router" miniupnpd -f "$dir/miniupnpd.conf" -P "$dir/miniupnpd.pid" -d \
    >"$dir/miniupnpd.log" 2>&1 &
# Ready once it has its pid file and listens: for NAT-PMP, and for UPnP's HTTP.
for _ in $(seq 1 100); do
    if [ -s "$dir/miniupnpd.pid" ] && ip netns exec "$router" ss -Htln | grep -q . &&
        { [ "$only" = upnp ] || ip netns exec "$router" ss -uln | grep -q ':5351 '; }; then exit 0; fi
    sleep 0.05
done
echo "miniupnpd did not start:" >&2
cat "$dir/miniupnpd.log" >&2
down
exit 1
