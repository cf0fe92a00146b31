"""Answers ICMP echo requests to 127.0.0.1 after a delay, in a network namespace whose kernel
answers none itself (net.ipv4.icmp_echo_ignore_all=1): a host with a slow round trip.

Usage: delayed_echo_responder.py DELAY_SECONDS LIFETIME_SECONDS PIDFILE [PATTERNFILE]
Ends by itself after LIFETIME_SECONDS; writes its pid to PIDFILE once it listens. With
PATTERNFILE, each request is answered as the file says when it arrives: "all", "none", or
"every N" (the Nth, 2Nth, ... request since the pattern was set, counting from 1)."""

import os
import socket
import struct
import sys
import threading
import time


def checksum(data):
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    total = (total >> 16) + (total & 0xFFFF)
    total += total >> 16
    return ~total & 0xFFFF


def main():
    delay, lifetime, pidfile = float(sys.argv[1]), float(sys.argv[2]), sys.argv[3]
    patternfile = sys.argv[4] if len(sys.argv) > 4 else None
    state = {"pattern": "all", "seen": 0}

    def answers():
        if patternfile:
            try:
                with open(patternfile) as f:
                    pattern = f.read().strip() or "all"
            except OSError:
                pattern = "all"
            if pattern != state["pattern"]:
                state["pattern"], state["seen"] = pattern, 0
        state["seen"] += 1
        pattern = state["pattern"]
        if pattern == "none":
            return False
        if pattern.startswith("every "):
            return state["seen"] % int(pattern.split()[1]) == 0
        return True
    raw = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
    raw.settimeout(0.2)
    with open(pidfile, "w") as f:
        f.write(str(os.getpid()))
    end = time.monotonic() + lifetime

    def reply(message, to):
        time.sleep(delay)
        body = b"\0\0\0\0" + message[4:]  # type 0 (echo reply), code 0, checksum 0
        body = body[:2] + struct.pack("!H", checksum(body)) + body[4:]
        raw.sendto(body, (to, 0))

    while time.monotonic() < end:
        try:
            packet, (sender, _) = raw.recvfrom(4096)
        except socket.timeout:
            continue
        message = packet[(packet[0] & 0x0F) * 4:]
        if len(message) >= 8 and message[0] == 8 and answers():  # an echo request
            threading.Thread(target=reply, args=(message, sender), daemon=True).start()


if __name__ == "__main__":
    main()
