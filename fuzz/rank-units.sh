#!/usr/bin/env bash
# Runs each input of a corpus alone, <runs> times, and lists the inputs by cost, costliest first:
# "<ms per run> <bytes> <µs per byte> <file>". Finds the inputs that make a fuzz run slow down.
#   fuzz/rank-units.sh <fuzz target binary> <corpus dir> [<runs>]
set -euo pipefail
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    echo "usage: $0 <fuzz target binary> <corpus dir> [<runs per input>]" >&2
    exit 2
fi
target=$1
corpus=$(cd "$2" && pwd)
runs=${3:-5}
# shellcheck disable=SC2016  # the $ words are those of the inner sh and of awk
# libFuzzer, given files, runs each -runs times and prints "Executed <file> in <ms> ms" (wall-clock). The
# first file of each process pays for the process's first run: it is run twice and the second time counts.
find "$corpus" -maxdepth 1 -type f -print0 |
    ASAN_OPTIONS=detect_leaks=0:malloc_context_size=2 \
        xargs -0 -n 200 sh -c 'target=$0 runs=$1; shift; "$target" -runs="$runs" "$1" "$@"' "$target" "$runs" 2>&1 |
    awk -v runs="$runs" '/^Executed / { ms[$2] = $4 }
        END {
            for (file in ms) {
                command = "stat -c %s \"" file "\""; command | getline bytes; close(command)
                printf "%.3f %d %.3f %s\n", ms[file] / runs, bytes, (bytes > 0 ? ms[file] * 1000 / runs / bytes : 0), file
            }
        }' |
    sort -k1,1gr
