#!/usr/bin/env bash
# Configures once and builds incrementally into build/ (ccache when present).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${ORVANE_BUILD_DIR:-$top/build}"
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
# Paths relative to the checkout in ccache's keys, so a fresh clone (as CI makes) reuses earlier compilations.
export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=1
if [ ! -f "$build/build.ninja" ]; then
    echo "build: configuring with CMake into $build (a minute or two)"
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
# ninja's dry run counts the steps; nothing is said when there are none. The manifest named by its full path is
# not brought up to date first (a dry run stops after that), so steps that a changed file set adds are not counted.
steps=$(ninja -C "$build" -f "$(cd "$build" && pwd)/build.ninja" -n 2>/dev/null | grep -c '^\[' || true)
if ((steps > 0)); then
    # About 10 s a step without cached compilations on a busy machine (the front end's bundle included).
    minutes=$((steps * 10 / jobs / 60))
    case $minutes in
        0) took="under a minute" ;;
        1) took="about a minute" ;;
        *) took="up to about $minutes minutes; cached compilations go faster" ;;
    esac
    echo "build: $steps steps, $jobs at a time ($took)"
fi
cmake --build "$build" -j "$jobs"
