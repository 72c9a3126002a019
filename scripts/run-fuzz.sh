#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for the given number of seconds, starting from its seed
# corpus in fuzz/corpus/<target>/. Fails when a target crashes; the input that did it is kept in
# <builddir>/fuzz-artifacts/.
#   scripts/run-fuzz.sh <builddir> <seconds-per-target>
#   scripts/run-fuzz.sh <builddir> --long      (10 minutes a target; not part of the test command)
# Each run reports its executions per second early in the run and at its end, so a run that slows down shows.
set -euo pipefail
if [ $# -ne 2 ]; then
    echo "usage: $0 <builddir> <seconds-per-target>|--long" >&2
    exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
builddir=$(cd "$1" && pwd)
seconds=$2
[ "$seconds" = --long ] && seconds=600
artifacts="$builddir/fuzz-artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$artifacts"

status=0
for seeds in "$root"/fuzz/corpus/*/; do
    name=$(basename "$seeds")
    target="$builddir/fuzz/$name"
    if [ ! -x "$target" ]; then
        echo "== $name: not built ($target)" >&2
        status=1
        continue
    fi
    # New inputs go to a scratch corpus; the seeds in the repository stay as they are.
    mkdir -p "$work/$name"
    options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
             -artifact_prefix="$artifacts/$name-")
    if [ -f "$root/fuzz/$name.dict" ]; then
        options+=(-dict="$root/fuzz/$name.dict")
    fi
    echo "== $name: ${seconds}s"
    # Qt's libraries have no frame pointers: with the full allocation stacks the sanitizer records a new stack for
    # nearly every allocation, its stack store grows all run long and the run slows to a crawl. Two frames keep
    # it flat; a crash still shows its whole stack.
    if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:malloc_context_size=2 "$target" "${options[@]}" "$work/$name" "$seeds" \
        >"$work/$name.log" 2>&1; then
        tail -n 60 "$work/$name.log" >&2
        echo "== $name: FAILED; reproduce with: $target $artifacts/$name-<crash file>" >&2
        status=1
    else
        grep -E '^stat::(number_of_executed_units|new_units_added|peak_rss_mb)' "$work/$name.log" || true
        # libFuzzer's status lines, "#<runs> ... exec/s: <average so far> rss: <mb>Mb": the first past 10000 runs
        # (a few seconds in), and the last.
        awk '/^#[0-9]+/ && /exec\/s:/ {
                 n = substr($1, 2) + 0
                 for (i = 1; i < NF; ++i) if ($i == "exec/s:") speed = $(i + 1)
                 if (first == "" && n >= 10000) first = speed
                 last = speed }
             END { if (first != "") printf "exec/s: early %s, at the end %s (averages since the start)\n", first, last }' \
            "$work/$name.log"
    fi
done
exit "$status"
