#!/usr/bin/env bash
# Runs a command on a headless X server of its own: with_xvfb.sh XVFB SECONDS COMMAND...
# Xvfb picks a free display itself (-displayfd), so runs started side by side, here or by other checkouts on the
# same machine, never race for one display. The command is stopped after SECONDS, before ctest's own limit would
# kill everything, so the server always ends here and takes its lock file with it. -noreset: by default the
# server resets when its last client leaves, and a window started during the reset finds no display.
set -euo pipefail
xvfb=$1 limit=$2
shift 2
exec {display}< <(exec "$xvfb" -displayfd 1 -screen 0 1920x1080x24 -noreset -nolisten tcp 2>/dev/null)
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
trap 'exit 143' TERM INT
if ! read -r number <&"$display"; then
    echo "with_xvfb: $xvfb did not start" >&2
    exit 1
fi
status=0
DISPLAY=":$number" timeout -k 5 "$limit" "$@" || status=$?
exit "$status"
