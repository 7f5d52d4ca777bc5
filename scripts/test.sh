#!/usr/bin/env bash
# Sets up, builds, runs every fuzz target over its seeds, then runs every test (the suite's summary comes last).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
"$top/scripts/fuzz.sh"
build="${ORVANE_BUILD_DIR:-$top/build}"
ctest --test-dir "$build" -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}" --output-on-failure --timeout 300
