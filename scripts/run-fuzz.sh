#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for the given number of seconds, starting from its seed
# corpus in fuzz/corpus/<target>/. Fails when a target crashes; the input that did it is kept in
# <builddir>/fuzz-artifacts/.
#   scripts/run-fuzz.sh <builddir> <seconds-per-target>
set -euo pipefail
if [ $# -ne 2 ]; then
    echo "usage: $0 <builddir> <seconds-per-target>" >&2
    exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
builddir=$(cd "$1" && pwd)
seconds=$2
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
    if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 "$target" "${options[@]}" "$work/$name" "$seeds" \
        >"$work/$name.log" 2>&1; then
        tail -n 60 "$work/$name.log" >&2
        echo "== $name: FAILED; reproduce with: $target $artifacts/$name-<crash file>" >&2
        status=1
    else
        grep -E '^stat::(number_of_executed_units|new_units_added)' "$work/$name.log" || true
    fi
done
exit "$status"
