#!/bin/sh
# Installs what the tests need, builds everything and runs every test:
#  1. the Linux program and all its tests, including the install tree and package, the service
#     under a real systemd in a container (its Debian tree made once, kept in /var/tmp), and
#     the soak;
#  2. the same test suite once more under AddressSanitizer and UndefinedBehaviorSanitizer;
#  3. the libFuzzer targets, each for a bounded time (LAPSEWARDEN_FUZZ_SECONDS, default 60);
#  4. the 32-bit Windows program, built and linked, and a 64-bit Windows build of the same
#     sources whose tests run under Wine.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/ensure-packages.sh" cmake g++ make libgtest-dev googletest python3 iproute2 \
  util-linux locales logrotate dpkg-dev lintian systemd systemd-container debootstrap faketime \
  clang libclang-rt-14-dev prometheus-node-exporter python3-prometheus-client curl nftables \
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine64
jobs=$(nproc)

echo "== Linux"
cmake -S "$top" -B "$top/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
cmake --build "$top/build-test" -j "$jobs"
ctest --test-dir "$top/build-test" --output-on-failure -j "$jobs"

echo "== Linux under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$top" -B "$top/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
  -DLAPSEWARDEN_SANITIZE=ON
cmake --build "$top/build-asan" -j "$jobs"
# The soak preloads libfaketime, which cannot come before the sanitizer's run-time; the
# service test boots the package of the plain build, once is enough.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS=suppressions="$top/tests/lsan.supp" \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$top/build-asan" --output-on-failure -j "$jobs" -E "soak_test|service_test"

echo "== Fuzzing"
sh "$top/scripts/fuzz.sh"

echo "== Windows"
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
