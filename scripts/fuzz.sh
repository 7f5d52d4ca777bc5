#!/usr/bin/env bash
# Builds only the libFuzzer targets (clang 14, address and undefined-behaviour sanitizers) into build-fuzz/ and runs
# each over its seeds and a short run of mutations, so a target that stops compiling or fails shows in every test
# run. Longer fuzzing: see the README's Development section.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${ORVANE_FUZZ_BUILD_DIR:-$top/build-fuzz}"
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=1
if [ ! -f "$build/build.ninja" ]; then
    echo "fuzz: configuring the clang 14 fuzz build into $build"
    CC=clang-14 CXX=clang++-14 cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DORVANE_FUZZ=ON -DORVANE_SANITIZE=ON -DORVANE_TESTS=OFF -DORVANE_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target orvane_fuzzers -j "$jobs"
ctest --test-dir "$build" -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}" --output-on-failure --timeout 300
