#!/usr/bin/env bash
# Builds postern and runs every test: the normal build, the sanitizer build, short fuzz runs and the Debian package.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
status=0

echo "== dev build"
cmake --preset dev -DPOSTERN_TESTS=ON >/dev/null
cmake --build --preset dev -j"$jobs"
scripts/check-style.sh build/dev || status=1
ctest --preset dev -j"$jobs" || status=1

echo "== sanitizer build"
cmake --preset asan -DPOSTERN_TESTS=ON >/dev/null
cmake --build --preset asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --preset asan -j"$jobs" || status=1

echo "== fuzz runs"
cmake --preset fuzz >/dev/null
# Only the fuzz targets: the rest of the tree is not built for libFuzzer.
mapfile -t fuzz_targets < <(ls fuzz/corpus)
cmake --build --preset fuzz -j"$jobs" --target "${fuzz_targets[@]}"
scripts/run-fuzz.sh build/fuzz 30 || status=1

echo "== Debian package"
scripts/package.sh || status=1

exit "$status"
