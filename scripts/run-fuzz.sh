#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for the given number of seconds, starting from its seed
# corpus in fuzz/corpus/<target>/. Fails when a target crashes; the input that did it is kept in
# <builddir>/fuzz-artifacts/.
#   scripts/run-fuzz.sh <builddir> <seconds-per-target> [<workdir>]
#   scripts/run-fuzz.sh <builddir> --long [<workdir>]     (10 minutes a target; not part of the test command)
# The inputs a run finds go to a scratch corpus, removed at the end unless <workdir> is given: it then keeps
# <target>/ (the corpus), <target>.log and <target>.speed.
#
# Each run reports its speed in runs per CPU second of the fuzzer, over each tenth of the run and, as the
# headline, over the second tenth (past the seeds) against the last: libFuzzer's own exec/s is an average since
# the start and hides a slow end. The figures come from libFuzzer's status lines, each paired with the fuzzer's
# CPU time when it was printed (<target>.speed: wall seconds, CPU seconds, runs).
set -euo pipefail
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    echo "usage: $0 <builddir> <seconds-per-target>|--long [<workdir>]" >&2
    exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
builddir=$(cd "$1" && pwd)
seconds=$2
[ "$seconds" = --long ] && seconds=600
artifacts="$builddir/fuzz-artifacts"
if [ $# -eq 3 ]; then
    mkdir -p "$3"
    work=$(cd "$3" && pwd)
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$artifacts"
ticks=$(getconf CLK_TCK)
# mawk reads a pipe in blocks unless told to take each line as it comes.
awk_lines=(awk)
if awk -W version 2>&1 | grep -q mawk; then
    awk_lines+=(-W interactive)
fi

# Reads the fuzzer's output (passed on to the log) and, for each status line "#<runs> ...", writes
# "<wall s> <cpu s> <runs>" of the fuzzer to the speed file.
trace_speed() {
    # shellcheck disable=SC2016  # the $ fields are awk's
    "${awk_lines[@]}" -v pidfile="$1" -v speed="$2" -v logfile="$3" -v ticks="$ticks" '
        function now(   file, line, field) {
            file = "/proc/uptime"; getline line < file; close(file)
            split(line, field, " "); return field[1] }
        { print > logfile }
        /^#[0-9]+/ {
            if (pid == "") { getline pid < pidfile; close(pidfile); start = now() }
            file = "/proc/" pid "/stat"
            if ((getline line < file) > 0) {
                close(file)
                # Fields after the command name, which is in parentheses.
                sub(/^.*\) /, "", line); split(line, f, " ")
                printf "%.2f %.2f %d\n", now() - start, (f[12] + f[13]) / ticks, substr($1, 2) + 0 > speed
            }
        }'
}

# Runs per CPU second over each tenth of the run, from the status lines inside it.
report_speed() {
    awk -v total="$1" '
        { wall[NR] = $1; cpu[NR] = $2; runs[NR] = $3 }
        function rate(from, to,   i, a, b) {
            a = b = 0
            for (i = 1; i <= NR; ++i) {
                if (wall[i] >= from && a == 0) a = i
                if (wall[i] <= to) b = i
            }
            if (a == 0 || b <= a || cpu[b] <= cpu[a]) return -1
            return (runs[b] - runs[a]) / (cpu[b] - cpu[a])
        }
        END {
            w = total / 10; line = "runs per CPU second by tenth of the run:"
            for (k = 0; k < 10; ++k) {
                r = rate(k * w, (k + 1) * w)
                line = line (r < 0 ? " -" : sprintf(" %d", r))
            }
            print line
            early = rate(w, 2 * w); late = rate(9 * w, 10 * w)
            if (early > 0 && late > 0)
                printf "speed: %d runs per CPU second at %d-%d s, %d at %d-%d s (%.2fx)\n",
                       early, w, 2 * w, late, 9 * w, 10 * w, early / late
            else
                print "speed: too few status lines to tell"
        }' "$2"
}

status=0
for seeds in "$root"/fuzz/corpus/*/; do
    name=$(basename "$seeds")
    target="$builddir/fuzz/$name"
    if [ ! -x "$target" ]; then
        echo "== $name: not built ($target)" >&2
        status=1
        continue
    fi
    # New inputs go to the scratch corpus; the seeds in the repository stay as they are.
    mkdir -p "$work/$name"
    # -len_control=0: inputs of every length up to the limit from the start. By default libFuzzer lets its
    # inputs grow slowly (a hundred bytes in the second minute, three thousand in the tenth), so that a run
    # slows down only because its inputs got longer, and a speed figure compares short inputs with long ones.
    # -entropic=0: libFuzzer's default "entropic" choice of the next input keeps books per input and feature
    # that grow with everything a run has found; in 10-minute runs it cost the local target half its speed by
    # the end (1.94x slower in the last tenth than in the second; 1.12x without it), the upstream one 2.27x (1.34x).
    options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -len_control=0
             -entropic=0 -artifact_prefix="$artifacts/$name-")
    if [ -f "$root/fuzz/$name.dict" ]; then
        options+=(-dict="$root/fuzz/$name.dict")
    fi
    echo "== $name: ${seconds}s"
    log="$work/$name.log"
    : >"$work/$name.speed"
    # Qt's libraries have no frame pointers: with the full allocation stacks the sanitizer records a new stack for
    # nearly every allocation, its stack store grows all run long and the run slows to a crawl. Two frames keep
    # it flat; a crash still shows its whole stack.
    if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:malloc_context_size=2 \
        bash -c 'echo $$ >"$0"; exec "$@"' "$work/$name.pid" "$target" "${options[@]}" "$work/$name" "$seeds" 2>&1 |
        trace_speed "$work/$name.pid" "$work/$name.speed" "$log"; then
        tail -n 60 "$log" >&2
        echo "== $name: FAILED; reproduce with: $target $artifacts/$name-<crash file>" >&2
        status=1
    else
        grep -E '^stat::(number_of_executed_units|new_units_added|peak_rss_mb)' "$log" || true
        report_speed "$seconds" "$work/$name.speed"
    fi
done
exit "$status"
