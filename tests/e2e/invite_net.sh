#!/usr/bin/env bash
# Two players far apart, each behind a home router with NAT and, further out,
# behind a provider's carrier-grade NAT, with the internet ("pub") between
# them, all in network namespaces of their own. Every NAT box drops what comes
# from outside unless it belongs to a connection made from inside, as a
# router's firewall does. Nothing here touches the machine's own network.
#
#   invite_net.sh up TAG DIR LAYOUT [random]
#       LAYOUT cgnat   p1 - home1 - isp1 - pub - isp2 - home2 - p2
#              mapped  p1 - home1 (a public address, with a port-forwarding
#                      daemon) - pub - isp2 - home2 - p2
#              lan     p1 and p2 on home1's LAN, home1 - isp1 - pub
#       random: every NAT maps each connection to a port of its own at random
#       (masquerade random), as a symmetric NAT does
#   invite_net.sh down TAG DIR   removes them again (never fails)
#
# pub holds 198.51.100.1, where the mailbox server and the relay listen.
set -u
action=$1 tag=$2 dir=$3 layout=${4:-cgnat} random=${5:-}
all=(pub isp1 isp2 home1 home2 p1 p2)

down() {
    if [ -f "$dir/miniupnpd.pid" ]; then kill "$(cat "$dir/miniupnpd.pid")" 2>/dev/null; fi
    for ns in "${all[@]}"; do ip netns del "$tag-$ns" 2>/dev/null; done
    return 0
}
if [ "$action" = down ]; then
    down
    exit 0
fi

down
set -e
trap 'down' ERR
mkdir -p "$dir"
for ns in "${all[@]}"; do
    ip netns add "$tag-$ns"
    ip -n "$tag-$ns" link set lo up
done

# link NS1 IF1 ADDR1 NS2 IF2 ADDR2: a cable between two namespaces.
link() {
    ip -n "$tag-$1" link add "$2" type veth peer name "$5" netns "$tag-$4"
    ip -n "$tag-$1" addr add "$3" dev "$2"
    ip -n "$tag-$4" addr add "$6" dev "$5"
    ip -n "$tag-$1" link set "$2" up
    ip -n "$tag-$4" link set "$5" up
}
route() { ip -n "$tag-$1" route add default via "$2"; }
forwarding() { ip netns exec "$tag-$1" sysctl -q -w net.ipv4.ip_forward=1; }

# nat NS LAN WAN: masquerade out of WAN; from WAN only what answers the inside,
# and what the port-forwarding daemon lets in.
nat() {
    forwarding "$1"
    ip netns exec "$tag-$1" nft -f - <<NFT
table inet filter {
    chain forward {
        type filter hook forward priority 0; policy drop;
        ct state established,related accept
        iifname "$2" oifname "$3" accept
        iifname "$2" oifname "$2" accept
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
        oifname "$3" masquerade ${random:+random}
    }
    chain prerouting_miniupnpd {
    }
    chain postrouting_miniupnpd {
    }
}
NFT
}

forwarding pub
# The second provider and its customer, p2, in every layout.
link pub pub2 198.51.101.1/24 isp2 wan 198.51.101.2/24
route isp2 198.51.101.1
link isp2 lan 100.64.2.1/24 home2 wan 100.64.2.2/24
route home2 100.64.2.1
nat isp2 lan wan
nat home2 lan wan
# home1's LAN is a bridge, so that two players can sit on it.
ip -n "$tag-home1" link add lan type bridge
ip -n "$tag-home1" addr add 192.168.1.1/24 dev lan
ip -n "$tag-home1" link set lan up
ip -n "$tag-home1" link add p1 type veth peer name eth0 netns "$tag-p1"
ip -n "$tag-home1" link set p1 master lan up
ip -n "$tag-p1" addr add 192.168.1.2/24 dev eth0
ip -n "$tag-p1" link set eth0 up
route p1 192.168.1.1
if [ "$layout" = lan ]; then
    ip -n "$tag-home1" link add p2 type veth peer name eth0 netns "$tag-p2"
    ip -n "$tag-home1" link set p2 master lan up
    ip -n "$tag-p2" addr add 192.168.1.3/24 dev eth0
    ip -n "$tag-p2" link set eth0 up
    route p2 192.168.1.1
else
    link home2 lan 192.168.2.1/24 p2 eth0 192.168.2.2/24
    route p2 192.168.2.1
fi
if [ "$layout" = mapped ]; then
    # A router with a public address of its own, forwarding on request.
    link pub pub0 11.22.44.1/24 home1 wan 11.22.44.2/24
    route home1 11.22.44.1
    nat home1 lan wan
    cat > "$dir/miniupnpd.conf" <<CONF
ext_ifname=wan
listening_ip=lan
port=0
enable_natpmp=yes
min_lifetime=120
max_lifetime=86400
enable_upnp=yes
secure_mode=yes
system_uptime=no
uuid=6c1d0f3a-2b7e-4f59-8a14-9d3e5b7c2f60
upnp_table_name=filter
upnp_nat_table_name=filter
upnp_forward_chain=miniupnpd
upnp_nat_chain=prerouting_miniupnpd
upnp_nat_postrouting_chain=postrouting_miniupnpd
allow 1024-65535 192.168.1.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
CONF
    ip netns exec "$tag-home1" miniupnpd -f "$dir/miniupnpd.conf" -P "$dir/miniupnpd.pid" -d \
        >"$dir/miniupnpd.log" 2>&1 &
    for _ in $(seq 1 100); do
        if [ -s "$dir/miniupnpd.pid" ] && ip netns exec "$tag-home1" ss -uln | grep -q ':5351 '; then break; fi
        sleep 0.05
    done
else
    link pub pub1 198.51.100.1/24 isp1 wan 198.51.100.2/24
    route isp1 198.51.100.1
    link isp1 lan 100.64.1.1/24 home1 wan 100.64.1.2/24
    route home1 100.64.1.1
    nat isp1 lan wan
    nat home1 lan wan
fi
# The servers' address stays the same in every layout.
if [ "$layout" = mapped ]; then ip -n "$tag-pub" addr add 198.51.100.1/32 dev lo; fi
exit 0
