#!/bin/sh
# Runs a command inside a new network namespace with loopback up and ICMP datagram sockets
# allowed for every group, and a private mount namespace, where a test may mount a hosts file of
# its own. Exits 77 (skipped) where no namespace can be made.
[ "$(id -u)" = 0 ] || { echo "not root: no network namespace"; exit 77; }
command -v unshare >/dev/null && command -v ip >/dev/null || { echo "no unshare or ip"; exit 77; }
unshare -n -m true 2>/dev/null || { echo "unshare -n -m refused"; exit 77; }
exec unshare -n -m --propagation private sh -c '
  ip link set lo up &&
  echo "0 2147483647" > /proc/sys/net/ipv4/ping_group_range &&
  LW_IN_NETNS=1 exec "$@"' sh "$@"
