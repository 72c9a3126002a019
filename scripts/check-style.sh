#!/usr/bin/env bash
# Checks the C++ files a change touches: clang-format must leave them as they are (.clang-format) and clang-tidy
# must find nothing in them (.clang-tidy), with the compile commands of a configured and built tree.
#   scripts/check-style.sh [<builddir>]        default build/dev
# The change is the last commit (a merge against its first parent) with whatever the working tree adds to it, so
# that a run on a fresh clone checks the same files every time. CHECK_STYLE_BASE=<commit> checks everything since
# that commit instead (a branch: its merge-base with main). With no earlier commit to compare with (the first
# commit, or a clone of depth 1) clang-format checks every file and clang-tidy, which needs a change to stay quick,
# is left out. CHECK_STYLE_ALL=1 checks every file with both (slow: minutes for each translation unit a core).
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
tidy_wanted=1
if [ "${CHECK_STYLE_ALL:-0}" = 1 ] || ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "check-style: every file"
    changed=$(find src tests bench fuzz -type f | sort)
else
    if [ -z "$base" ]; then
        base=$(git rev-parse -q --verify 'HEAD^1' || true)
    fi
    if [ -n "$base" ]; then
        echo "check-style: files changed since $(git rev-parse --short "$base")"
        changed=$( (git diff --name-only --diff-filter=d "$base" && git ls-files --others --exclude-standard) | sort -u)
    else
        echo "check-style: no earlier commit to compare with; clang-format on every file, no clang-tidy"
        changed=$(git ls-files)
        tidy_wanted=0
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
[ -z "$unit_list" ] || ((tidy_wanted == 0)) || mapfile -t units <<<"$unit_list"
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
