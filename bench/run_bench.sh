#!/usr/bin/env bash
# Builds postern-relay and postern-bench (optimised) and runs the mail-check benchmark against a private dovecot.
# Usage: bench/run_bench.sh [--rounds N] [--idle-seconds S]     (build folder: $BENCH_BUILD_DIR, default build/bench)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BENCH_BUILD_DIR:-build/bench}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPOSTERN_TESTS=ON >/dev/null
cmake --build "$build" --target postern-relay postern-bench -j"${JOBS:-$(nproc)}"
exec "$build/bench/postern-bench" "$@"
