#!/bin/sh
# Installs what the tests need, builds everything and runs every test: the Linux program and
# its tests, then the Windows program (32-bit, built and linked) and a 64-bit Windows build of
# the same sources whose tests run under Wine.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/ensure-packages.sh" cmake g++ make libgtest-dev googletest python3 iproute2 \
  util-linux locales logrotate dpkg-dev systemd g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine64
jobs=$(nproc)

cmake -S "$top" -B "$top/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
cmake --build "$top/build-test" -j "$jobs"
ctest --test-dir "$top/build-test" --output-on-failure -j 2

cmake -S "$top" -B "$top/build-win32" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-i686-w64-mingw32.cmake"
cmake --build "$top/build-win32" -j "$jobs"

cmake -S "$top" -B "$top/build-win64" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-x86_64-w64-mingw32.cmake"
cmake --build "$top/build-win64" -j "$jobs"
WINEPREFIX=$(mktemp -d /tmp/lapsewarden-wine-XXXXXX)
WINEDEBUG=-all
export WINEPREFIX WINEDEBUG
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
/usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 || true
ctest --test-dir "$top/build-win64" --output-on-failure
