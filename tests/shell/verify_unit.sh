#!/usr/bin/env bash
# The systemd user unit as the package installs it, with ExecStart pointing at this build's program: systemd-analyze
# must accept it without a word (an unknown key or a bad value is only a warning there, so any output fails), and
# must refuse the same unit with a key misspelt, so that a silent systemd-analyze cannot pass it by accident.
set -uo pipefail
template=$1 program=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
sed "s|@POSTERN_UNIT_PROGRAM@|$program|" "$template" >"$dir/postern.service"
verify() { (cd "$dir" && systemd-analyze verify --man=no "$1" 2>&1); }

out=$(verify "$dir/postern.service"); rc=$?
if [ "$rc" -ne 0 ] || [ -n "$out" ]; then
    echo "systemd-analyze: exit $rc: $out" >&2
    exit 1
fi
grep -qx "ExecStart=$program --no-tray" "$dir/postern.service" || { echo "no --no-tray in ExecStart" >&2; exit 1; }
grep -qx "WantedBy=default.target" "$dir/postern.service" || { echo "not wanted by default.target" >&2; exit 1; }

sed 's/^RestartSec=/RestartSecs=/' "$dir/postern.service" >"$dir/broken.service"
if [ -z "$(verify "$dir/broken.service")" ]; then
    echo "systemd-analyze said nothing about a misspelt key" >&2
    exit 1
fi
echo "the unit passes systemd-analyze verify"
