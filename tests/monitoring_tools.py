"""Where the tests find Prometheus' programs: unpacked by scripts/unpack-monitoring-tools.sh into
LW_MONITORING_ROOT (by default /var/tmp/lapsewarden-monitoring), never installed as
services; else on PATH, for a machine that has them installed already."""

import os
import shutil

ROOT = os.environ.get("LW_MONITORING_ROOT", "/var/tmp/lapsewarden-monitoring")


def tool(name):
    """The path of Debian's program name (promtool, prometheus, ...), or None."""
    unpacked = os.path.join(ROOT, "usr", "bin", name)
    if os.access(unpacked, os.X_OK):
        return unpacked
    return shutil.which(name)
