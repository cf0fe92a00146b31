#!/bin/sh
# Builds lapsewarden and starts it in the current directory, where it writes lapsewarden.log.
# It reads build/lapsewarden.conf if there is one; without it, it watches localhost.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/ensure-packages.sh" cmake g++ make
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$top/build" --target lapsewarden -j "$(nproc)"
# One line before the watch, from the program's own reading of its settings: it says nothing
# on its console while it runs.
program="$top/build/lapsewarden"
report=$("$program" --check 2>/dev/null || true)
host=$(printf '%s\n' "$report" | sed -n 's/^host = \(.*\) (\(from the file\|default: .*\)).*$/\1/p')
settings=$(printf '%s\n' "$report" | sed -n 's/^settings file: \(.*\) (found and read)$/\1/p')
[ -n "$settings" ] || settings="none found beside the program ($top/build/lapsewarden.conf), so the defaults stand"
echo "lapsewarden: watching ${host:-localhost}; log: $(pwd)/lapsewarden.log; settings: $settings; stop it with Ctrl+C"
exec "$program"
