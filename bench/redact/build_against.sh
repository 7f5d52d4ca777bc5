#!/usr/bin/env bash
# Builds bench_redact, redact_once, redact_lines and redact_text into BUILD_DIR/bench/ against the masking of
# CHECKOUT (another checkout of the launcher, which is only read), so two maskings can be measured and compared side
# by side. With REVISION, against that commit of CHECKOUT's repository instead, exported into BUILD_DIR/source, so
# edits not yet committed there are left out.
# Usage: build_against.sh CHECKOUT BUILD_DIR [REVISION]
set -euo pipefail
if (($# < 2 || $# > 3)); then
    echo "usage: build_against.sh CHECKOUT BUILD_DIR [REVISION]" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "$1" && pwd)
build=$2
mkdir -p "$build"
if (($# == 3)); then
    commit=$(git -C "$tree" rev-parse --verify "$3^{commit}")
    if [ "$(cat "$build/source.commit" 2>/dev/null)" != "$commit" ]; then
        rm -rf "$build/source"
        mkdir "$build/source"
        git -C "$tree" archive "$commit" libs/core cmake | tar -x -C "$build/source"
        echo "$commit" >"$build/source.commit"
    fi
    tree=$(cd "$build/source" && pwd)
fi
cmake -S "$here/standalone" -B "$build" -G Ninja -DORVANE_TREE="$tree" >/dev/null
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" \
    --target bench_redact redact_once redact_lines redact_text
