"""A datagram socket of the test's own, standing in for a service manager's journal: binds
PATH, appends every datagram to OUT followed by a line of its own ("--"), and ends after
LIFETIME seconds. With "deaf", it never reads, so that its queue fills.

Usage: datagram_sink.py PATH OUT LIFETIME [deaf]"""

import os
import socket
import sys
import time

path, out, lifetime = sys.argv[1], sys.argv[2], float(sys.argv[3])
deaf = len(sys.argv) > 4 and sys.argv[4] == "deaf"
sink = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
sink.bind(path)
os.chmod(path, 0o666)
sink.settimeout(0.2)
end = time.monotonic() + lifetime
while time.monotonic() < end:
    if deaf:
        time.sleep(0.2)
        continue
    try:
        data = sink.recv(65536)
    except socket.timeout:
        continue
    with open(out, "ab") as f:
        f.write(data + b"--\n")
