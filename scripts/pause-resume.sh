#!/usr/bin/env bash
# Runs a command as a busy shared machine would: its whole process group (the tests and the servers they start)
# is stopped for PAUSE seconds after every RUN seconds of running, until the command ends. Its exit status is the
# command's. Tests that pass only on a fast machine fail here.
#
#   scripts/pause-resume.sh ctest --test-dir build/dev -R tst_pop3service
#   RUN=0.05 PAUSE=0.4 scripts/pause-resume.sh build/dev/tests/pop3_local/tst_pop3service
#
# Defaults: RUN=0.3, PAUSE=0.4.
#
# Linux lets some waits of a stopped and resumed process (select, poll, a socket read with a timeout) end with
# EINTR even without a signal handler (signal(7)); a program that takes that for a failure fails here for that
# reason alone. mpop does ("operation aborted"), so tst_relay_mailprograms' mpop rows fail under this script and
# pass under CPU load.
set -uo pipefail
run=${RUN:-0.3}
pause=${PAUSE:-0.4}
[ $# -gt 0 ] || { echo "usage: $0 command [arguments]" >&2; exit 2; }

setsid "$@" &
pid=$!
# Never leave the group stopped, however this script ends.
trap 'kill -CONT -- "-$pid" 2>/dev/null' EXIT
trap 'kill -CONT -- "-$pid" 2>/dev/null; kill -TERM -- "-$pid" 2>/dev/null; exit 130' INT TERM
# The first pause falls at a different moment of each run.
sleep "0.$((RANDOM % 300))"
while kill -0 "$pid" 2>/dev/null; do
    kill -STOP -- "-$pid" 2>/dev/null || break
    sleep "$pause"
    kill -CONT -- "-$pid" 2>/dev/null || break
    sleep "$run"
done
wait "$pid"
