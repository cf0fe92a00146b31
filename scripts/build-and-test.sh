#!/bin/sh
# Installs what the tests need, builds everything and runs every test:
#  1. the Linux program and all its tests, including the install tree and package and the soak;
#  2. the same test suite once more under AddressSanitizer and UndefinedBehaviorSanitizer;
#  3. the libFuzzer targets, each for a bounded time (LAPSEWARDEN_FUZZ_SECONDS, default 60);
#  4. the 32-bit Windows program, built and linked, and a 64-bit Windows build of the same
#     sources whose tests run under Wine;
#  5. the service under a real systemd in a container (its Debian tree made once, kept in
#     /var/tmp).
# It ends with one line per stage, "STAGE: N passed, N failed".
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/ensure-packages.sh" cmake g++ make libgtest-dev googletest python3 iproute2 \
  util-linux locales logrotate dpkg-dev lintian systemd systemd-container debootstrap faketime \
  clang libclang-rt-14-dev prometheus-node-exporter python3-prometheus-client curl nftables \
  prometheus prometheus-alertmanager \
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine64
jobs=$(nproc)
summary=""
# The counts of ctest's closing line in the file $2, as stage $1's summary line.
count_stage() {
  line=$(grep -E "tests passed, [0-9]+ tests failed out of [0-9]+" "$2" | tail -n 1)
  failed=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/')
  total=$(echo "$line" | sed -E 's/.* tests failed out of ([0-9]+).*/\1/')
  summary="$summary$1: $((total - failed)) passed, $failed failed
"
}
logs=$(mktemp -d)
# Runs a stage's command with its output shown and kept in $logs/$1; its failure ends the run.
run_stage() {
  name=$1
  shift
  { status=0; "$@" 2>&1 || status=$?; echo "$status" >"$logs/$name.status"; } | tee "$logs/$name"
  status=$(cat "$logs/$name.status")
  if [ "$status" != 0 ]; then
    echo "== $name failed (status $status)" >&2
    exit "$status"
  fi
}

echo "== Linux"
cmake -S "$top" -B "$top/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
cmake --build "$top/build-test" -j "$jobs"
run_stage linux ctest --test-dir "$top/build-test" --output-on-failure -j "$jobs" -E service_test
count_stage Linux "$logs/linux"

echo "== Linux under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$top" -B "$top/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
  -DLAPSEWARDEN_SANITIZE=ON
cmake --build "$top/build-asan" -j "$jobs"
# The soak preloads libfaketime, which cannot come before the sanitizer's run-time; the
# service test boots the package of the plain build, once is enough.
run_stage asan env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS=suppressions="$top/tests/lsan.supp" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$top/build-asan" --output-on-failure -j "$jobs" -E "soak_test|service_test"
count_stage sanitizers "$logs/asan"

echo "== Fuzzing"
run_stage fuzz sh "$top/scripts/fuzz.sh"
fuzzed=$(sed -nE 's/^fuzzing: ([0-9]+) of ([0-9]+) targets ran and passed$/\1 \2/p' "$logs/fuzz")
summary="${summary}fuzzing: ${fuzzed% *} passed, $((${fuzzed#* } - ${fuzzed% *})) failed
"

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
run_stage windows ctest --test-dir "$top/build-win64" --output-on-failure
count_stage Windows "$logs/windows"

echo "== The service under systemd in a container"
run_stage container ctest --test-dir "$top/build-test" --output-on-failure -R service_test
count_stage container "$logs/container"

echo "== Summary"
printf '%s' "$summary"
rm -rf "$logs"
