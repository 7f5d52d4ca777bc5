#!/usr/bin/env bash
# Sets up, builds and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
build="${ORVANE_BUILD_DIR:-$top/build}"
# A failing test runs once more before it counts: the window tests under Xvfb share a loaded machine with
# everything else (see the localStorage restart test's FIXME). A test that fails twice still fails the run.
ctest --test-dir "$build" -j "$(nproc)" --output-on-failure --timeout 300 --repeat until-pass:2
