#!/usr/bin/env bash
# Builds postern and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset dev -DPOSTERN_TESTS=OFF >/dev/null
cmake --build --preset dev
exec build/dev/src/postern "$@"
