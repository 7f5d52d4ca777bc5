#!/usr/bin/env bash
# Builds bench_redact, redact_once and redact_lines into BUILD_DIR/bench/ against the masking of CHECKOUT (another
# checkout of the launcher, which is only read), so two maskings can be measured and compared side by side.
# Usage: build_against.sh CHECKOUT BUILD_DIR
set -euo pipefail
if (($# != 2)); then
    echo "usage: build_against.sh CHECKOUT BUILD_DIR" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "$1" && pwd)
build=$2
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$here/standalone" -B "$build" -G Ninja -DORVANE_TREE="$tree" >/dev/null
fi
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target bench_redact redact_once redact_lines
