#!/usr/bin/env bash
# Checks the C++ files a change touches: clang-format must leave them as they are (.clang-format) and clang-tidy
# must find nothing in them (.clang-tidy), with the compile commands of a configured and built tree.
#   scripts/check-style.sh [<builddir>]        default build/dev
# The change is what this branch adds to origin/main (committed or not). On main itself, or with no origin/main
# (a fresh clone in CI), it is the last commit; in a clone without history, every file. CHECK_STYLE_BASE=<commit>
# checks the change since that commit instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
builddir=$(cd "${1:-build/dev}" && pwd)

pick() {
    local name
    for name in "$@"; do
        if command -v "$name" >/dev/null; then
            echo "$name"
            return
        fi
    done
    echo "check-style: none of $* is installed (scripts/install-deps.sh installs them)" >&2
    exit 1
}
format=$(pick clang-format-14 clang-format)
tidy=$(pick clang-tidy-14 clang-tidy)

if [ ! -f "$builddir/compile_commands.json" ]; then
    echo "check-style: no $builddir/compile_commands.json; configure and build that tree first" >&2
    exit 1
fi

base=${CHECK_STYLE_BASE:-}
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "check-style: not a git checkout; every file"
    changed=$(find src tests bench fuzz -type f | sort)
else
    if [ -z "$base" ]; then
        if git rev-parse -q --verify origin/main >/dev/null; then
            base=$(git merge-base HEAD origin/main || true)
        fi
        if [ -z "$base" ] || [ "$base" = "$(git rev-parse HEAD)" ]; then
            base=$(git rev-parse -q --verify 'HEAD~1' || true)
        fi
    fi
    if [ -n "$base" ]; then
        echo "check-style: files changed since $(git rev-parse --short "$base")"
        changed=$( (git diff --name-only --diff-filter=d "$base" && git ls-files --others --exclude-standard) | sort -u)
    else
        echo "check-style: no earlier commit; every file"
        changed=$(git ls-files)
    fi
fi

files=()
while IFS= read -r f; do
    case "$f" in
    src/*.cpp | src/*.h | tests/*.cpp | tests/*.h | bench/*.cpp | bench/*.h | fuzz/*.cpp | fuzz/*.h)
        [ -f "$f" ] && files+=("$f")
        ;;
    esac
done <<<"$changed"
if ((${#files[@]} == 0)); then
    echo "check-style: no C++ file changed"
    exit 0
fi

status=0
echo "== clang-format: ${#files[@]} files"
"$format" --dry-run -Werror "${files[@]}" || status=1

# clang-tidy works on translation units: a changed source, and for a changed header the source that goes with it
# or else the first source that includes it. Sources this build does not compile (the fuzz targets outside the
# fuzz build) are left to clang-format.
unit_list=$(python3 - "$builddir" "${files[@]}" <<'EOF'
import json, os, re, sys
builddir = os.path.realpath(sys.argv[1])
compiled = sorted({os.path.realpath(e["file"]) for e in json.load(open(builddir + "/compile_commands.json"))})
ours = [u for u in compiled if not u.startswith(builddir + "/")]
units = []
for f in sys.argv[2:]:
    stem, ext = os.path.splitext(f)
    unit = os.path.realpath(stem + ".cpp")
    if unit not in compiled:
        if ext == ".cpp":
            print(f"check-style: {f} is not compiled in this build; clang-tidy skips it", file=sys.stderr)
            continue
        include = re.compile(r'#include\s*"([^"]*/)?' + re.escape(os.path.basename(f)) + '"')
        unit = next((u for u in ours if include.search(open(u, errors="replace").read())), None)
    if unit and unit not in units:
        units.append(unit)
for unit in units:
    print(unit)
EOF
)
units=()
[ -z "$unit_list" ] || mapfile -t units <<<"$unit_list"
if ((${#units[@]})); then
    echo "== clang-tidy: ${#units[@]} translation units"
    # Our own headers only: not Qt's, and not the code moc generates into the build tree.
    header_filter="^$root/(src|tests|bench|fuzz)/"
    # One unit's findings at a time, without clang's count of the warnings it suppressed.
    tidy_unit() {
        local out rc=0
        out=$("$tidy" -p "$builddir" --quiet --header-filter="$header_filter" "$1" 2>&1) || rc=$?
        [ -z "$out" ] || grep -v '^[0-9]* warnings\? generated\.$' <<<"$out" || true
        return "$rc"
    }
    export -f tidy_unit
    export tidy builddir header_filter
    printf '%s\0' "${units[@]}" | xargs -0 -n 1 -P "$(nproc)" bash -c 'tidy_unit "$1"' tidy_unit || status=1
fi

if ((status)); then
    echo "check-style: failed (clang-format -i <file> fixes the layout; clang-tidy findings are fixed by hand)" >&2
fi
exit "$status"
