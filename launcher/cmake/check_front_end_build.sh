#!/bin/sh
# check_front_end_build.sh folder command...: runs the front end's build step (the command) with a home of its own
# in `folder`, which must stay empty, and with every proxy pointed at a closed port of this machine, so that a build
# reaching for the registry reaches nothing. npm's log of the run, kept in `folder`, must show no request either.
set -u
work=$1
shift
closed=http://127.0.0.1:9
rm -rf "$work" && mkdir -p "$work/home" "$work/npm-logs" || exit 1
if ! HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" \
    XDG_DATA_HOME="$work/home/.local/share" XDG_STATE_HOME="$work/home/.local/state" \
    npm_config_logs_dir="$work/npm-logs" http_proxy=$closed https_proxy=$closed HTTP_PROXY=$closed \
    HTTPS_PROXY=$closed "$@"; then
    echo "check_front_end_build: the build step failed" >&2
    exit 1
fi
status=0
written=$(find "$work/home" -mindepth 1)
if [ -n "$written" ]; then
    printf 'check_front_end_build: the build wrote into the home:\n%s\n' "$written" >&2
    status=1
fi
requests=$(cat "$work"/npm-logs/*.log 2>/dev/null | grep 'http fetch')
if [ -n "$requests" ]; then
    printf 'check_front_end_build: npm reached for the network:\n%s\n' "$requests" >&2
    status=1
fi
exit $status
