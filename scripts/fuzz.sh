#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a bounded time (seconds from
# LAPSEWARDEN_FUZZ_SECONDS, 60 by default), after replaying every input that once made one fail.
# A new failure leaves its input in build-fuzz/artifacts: add it to fuzz/regressions/<target>/.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${LAPSEWARDEN_FUZZ_SECONDS:-60}
targets="fuzz_settings_reader fuzz_integer_text fuzz_date_picture fuzz_command_line fuzz_echo_reply
  fuzz_state_file fuzz_numeric_host"
CC=clang CXX=clang++ cmake -S "$top" -B "$top/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLAPSEWARDEN_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
# shellcheck disable=SC2086
cmake --build "$top/build-fuzz" -j "$(nproc)" --target $targets
mkdir -p "$top/build-fuzz/artifacts"
passed=0
failed=0
# Every target runs even when one before it failed.
for target in $targets; do
  binary="$top/build-fuzz/fuzz/$target"
  # Each kept input on its own; an empty or missing folder replays nothing.
  replayed=0
  for input in "$top/fuzz/regressions/$target"/*; do
    [ -f "$input" ] || continue
    "$binary" "$input" || { replayed=1; echo "$target fails on the kept input $input" >&2; }
  done
  if [ "$replayed" != 0 ]; then
    failed=$((failed + 1))
    continue
  fi
  corpus=$(mktemp -d)
  echo "fuzzing $target for $seconds s"
  status=0
  "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 \
    -artifact_prefix="$top/build-fuzz/artifacts/$target-" "$corpus" "$top/fuzz/corpus/$target" \
    >"$top/build-fuzz/$target.log" 2>&1 || status=$?
  rm -rf "$corpus"
  tail -n 3 "$top/build-fuzz/$target.log"
  if [ "$status" != 0 ]; then
    echo "$target failed; its input is in $top/build-fuzz/artifacts" >&2
    grep -E "ERROR|SUMMARY" "$top/build-fuzz/$target.log" >&2 || true
    failed=$((failed + 1))
    continue
  fi
  passed=$((passed + 1))
done
echo "fuzzing: $passed of $(echo $targets | wc -w) targets ran and passed"
[ "$failed" = 0 ]
