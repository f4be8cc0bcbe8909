// A container engine's rules on a machine with one container (172.17.0.2, port 80 published as
// 8080), written through iptables on the nftables backend as its documentation lists them: its
// bridge, its filter chains for forwarded traffic, its NAT chains and the raw table's drop of
// what other links send to the container's address. One command a line, each run in the machine's
// network namespace ("ip netns exec <namespace>" before it); the iptables commands begin at the
// first "iptables".
#pragma once

namespace testsupport {

inline const char *const kContainerEngine =
    "ip link add docker0 type bridge\n"
    "ip addr add 172.17.0.1/16 dev docker0\n"
    "ip link set docker0 up\n"
    "iptables -N DOCKER\n"
    "iptables -N DOCKER-ISOLATION-STAGE-1\n"
    "iptables -N DOCKER-ISOLATION-STAGE-2\n"
    "iptables -N DOCKER-USER\n"
    "iptables -P FORWARD DROP\n"
    "iptables -A FORWARD -j DOCKER-USER\n"
    "iptables -A FORWARD -j DOCKER-ISOLATION-STAGE-1\n"
    "iptables -A FORWARD -o docker0 -m conntrack --ctstate RELATED,ESTABLISHED -j ACCEPT\n"
    "iptables -A FORWARD -o docker0 -j DOCKER\n"
    "iptables -A FORWARD -i docker0 ! -o docker0 -j ACCEPT\n"
    "iptables -A FORWARD -i docker0 -o docker0 -j ACCEPT\n"
    "iptables -A DOCKER -d 172.17.0.2/32 ! -i docker0 -o docker0 -p tcp -m tcp --dport 80 -j ACCEPT\n"
    "iptables -A DOCKER-ISOLATION-STAGE-1 -i docker0 ! -o docker0 -j DOCKER-ISOLATION-STAGE-2\n"
    "iptables -A DOCKER-ISOLATION-STAGE-1 -j RETURN\n"
    "iptables -A DOCKER-ISOLATION-STAGE-2 -o docker0 -j DROP\n"
    "iptables -A DOCKER-ISOLATION-STAGE-2 -j RETURN\n"
    "iptables -A DOCKER-USER -j RETURN\n"
    "iptables -t nat -N DOCKER\n"
    "iptables -t nat -A PREROUTING -m addrtype --dst-type LOCAL -j DOCKER\n"
    "iptables -t nat -A OUTPUT ! -d 127.0.0.0/8 -m addrtype --dst-type LOCAL -j DOCKER\n"
    "iptables -t nat -A POSTROUTING -s 172.17.0.0/16 ! -o docker0 -j MASQUERADE\n"
    "iptables -t nat -A POSTROUTING -s 172.17.0.2/32 -d 172.17.0.2/32 -p tcp -m tcp --dport 80 -j MASQUERADE\n"
    "iptables -t nat -A DOCKER -i docker0 -j RETURN\n"
    "iptables -t nat -A DOCKER ! -i docker0 -p tcp -m tcp --dport 8080 -j DNAT --to-destination 172.17.0.2:80\n"
    "iptables -t raw -A PREROUTING -d 172.17.0.2/32 ! -i docker0 -j DROP";

} // namespace testsupport
