#!/usr/bin/env bash
# Sets up, builds and runs every test, then every fuzz target over its seeds.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
build="${ORVANE_BUILD_DIR:-$top/build}"
ctest --test-dir "$build" -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}" --output-on-failure --timeout 300
"$top/scripts/fuzz.sh"
