#!/usr/bin/env bash
# Runs every test: the format check of the tree, the normal build (build/) and its tests
# (the layer check among them), the fuzz targets (30 seconds each; a crash fails the run),
# then the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/).
set -euo pipefail
cd "$(dirname "$0")"
JOBS=${MV_JOBS:-$(nproc)}

python3 tools/check_format.py

[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$JOBS"
ctest --test-dir build --output-on-failure -j "$JOBS"

fuzz/run.sh 30

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMV_SANITIZE=ON -DMV_BENCH=OFF
cmake --build build-asan -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS="suppressions=$PWD/tests/lsan_suppressions.txt:print_suppressions=0" \
  ctest --test-dir build-asan --output-on-failure -j "$JOBS"
