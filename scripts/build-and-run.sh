#!/bin/sh
# Builds lapsewarden and starts it in the current directory, where it writes lapsewarden.log.
# It reads build/lapsewarden.conf if there is one; without it, it watches localhost.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/ensure-packages.sh" cmake g++ make
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$top/build" --target lapsewarden -j "$(nproc)"
exec "$top/build/lapsewarden"
