#!/bin/sh
# Installs what the tests need, builds everything and runs every test.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/ensure-packages.sh" cmake g++ make libgtest-dev python3 iproute2 util-linux \
  locales
cmake -S "$top" -B "$top/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
cmake --build "$top/build-test" -j "$(nproc)"
ctest --test-dir "$top/build-test" --output-on-failure -j 2
