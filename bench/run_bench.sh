#!/usr/bin/env bash
# Builds postern-relay and postern-bench (optimised) and runs the mail-check benchmark against a private dovecot.
# Usage: bench/run_bench.sh [--rounds N] [--idle-seconds S] [--parts corpora,idle,single,link,tls]
#                           [--link-rounds N] [--links 40/50,120/10] [--link-corpora 300x10KB,2000x2KB,5x5MB]
# (build folder: $BENCH_BUILD_DIR, default build/bench). The link part (not run unless asked for) needs python3
# and mpop; with its default three rounds it takes about an hour. The tls part (not run unless asked for) needs
# openssl; it uses the link part's links and corpora, on loopback first.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BENCH_BUILD_DIR:-build/bench}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPOSTERN_TESTS=ON >/dev/null
cmake --build "$build" --target postern-relay postern-bench -j"${JOBS:-$(nproc)}"
exec "$build/bench/postern-bench" "$@"
