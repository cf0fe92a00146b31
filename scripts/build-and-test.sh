#!/bin/sh
# Installs what the tests need, builds everything and runs every test:
#  1. linux: the Linux program and all its tests, including the install tree and package and
#     the soak;
#  2. sanitizers: the same test suite once more under AddressSanitizer and
#     UndefinedBehaviorSanitizer;
#  3. fuzzing: the libFuzzer targets, each for a bounded time (LAPSEWARDEN_FUZZ_SECONDS,
#     default 60);
#  4. windows: the 32-bit Windows program, built and linked, and a 64-bit Windows build of the
#     same sources and its installer, whose tests run under Wine;
#  5. container: the service under a real systemd in a container (its Debian tree made once,
#     kept in /var/tmp), from the package of stage 1's build.
# Every stage runs even when one before it failed; a stage that needs another's build says so
# and counts as not run. Name stages as arguments to run only those (sh build-and-test.sh
# container). It ends with one line per stage ("Linux: N passed, N failed", or why it did not
# run) and then the sum over all of them, "N passed, N failed"; its status is 0 only when
# every stage ran and nothing failed.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
stages=${*:-linux sanitizers fuzzing windows container}
for stage in $stages; do
  case $stage in
  linux | sanitizers | fuzzing | windows | container) ;;
  *)
    echo "no stage $stage: the stages are linux, sanitizers, fuzzing, windows and container" >&2
    exit 2
    ;;
  esac
done
"$top/scripts/ensure-packages.sh" cmake g++ make libgtest-dev googletest python3 iproute2 \
  util-linux locales logrotate dpkg-dev lintian systemd systemd-container debootstrap faketime \
  clang libclang-rt-14-dev python3-prometheus-client curl nftables strace \
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine64 nsis
# Prometheus, its Alertmanager and node_exporter are unpacked, not installed: installing them
# would start and enable their services, and the tests run copies of their own.
LW_MONITORING_ROOT=${LW_MONITORING_ROOT:-/var/tmp/lapsewarden-monitoring}
export LW_MONITORING_ROOT
"$top/scripts/unpack-monitoring-tools.sh" "$LW_MONITORING_ROOT"
jobs=$(nproc)
logs=$(mktemp -d)
summary=""
all_passed=0
all_failed=0
incomplete=0
WINEPREFIX=""
trap '[ -z "$WINEPREFIX" ] || { /usr/lib/wine/wineserver -k 2>/dev/null || true; \
  rm -rf "$WINEPREFIX"; }; rm -rf "$logs"' EXIT

wanted() {
  case " $stages " in *" $1 "*) return 0 ;; esac
  return 1
}

# Adds stage $1's line: $2 passed and $3 failed.
counted() {
  summary="$summary$1: $2 passed, $3 failed
"
  all_passed=$((all_passed + $2))
  all_failed=$((all_failed + $3))
}

# Adds stage $1's line when it did not run, for the reason $2.
not_run() {
  summary="$summary$1: not run: $2
"
  incomplete=1
  echo "== $1 not run: $2" >&2
}

# Runs a command with its output shown and kept in $logs/$1; returns its status.
logged() {
  name=$1
  shift
  { status=0; "$@" 2>&1 || status=$?; echo "$status" >"$logs/$name.status"; } | tee "$logs/$name"
  return "$(cat "$logs/$name.status")"
}

# Stage $1's counts from ctest's closing line in $logs/$2, its run's status $3.
count_ctest() {
  line=$(grep -E "tests passed, [0-9]+ tests failed out of [0-9]+" "$logs/$2" | tail -n 1 || true)
  if [ -z "$line" ]; then
    not_run "$1" "ctest ended (status $3) without its closing line"
    return
  fi
  failed=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/')
  total=$(echo "$line" | sed -E 's/.* tests failed out of ([0-9]+).*/\1/')
  counted "$1" $((total - failed)) "$failed"
  [ "$3" = 0 ] || [ "$failed" != 0 ] || { incomplete=1; echo "== $1: ctest status $3" >&2; }
}

# Builds the tree $2 from the cache arguments that follow; on failure stage $1 is not run.
build() {
  stage=$1
  tree=$2
  shift 2
  if cmake -S "$top" -B "$tree" "$@" && cmake --build "$tree" -j "$jobs"; then
    return 0
  fi
  not_run "$stage" "the build in $tree failed"
  return 1
}

linux_built=0
if wanted linux || wanted container; then
  echo "== Linux"
  if build Linux "$top/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON; then
    linux_built=1
  fi
fi
if wanted linux && [ "$linux_built" = 1 ]; then
  status=0
  logged linux ctest --test-dir "$top/build-test" --output-on-failure -j "$jobs" \
    -E service_test || status=$?
  count_ctest Linux linux "$status"
fi

if wanted sanitizers; then
  echo "== Linux under AddressSanitizer and UndefinedBehaviorSanitizer"
  if build sanitizers "$top/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
    -DLAPSEWARDEN_SANITIZE=ON; then
    # The soak preloads libfaketime, which cannot come before the sanitizer's run-time; the
    # service test boots the package of the plain build, once is enough.
    status=0
    logged asan env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
      LSAN_OPTIONS=suppressions="$top/tests/lsan.supp" \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      ctest --test-dir "$top/build-asan" --output-on-failure -j "$jobs" \
      -E "soak_test|service_test" || status=$?
    count_ctest sanitizers asan "$status"
  fi
fi

if wanted fuzzing; then
  echo "== Fuzzing"
  status=0
  logged fuzz sh "$top/scripts/fuzz.sh" || status=$?
  fuzzed=$(sed -nE 's/^fuzzing: ([0-9]+) of ([0-9]+) targets ran and passed$/\1 \2/p' \
    "$logs/fuzz")
  if [ -n "$fuzzed" ]; then
    counted fuzzing "${fuzzed% *}" $((${fuzzed#* } - ${fuzzed% *}))
  else
    not_run fuzzing "the fuzz targets were not built (status $status)"
  fi
fi

if wanted windows; then
  echo "== Windows"
  if build Windows "$top/build-win32" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-i686-w64-mingw32.cmake" &&
    build Windows "$top/build-win64" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
      -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-x86_64-w64-mingw32.cmake"; then
    # The installer the Windows tests install, built from the 64-bit build.
    (cd "$top/build-win64" && cpack -G NSIS >"$logs/cpack.log" 2>&1) ||
      echo "the Windows installer was not built: $(tail -3 "$logs/cpack.log")"
    WINEPREFIX=$(mktemp -d /tmp/lapsewarden-wine-XXXXXX)
    WINEDEBUG=-all
    export WINEPREFIX WINEDEBUG
    /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 || true
    status=0
    logged windows ctest --test-dir "$top/build-win64" --output-on-failure || status=$?
    count_ctest Windows windows "$status"
  fi
fi

if wanted container; then
  echo "== The service under systemd in a container"
  if [ "$linux_built" = 1 ]; then
    status=0
    logged container ctest --test-dir "$top/build-test" --output-on-failure -R service_test ||
      status=$?
    count_ctest container container "$status"
  else
    not_run container "it boots the package of the Linux build, which failed"
  fi
fi

echo "== Summary"
printf '%s' "$summary"
echo "$all_passed passed, $all_failed failed"
[ "$all_failed" = 0 ] && [ "$incomplete" = 0 ]
