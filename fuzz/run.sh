#!/usr/bin/env bash
# Builds the XML and EFI load-option fuzz targets with clang in build-fuzz/ and
# runs each for 30 seconds on a copy of its seed corpus; fails when a target
# crashes or a check inside it aborts (the crashing input is left in
# build-fuzz/artifacts/).
#   fuzz/run.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-30}
BUILD=${MV_FUZZ_BUILD:-build-fuzz}
JOBS=${MV_JOBS:-$(nproc)}

CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMV_FUZZ=ON -DMV_TESTS=OFF -DMV_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target xml_text_fuzz xml_binary_fuzz uefi_load_option_fuzz

# Damaged binary documents trip the readers' internal checks on purpose; keep
# those reports (log line and stack trace) out of the fuzzing loop.
export TOLVANE_SAFE_ASSERT=event

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$BUILD/artifacts"
for pair in xml_text_fuzz:text xml_binary_fuzz:binary uefi_load_option_fuzz:uefi; do
  target=${pair%%:*}
  corpus=$WORK/${pair##*:}
  mkdir -p "$corpus"
  cp fuzz/corpus/"${pair##*:}"/* "$corpus"/
  echo "== $target: ${SECONDS_EACH}s"
  set +e
  "$BUILD/fuzz/$target" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$BUILD/artifacts/$target-" "$corpus" \
    >"$WORK/$target.log" 2>&1
  status=$?
  set -e
  grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb)' \
    "$WORK/$target.log" || true
  if [ "$status" != 0 ]; then
    tail -n 60 "$WORK/$target.log" >&2
    echo "$target failed (exit $status); the input is in $BUILD/artifacts/" >&2
    exit 1
  fi
done
echo "fuzz targets ran crash-free"
