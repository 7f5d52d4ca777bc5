#!/usr/bin/env bash
# Sets up, builds and starts the launcher.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
build="${ORVANE_BUILD_DIR:-$top/build}"
launcher="$build/launcher/orvane-launcher"
if [ ! -x "$launcher" ]; then
    echo "start: the build did not produce $launcher" >&2
    exit 1
fi
# The launcher is a window: without a desktop session it runs on a virtual X server, so the command still works
# on a headless machine (the window is then only visible to screenshots).
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "start: no display (DISPLAY is not set): starting the launcher on a virtual X server (xvfb-run)." >&2
    exec xvfb-run -a -s "-screen 0 1920x1080x24" "$launcher" "$@"
fi
exec "$launcher" "$@"
