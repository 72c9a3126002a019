#!/usr/bin/env bash
# Builds postern-relay and postern-bench (optimised) and runs the mail-check benchmark against a private dovecot.
# Usage: bench/run_bench.sh [--rounds N] [--idle-seconds S]
#                           [--parts corpora,idle,single,link,tls,second,rss,cpu,nopipe] [--store on|off]
#                           [--link-rounds N] [--links 40/50,120/10] [--link-corpora 300x10KB,2000x2KB,5x5MB]
#                           [--nopipe-link 100/50]
# (build folder: $BENCH_BUILD_DIR, default build/bench). The link part (not run unless asked for) needs python3 and
# mpop; with its default three rounds it takes about an hour. The tls part (not run unless asked for) needs openssl;
# it uses the link part's links and corpora, on loopback first. --store on gives the relay its message store in the
# corpora, link, tls and nopipe parts, each check through the relay its first. The second part (mpop, python3) times
# the second check of a mailbox left on the server after one new message, on the link part's links (corpora 300x10KB
# and 5x5MB unless --link-corpora names others); rss is the relay's peak memory for 20 x 5 MB, store on and off; cpu
# its CPU time per MB (whole, and of the retrieval pass, which the target is on) against the direct client's, store
# on and off; nopipe the whole check from a host without PIPELINING (the link takes it out of the CAPA answer), 200
# x 2 KB.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BENCH_BUILD_DIR:-build/bench}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPOSTERN_TESTS=ON >/dev/null
cmake --build "$build" --target postern-relay postern-bench -j"${JOBS:-$(nproc)}"
exec "$build/bench/postern-bench" "$@"
