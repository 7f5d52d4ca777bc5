#!/usr/bin/env bash
# Configures once and builds incrementally into build/ (ccache when present).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${ORVANE_BUILD_DIR:-$top/build}"
# Paths relative to the checkout in ccache's keys, so a fresh clone (as CI makes) reuses earlier compilations.
export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=1
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
