#!/usr/bin/env bash
# Renders the program's windows to PNG files under a real X server (Xvfb).
#
#   scripts/render-windows.sh [--build DIR] [OUTPUT-DIR]
#
# Builds and runs every render program of the build (targets named postern_render_<what>); each one takes
# the output folder as its only argument and writes its pictures there. A new group of windows joins by
# adding its own postern_render_<what> executable; this script needs no change.
# Defaults: build folder build/dev (configured with the dev preset when missing), output build/pictures.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/dev
if [[ "${1:-}" == "--build" ]]; then
    build=$2
    shift 2
fi
out=${1:-build/pictures}

if [[ ! -f "$build/build.ninja" ]]; then
    cmake --preset dev >/dev/null
fi
mapfile -t targets < <(cmake --build "$build" --target help | sed -n 's/^\(postern_render_[A-Za-z0-9_]*\): .*/\1/p' |
    grep -v '_autogen' | sort -u)
if ((${#targets[@]} == 0)); then
    echo "render-windows: no postern_render_* programs in $build" >&2
    exit 1
fi
cmake --build "$build" --target "${targets[@]}" -j2

mkdir -p "$out"
out=$(cd "$out" && pwd)
programs=()
for t in "${targets[@]}"; do
    programs+=("$(find "$build" -type f -perm -u+x -name "$t" | head -n 1)")
done

# One X server for all of them: fixed size and density, so the pictures are the same on every machine.
runner=$(mktemp)
trap 'rm -f "$runner"' EXIT
cat > "$runner" <<'INNER'
#!/usr/bin/env bash
set -uo pipefail
out=$1
shift
status=0
for program in "$@"; do
    echo "== $(basename "$program")"
    QT_QPA_PLATFORM=xcb "$program" "$out" || status=1
done
exit "$status"
INNER
chmod +x "$runner"
xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" "$runner" "$out" "${programs[@]}"
echo "pictures in $out"
