#!/bin/sh
# Installs what the benchmarks compare against, builds them and prints the table of results.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/ensure-packages.sh" cmake g++ make libbenchmark-dev python3 iputils-ping fping
cmake -S "$top" -B "$top/build-bench" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$top/build-bench" --target bench
