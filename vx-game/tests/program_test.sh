#!/usr/bin/env bash
# voxmere-nova as a player meets it, on the X server with_xvfb.sh started: first start, play, break a block,
# a second copy, the inventory, R, death by a long fall and a corrupt save. Screenshots go to SHOTS.
# program_test.sh PROGRAM XDOTOOL IMPORT SHOTS
set -euo pipefail
program=$1 xdotool_program=$2 import=$3 shots=$4
# Every xdotool call is bounded, so a lost focus reads as a failure, not a hang.
xdotool() { timeout 60 "$xdotool_program" "$@"; }
mkdir -p "$shots"
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# Waits for a condition, checking every 0.2 seconds; gives up after a generous limit of time, which only a broken
# game reaches (the software renderer on a loaded machine is slow, so this is no timing check; a count of checks
# would shrink as each check slows down).
wait_for() {
    local what=$1
    shift
    local give_up=$((SECONDS + 180))
    until "$@"; do
        ((SECONDS < give_up)) || fail "$what"
        sleep 0.2
    done
}
shot() { "$import" -window root "$shots/$1.png"; echo "screenshot: $shots/$1.png"; }
save_has() { [[ -f $1/VoxmereNova/world.json ]] && grep -q -- "$2" "$1/VoxmereNova/world.json"; }
save_lacks() { [[ -f $1/VoxmereNova/world.json ]] && ! grep -q -- "$2" "$1/VoxmereNova/world.json"; }
# Waits for the game's next save of world.json in DATA (each one is a new file moved in place); fails after 120 s
# without one, which only a hung game reaches: the game saves every few seconds of its own clock.
next_save() {
    local file=$1/VoxmereNova/world.json before
    before=$(stat -c '%i %y' "$file")
    local give_up=$((SECONDS + 120))
    while [[ $(stat -c '%i %y' "$file" 2>/dev/null) == "$before" ]]; do
        ((SECONDS < give_up)) || return 1
        sleep 0.2
    done
}
# Ends the running game and waits until it is gone: a game still dying holds the world's lock, so the next one on the
# same folder would start as a second copy, and its last save could land over a save the test wrote.
end_game() {
    kill "$game"
    wait "$game" 2>/dev/null || true
}
window_of() { xdotool search --sync --pid "$1" --name '^Voxmere Tarrow$' | head -n1; }
# Taking the pointer for play, the game puts it at its window's centre ("X Y" on the screen); nothing else moves
# it there while the clicks below come from elsewhere. A move before that would not turn the view.
centre_of() {
    xdotool getwindowgeometry --shell "$1" |
        awk -F= '{ v[$1] = $2 } END { printf "%d %d", v["X"] + int(v["WIDTH"] / 2), v["Y"] + int(v["HEIGHT"] / 2) }'
}
pointer_at() { [[ $(xdotool getmouselocation --shell | awk -F= '{ v[$1] = $2 } END { printf "%d %d", v["X"], v["Y"] }') == "$1" ]]; }

# First start.
first=$work/first
mkdir -p "$first"
XDG_DATA_HOME=$first "$program" 2> "$work/first.err" &
pids+=($!)
game=$!
window=$(window_of "$game")
wait_for "world.json written" save_has "$first" '"edits":\[\]'
[[ -f $first/VoxmereNova/world.lock ]] || fail "no world.lock"
[[ -f $first/VoxmereNova/resourcepack/README.txt ]] || fail "no resource pack README"
sleep 1
shot title

# Click to play, look down, break the block underfoot. The save comes before the first frame of play is drawn, and a
# loaded machine may take seconds over that frame: the look waits until the game has the pointer.
centre=$(centre_of "$window")
xdotool windowfocus --sync "$window" mousemove --window "$window" 320 180 click 1
wait_for "the pointer taken for play" pointer_at "$centre"
xdotool mousemove_relative --sync 0 300 || true
xdotool click 1
wait_for "an edit saved" save_lacks "$first" '"edits":\[\]'
wait_for "an inventory stack saved" save_lacks "$first" '"inventory":\[\]'
shot playing

# A second copy finds the world locked; the first keeps saving.
XDG_DATA_HOME=$first "$program" 2> "$work/second.err" &
pids+=($!)
second=$!
wait_for "the second copy's fatal text" grep -q "Could not open the local world: Could not lock the world" "$work/second.err"
window_of "$second" > /dev/null
shot second_copy
# Gone before the first copy takes the focus back: its window cannot take it away again.
kill "$second"
wait "$second" 2>/dev/null || true
before=$(cat "$first/VoxmereNova/world.json")
# Losing the focus gave the pointer back where the first click left it; with the focus back the game takes it
# again. Then look straight down again.
xdotool windowfocus --sync "$window"
wait_for "the pointer taken back" pointer_at "$centre"
xdotool mousemove_relative --sync 0 300 || true
xdotool click 1
changed() { [[ $(cat "$first/VoxmereNova/world.json") != "$before" ]]; }
wait_for "the first copy saving on" changed

# Fly up until a save shows the height, then R brings the player down to the spawn. Before the inventory: an F
# that came in the same frame as the E closing it would be taken by the inventory screen and lost.
saved_y() { grep -o '"player":\[[^]]*\]' "$first/VoxmereNova/world.json" | awk -F'[],[]' '{ printf "%d", $3 }'; }
ground=$(saved_y)
xdotool key f
# Space stays down until an autosave shows the height. Each save is looked at as it comes, however slowly a
# loaded machine draws frames (a slow frame moves the player less); only a game that stops saving fails here.
xdotool keydown space
high() { (( $(saved_y) > ground + 8 )); }
saves=0
until high; do
    (( ++saves <= 30 )) || fail "the autosave after flying up: 30 saves, none above the ground"
    next_save "$first" || fail "the autosave after flying up: no save for 120 s"
done
xdotool keyup space
xdotool key r
low() { (( $(saved_y) <= ground + 2 )); }
wait_for "R saving the spawn position" low

# The inventory screen.
xdotool key e
sleep 0.5
shot inventory
xdotool key e
end_game

# Dropped from the top of the world: the fall is fatal.
sed -E 's/"player":\[([^,]*),[^,]*,/"player":[\1,95,/' "$first/VoxmereNova/world.json" > "$work/high.json"
mv "$work/high.json" "$first/VoxmereNova/world.json"
# The time of the file as the test left it, before the game can write it.
stamp=$(stat -c %y "$first/VoxmereNova/world.json")
XDG_DATA_HOME=$first "$program" 2> "$work/fall.err" &
pids+=($!)
game=$!
loaded() { [[ $(stat -c %y "$first/VoxmereNova/world.json") != "$stamp" ]]; }
wait_for "the high save loaded" loaded
window_of "$game" > /dev/null
# The only window, shown at the screen's corner, has the focus: a click at its middle starts play.
xdotool mousemove 640 360 click 1
wait_for "the landing saved" low
sleep 1
shot death
end_game

# A corrupt save stops the game and stays as it was.
broken=$work/broken
mkdir -p "$broken/VoxmereNova"
printf '{"version":1,' > "$broken/VoxmereNova/world.json"
cp "$broken/VoxmereNova/world.json" "$work/broken.copy"
XDG_DATA_HOME=$broken "$program" 2> "$work/broken.err" &
pids+=($!)
game=$!
wait_for "the corrupt save's fatal text" grep -q "Could not read world.json: " "$work/broken.err"
window_of "$game" > /dev/null
shot corrupt
cmp "$broken/VoxmereNova/world.json" "$work/broken.copy" || fail "the corrupt save was changed"
echo "program test passed"
