#!/usr/bin/env bash
# The setup window on a headless X server: its size, place and fixed frame, the page answering through the
# program, then an install by keyboard that starts the launcher, and the installed menu entry started as a
# desktop would start it. Usage: setup_window_test.sh SETUP_PROGRAM SCREENSHOT_FOLDER
set -euo pipefail
program=$1 shots=$2
mkdir -p "$shots"
root=$(mktemp -d)
trap 'kill "$setup" 2>/dev/null || true; rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/data" "$root/config" "$root/tmp" "$root/local"
mkdir -m 700 "$root/run"
# A runtime folder of its own too: under the caller's, the setup's single-copy socket is the one every other setup
# started there uses (another checkout's run of this test, a player's own setup), and this one would hand over to
# it and end with no window.
export HOME=$root/home XDG_DATA_HOME=$root/data XDG_CONFIG_HOME=$root/config TMPDIR=$root/tmp LOCALAPPDATA=$root/local \
    XDG_RUNTIME_DIR=$root/run
export ORVANE_STAND_IN_MARKER=$root/launched

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Polls `condition` for up to `limit` seconds: the window and the page take their time under a busy machine.
wait_until() {
    local limit=$1
    shift
    for _ in $(seq $((limit * 10))); do
        if "$@"; then return 0; fi
        sleep 0.1
    done
    return 1
}

"$program" &
setup=$!
window=
find_window() { window=$(xdotool search --name '^Orvane Launcher Setup$' 2>/dev/null | head -1); [ -n "$window" ]; }
wait_until 60 find_window || fail "no setup window"

geometry=$(xwininfo -id "$window")
for expected in 'Absolute upper-left X:  640' 'Absolute upper-left Y:  250' 'Width: 640' 'Height: 580'; do
    grep -qF "$expected" <<<"$geometry" || fail "window is not centred at 640 × 580: $geometry"
done
hints=$(xprop -id "$window" WM_NORMAL_HINTS)
grep -q 'minimum size: 640 by 580' <<<"$hints" && grep -q 'maximum size: 640 by 580' <<<"$hints" \
    || fail "window can be resized: $hints"

# The Install button is drawn only after setup_info has come back through the page: its violet is the sign.
install_button_painted() {
    import -window "$window" "$shots/setup-install.png" 2>/dev/null || return 1
    local pixel
    pixel=$(convert "$shots/setup-install.png" -format '%[fx:int(255*p{540,530}.r)] %[fx:int(255*p{540,530}.g)] %[fx:int(255*p{540,530}.b)]' info:)
    read -r red green blue <<<"$pixel"
    [ "$red" -gt 120 ] && [ "$blue" -gt 200 ] && [ "$green" -lt 150 ]
}
wait_until 90 install_button_painted || fail "the install view never showed"

# "Launch Orvane Launcher" is ticked, so the setup starts the launcher and closes itself.
xdotool mousemove --window "$window" 575 541 click 1
folder="$LOCALAPPDATA/Programs/Orvane Launcher"
wait_until 60 test -f "$folder/install.json" || fail "nothing installed"
wait_until 60 test -f "$ORVANE_STAND_IN_MARKER" || fail "the launcher was not started"
status=0
wait "$setup" || status=$?
[ "$status" -eq 0 ] || fail "the setup ended with $status"

# The menu entry, started the way a desktop starts it.
rm -f "$ORVANE_STAND_IN_MARKER"
gio launch "$XDG_DATA_HOME/applications/Orvane Launcher.desktop"
wait_until 30 test -f "$ORVANE_STAND_IN_MARKER" || fail "the menu entry did not start the launcher"
echo "setup window: all checks passed"
