#!/usr/bin/env bash
# Sets up, builds and starts the launcher. What the launcher prints (the lines of its log, in plain text, and
# anything GTK says) goes to a file in the build folder; here only where things are.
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
# The launcher's own process id goes first into what it prints: under xvfb-run, the process started here is
# xvfb-run, not the launcher.
command=(sh -c 'echo "orvane-launcher process $$"; exec "$@"' sh "$launcher" "$@")
# The launcher is a window: without a desktop session it runs on a virtual X server, so the command still works
# on a headless machine (the window is then only visible to screenshots).
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "start: no display (DISPLAY is not set): starting the launcher on a virtual X server (xvfb-run)."
    command=(xvfb-run -a -s "-screen 0 1920x1080x24" "${command[@]}")
fi

console="$build/launcher-console.log"
# In a process group of its own (job control), so the terminal's Ctrl-C reaches only this script, which passes it
# on to the launcher alone: the launcher ends as a closed window does (stopping the servers it runs), then
# xvfb-run, seeing it end, removes its temporary folder and stops the virtual X server. A closed terminal's hang-up
# reaches only this script too, and ends the launcher the same way.
set -m
NO_COLOR=1 "${command[@]}" >"$console" 2>&1 &
child=$!
set +m
launcher_pid=
end_requested=
end_launcher() {
    end_requested=1
    [ -z "$launcher_pid" ] || kill -TERM "$launcher_pid" 2>/dev/null || true
}
# The terminal is gone: nothing more can be printed, and a failed print must not end this script before the
# launcher has ended.
hang_up() {
    exec >/dev/null 2>&1
    end_launcher
}
trap end_launcher INT TERM
trap hang_up HUP

# The launcher's first log line names its data folder, where its log file is.
started=
while kill -0 "$child" 2>/dev/null; do
    started=$(grep -m1 -o 'starting Orvane Launcher .*' "$console" || true)
    if [ -z "$launcher_pid" ]; then
        launcher_pid=$(sed -n 's/^orvane-launcher process \([0-9][0-9]*\)$/\1/p' "$console" | head -n 1)
        # A Ctrl-C that came before the launcher was there reaches it now.
        if [ -n "$launcher_pid" ] && [ -n "$end_requested" ]; then end_launcher; fi
    fi
    [ -z "$started" ] || break
    sleep 0.2
done
if [ -n "$started" ]; then
    data_dir=${started##* data_dir=}
    echo "start: Orvane Launcher is running (process $launcher_pid). Its log: $data_dir/logs/launcher.log"
    echo "start: what it prints goes to $console. Close its window or press Ctrl-C here to end it."
fi
# A signal stops a wait early: the launcher's own end is waited for until it has come, then its status read.
while kill -0 "$child" 2>/dev/null; do wait "$child" || true; done
status=0
wait "$child" || status=$?
if [ -z "$started" ] && [ -z "$end_requested" ]; then
    if [ "$status" -eq 0 ]; then
        echo "start: Orvane Launcher was already running: its window was brought forward."
    else
        tail -n 20 "$console" >&2
        echo "start: the launcher ended with status $status before it started; what it printed: $console" >&2
    fi
fi
exit "$status"
