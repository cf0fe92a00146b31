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


def command(path, *arguments):
    """The command line that runs the program at path (from tool()) with arguments. An unpacked
    program finds the files it expects under /usr/share (Alertmanager's default templates, say)
    through an overlay of the unpacked /usr/share on the machine's own, in a mount namespace of
    its own: nothing outside it changes."""
    share = os.path.join(ROOT, "usr", "share")
    if not path.startswith(ROOT + os.sep) or not os.path.isdir(share):
        return [path] + list(arguments)
    script = ('mount -t overlay lapsewarden-tools -o lowerdir="$0":/usr/share /usr/share && '
              'exec "$@"')
    return ["unshare", "-m", "--propagation", "private", "sh", "-c", script, share, path] + \
        list(arguments)
